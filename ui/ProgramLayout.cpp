// A program's window from its resource folder; see ProgramLayout.h.
#include "ui/ProgramLayout.h"

#include "system/DiagnosticLog.h"

#include <vector>

namespace {

// A report names the file and line and what was wrong there: more than a
// path's length is never needed.
constexpr int kLoadErrorChars = 2048;

}  // namespace

HWINDOW LoadProgramLayout(const std::wstring& resourceFolder, const wchar_t* layoutName) noexcept {
    try {
        const std::wstring resourceFile = resourceFolder + L"\\resource.res";
        const std::wstring layoutFile = resourceFolder + L"\\" + layoutName;
        XC_LoadResource(resourceFile.c_str(), resourceFolder.c_str());
        const HWINDOW window = XC_LoadLayout(layoutFile.c_str(), nullptr);
        if (window != nullptr) return window;
        std::vector<wchar_t> report(kLoadErrorChars, L'\0');
        const int length = XC_GetLastLoadError(report.data(), kLoadErrorChars);
        // Standard output has it from the toolkit already.
        AppendToDiagnosticLog(L"The window could not be made: " +
                              (length > 0 ? std::wstring(report.data(), length) : layoutFile));
        return nullptr;
    } catch (...) {
        return nullptr;
    }
}

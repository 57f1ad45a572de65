// System tools by their full System32 path; see SystemTool.h.
#include "system/SystemTool.h"

#include "system/CommandCapture.h"
#include "system/DiagnosticLog.h"
#include "system/HiddenLaunch.h"
#include "system/PathText.h"

#include <cstdio>
#include <cstring>

namespace {

// Room for the longest failure format with its code filled in.
constexpr size_t kFailureTextBytes = 256;

}  // namespace

std::wstring SystemFolder() noexcept {
    try {
        // Asked for its size first: no fixed buffer decides how long it may be.
        const UINT size = ::GetSystemDirectoryW(nullptr, 0);
        if (size == 0) return std::wstring();
        std::wstring folder(size, L'\0');
        const UINT length = ::GetSystemDirectoryW(folder.data(), size);
        if (length == 0 || length >= size) return std::wstring();
        folder.resize(length);
        return TrimSeparators(folder);
    } catch (...) {
        return std::wstring();
    }
}

void ReportToolStartFailure(const CToolStart& how, DWORD error) noexcept {
    try {
        char text[kFailureTextBytes] = {};
        std::snprintf(text, sizeof(text), how.failureFormat, static_cast<int>(error));
        // The formats are ASCII: each byte is its own character.
        LogDiagnostic(std::wstring(text, text + std::strlen(text)));
    } catch (...) {
        // No memory for the text: the failure still shows in the result.
    }
}

std::wstring QuoteForCmd(const std::wstring& command) { return L"\"" + command + L"\""; }

std::wstring SystemToolPath(const std::wstring& toolName) noexcept {
    // Only a plain name: "..\x", "C:x" or "x.bat" must not step out of System32
    // or pick another kind of file.
    if (toolName.empty() || toolName.find_first_of(L"\\/:.\"") != std::wstring::npos) return std::wstring();
    try {
        const std::wstring folder = SystemFolder();
        return folder.empty() ? std::wstring() : folder + L"\\" + toolName + L".exe";
    } catch (...) {
        return std::wstring();
    }
}

int StartSystemTool(const std::wstring& toolName, const std::wstring& arguments, const CToolStart& how) noexcept {
    try {
        const std::wstring application = SystemToolPath(toolName);
        if (application.empty()) {
            ReportToolStartFailure(how, ERROR_BAD_PATHNAME);
            ::SetLastError(ERROR_BAD_PATHNAME);
            return -1;
        }
        return StartHiddenConsole(application.c_str(), toolName + L" " + arguments, how);
    } catch (...) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return -1;
    }
}

std::string RunSystemToolCapture(const std::wstring& toolName, const std::wstring& arguments) noexcept {
    try {
        const std::wstring application = SystemToolPath(toolName);
        if (application.empty()) return std::string();
        return CaptureCommandOutput(application.c_str(), toolName + L" " + arguments);
    } catch (...) {
        return std::string();
    }
}

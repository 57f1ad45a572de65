// System tools by their full System32 path; see SystemTool.h.
#include "system/SystemTool.h"

#include "system/HiddenLaunch.h"

#include <cstdio>

std::wstring SystemToolPath(const std::wstring& toolName) noexcept {
    // Only a plain name: "..\x", "C:x" or "x.bat" must not step out of System32
    // or pick another kind of file.
    if (toolName.empty() || toolName.find_first_of(L"\\/:.\"") != std::wstring::npos) return std::wstring();
    try {
        wchar_t folder[MAX_PATH + 1] = {};
        const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH + 1);
        if (length == 0 || length > MAX_PATH) return std::wstring();
        std::wstring path(folder, length);
        if (path.back() != L'\\') path += L'\\';
        return path + toolName + L".exe";
    } catch (...) {
        return std::wstring();
    }
}

int StartSystemTool(const std::wstring& toolName, const std::wstring& arguments, const CToolStart& how) noexcept {
    try {
        const std::wstring application = SystemToolPath(toolName);
        if (application.empty()) {
            std::printf(how.failureFormat, static_cast<int>(ERROR_BAD_PATHNAME));
            std::fflush(stdout);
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

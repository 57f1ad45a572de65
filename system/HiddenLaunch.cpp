// Starting programs in a hidden console without waiting for them, and the
// taskkill step that may precede such a start.
#include "system/HiddenLaunch.h"

#include "system/CommandLine.h"
#include "system/UniqueHandle.h"


int StartHiddenConsole(const wchar_t* application, const std::wstring& commandLine, const CToolStart& how) noexcept {
    std::vector<wchar_t> buffer;
    if (!CopyToLaunchBuffer(commandLine, buffer)) {
        ReportToolStartFailure(how, ERROR_FILENAME_EXCED_RANGE);
        ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return -1;
    }

    // The caller's current folder is whatever started the setup chose: a
    // child that looks up a program or script there would run it elevated.
    std::wstring systemFolder;
    const wchar_t* workingFolder = how.workingFolder;
    if (!workingFolder) {
        systemFolder = SystemFolder();
        if (systemFolder.empty()) {
            ReportToolStartFailure(how, ERROR_PATH_NOT_FOUND);
            ::SetLastError(ERROR_PATH_NOT_FOUND);
            return -1;
        }
        workingFolder = systemFolder.c_str();
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION created{};
    if (!::CreateProcessW(application, buffer.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                          workingFolder, &startup, &created)) {
        const DWORD error = ::GetLastError();
        ReportToolStartFailure(how, error);
        ::SetLastError(error);
        return -1;
    }
    // The child runs on by itself: nothing here waits for it.
    CUniqueHandle process(created.hProcess);
    CUniqueHandle thread(created.hThread);
    if (how.process) *how.process = process.release();
    return 0;
}

int LaunchHidden(const std::wstring& commandLine, const std::wstring& imageToStop) noexcept {
    if (!imageToStop.empty()) StopImageByTaskkill(imageToStop);
    return StartHiddenConsole(nullptr, commandLine, CToolStart());
}

void StopImageByTaskkill(const std::wstring& imageName) noexcept {
    if (imageName.empty()) return;
    try {
        // /t takes the child processes along on Windows (Wine's taskkill
        // refuses the option). The name is quoted: a blank must not split it.
        StartSystemTool(L"taskkill", L"/f /t /im " + QuoteCommandArgument(imageName));
    } catch (...) {
        // Out of memory while building the line: the stop is best effort.
    }
}

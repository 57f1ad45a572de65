// Running a console command and collecting what it prints.
#include "system/CommandCapture.h"

#include "system/CommandLine.h"
#include "system/HiddenLaunch.h"
#include "system/UniqueHandle.h"

#include <cstring>

std::string RunCommandCapture(const std::wstring& commandLine) noexcept {
    return CaptureCommandOutput(nullptr, commandLine);
}

std::string CaptureCommandOutput(const wchar_t* application, const std::wstring& commandLine) noexcept {
    std::vector<wchar_t> buffer;
    if (!CopyToLaunchBuffer(commandLine, buffer)) return std::string();
    // Never the caller's current folder (see StartHiddenConsole).
    const std::wstring workingFolder = SystemFolder();
    if (workingFolder.empty()) return std::string();

    SECURITY_ATTRIBUTES inheritable{};
    inheritable.nLength = sizeof(inheritable);
    inheritable.bInheritHandle = TRUE;
    CUniqueHandle readEnd;
    CUniqueHandle writeEnd;
    if (!::CreatePipe(readEnd.put(), writeEnd.put(), &inheritable, 0)) return std::string();
    // Only the write end belongs in the child.
    ::SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    ::GetStartupInfoW(&startup);
    startup.cb = sizeof(startup);
    startup.hStdOutput = writeEnd.get();
    startup.hStdError = writeEnd.get();
    startup.wShowWindow = SW_HIDE;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    PROCESS_INFORMATION created{};
    if (!::CreateProcessW(application, buffer.data(), nullptr, nullptr, TRUE, 0, nullptr, workingFolder.c_str(),
                          &startup, &created)) {
        return std::string();
    }
    CUniqueHandle process(created.hProcess);
    CUniqueHandle thread(created.hThread);
    // Without our copy of the write end, reading ends once the child and
    // whatever it started have closed theirs.
    writeEnd.reset();

    std::string output;
    try {
        char chunk[256];
        for (;;) {
            std::memset(chunk, 0, sizeof(chunk));
            DWORD bytesRead = 0;
            if (!::ReadFile(readEnd.get(), chunk, sizeof(chunk) - 1, &bytesRead, nullptr)) break;
            output.append(chunk, std::strlen(chunk));
        }
    } catch (...) {
        // Out of memory: keep what was collected so far.
    }
    return output;
}

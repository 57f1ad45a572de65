// Processes and environment of the test programs; see TestProcess.h.
#include "tests/support/TestProcess.h"

#include "tests/support/Polling.h"

#include <tlhelp32.h>

#include <utility>
#include <vector>

namespace testsupport {

CScopedEnvironment::CScopedEnvironment(const wchar_t* name, const wchar_t* value) : m_strName(name) {
    const DWORD needed = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (needed > 0) {
        std::wstring old(needed, L'\0');
        const DWORD length = ::GetEnvironmentVariableW(name, old.data(), needed);
        if (length < needed) {
            old.resize(length);
            m_strOldValue = old;
            m_bHadValue = true;
        }
    }
    ::SetEnvironmentVariableW(name, value);
}

CScopedEnvironment::~CScopedEnvironment() {
    ::SetEnvironmentVariableW(m_strName.c_str(), m_bHadValue ? m_strOldValue.c_str() : nullptr);
}

// CreateProcessW may write into the command line it is given, so it gets a writable copy with its
// own terminator rather than the string's buffer.
bool StartChild(const std::wstring& commandLine, CChild& child) {
    std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION created{};
    // DETACHED_PROCESS starts the child with no console, and FALSE keeps this process's handles
    // from being inherited.
    if (!::CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr,
                          &startup, &created)) {
        return false;
    }
    // The thread handle is wrapped only so that it is closed on return; the process handle and id
    // move into `child`.
    CUniqueHandle thread(created.hThread);
    child.process.reset(created.hProcess);
    child.id = created.dwProcessId;
    return true;
}

CUniqueHandle StartProgram(const std::wstring& program, const std::wstring& arguments,
                           const wchar_t* environmentName, const wchar_t* environmentValue) {
    // The program is quoted so that a path with spaces stays one token: for example, "C:\a
    // b\x.exe" with "-q" becomes "\"C:\a b\x.exe\" -q".
    std::wstring commandLine = L"\"" + program + L"\"";
    if (!arguments.empty()) commandLine += L" " + arguments;
    CChild child;
    if (environmentName) {
        // The variable is set only for the start; the child inherits it, and this process gets its
        // old state back when `variable` leaves the block.
        CScopedEnvironment variable(environmentName, environmentValue);
        if (!StartChild(commandLine, child)) return CUniqueHandle();
    } else if (!StartChild(commandLine, child)) {
        return CUniqueHandle();
    }
    return std::move(child.process);
}

std::vector<DWORD> ProcessesNamed(const std::wstring& imageName) {
    std::vector<DWORD> ids;
    CUniqueFileHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return ids;
    PROCESSENTRY32W entry{};
    // Process32FirstW needs dwSize set before the first call.
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
        // szExeFile holds a base name, compared here without regard to case.
        if (::lstrcmpiW(entry.szExeFile, imageName.c_str()) == 0) ids.push_back(entry.th32ProcessID);
    }
    return ids;
}

bool WaitUntilNoProcessNamed(const std::wstring& imageName, DWORD timeoutMs) {
    // A fresh snapshot is taken each time the condition is checked, so processes that end during
    // the wait are seen as gone.
    return WaitFor([&] { return ProcessesNamed(imageName).empty(); }, timeoutMs, 20);
}

}  // namespace testsupport

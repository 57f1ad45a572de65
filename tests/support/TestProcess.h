// Processes and environment of the test programs: a scoped environment
// variable that children inherit, programs started directly (not through the
// code under test), and the processes of the prefix by image name.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include "system/UniqueHandle.h"

#include <string>
#include <vector>

namespace testsupport {

// Sets an environment variable of this process (inherited by its children)
// and restores the old state when the scope ends. A null value removes it.
class CScopedEnvironment {
public:
    CScopedEnvironment(const wchar_t* name, const wchar_t* value);
    CScopedEnvironment(const wchar_t* name, const std::wstring& value) : CScopedEnvironment(name, value.c_str()) {}
    ~CScopedEnvironment();
    CScopedEnvironment(const CScopedEnvironment&) = delete;
    CScopedEnvironment& operator=(const CScopedEnvironment&) = delete;

private:
    std::wstring m_strName;
    std::wstring m_strOldValue;
    bool m_bHadValue = false;
};

// A program started directly and owned by the test.
struct CChild {
    CUniqueHandle process;
    DWORD id = 0;
};

// Starts `commandLine` with no console: under Wine a console host whose
// client is terminated while it starts stays behind and holds the test's
// output open. False when CreateProcessW failed.
bool StartChild(const std::wstring& commandLine, CChild& child);

// Starts `program` (quoted) with `arguments`, with one extra environment
// variable when given; the process handle, invalid when the start failed.
CUniqueHandle StartProgram(const std::wstring& program, const std::wstring& arguments,
                           const wchar_t* environmentName = nullptr, const wchar_t* environmentValue = nullptr);

// Processes of the prefix with this image name (Toolhelp, base names,
// compared without case).
std::vector<DWORD> ProcessesNamed(const std::wstring& imageName);

// Waits until no process of the prefix has this image name: the positive
// sign that every such program, started fire-and-forget by the code under
// test, has ended. True when none is left within `timeoutMs`.
bool WaitUntilNoProcessNamed(const std::wstring& imageName, DWORD timeoutMs);

}  // namespace testsupport

// Scratch folders of the tests; see ScratchFolder.h.
#include "tests/support/ScratchFolder.h"

#include "tests/support/Polling.h"
#include "tests/support/TestFiles.h"

#include <windows.h>

#include <atomic>

namespace testsupport {

namespace {
constexpr DWORD kRemovalRetryMs = 10000;
}

CScratchFolder::CScratchFolder(const std::wstring& stem) {
    static std::atomic<unsigned> s_counter{0};
    const std::wstring temp = TempFolder();
    // A name left by an earlier process of the same id is skipped, never reused.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        m_strPath = temp + L"\\" + stem + L"-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                    std::to_wstring(::GetTickCount64()) + L"-" + std::to_wstring(++s_counter);
        if (::CreateDirectoryW(m_strPath.c_str(), nullptr)) return;
    }
}

CScratchFolder::~CScratchFolder() {
    WaitFor(
        [&] {
            RemoveTree(m_strPath);
            return !Exists(m_strPath);
        },
        kRemovalRetryMs, 50);
}

}  // namespace testsupport

// One setup at a time: the installer and the uninstaller share one lock, a
// named mutex in the session's namespace. Two wizards copying into or
// deleting from the same folder at once would leave a product that neither
// of them made; a second start therefore brings the running setup's window to
// the front and ends.
#pragma once

#include "system/UniqueHandle.h"

#include <string>

// The lock both programs take, and the small shared record next to it in
// which the holder names its window.
inline constexpr wchar_t kSetupLockName[] = L"Local\\TavrinIP.Setup";
inline constexpr wchar_t kSetupWindowRecordName[] = L"Local\\TavrinIP.Setup.Window";

// How a second start recognises a running setup's main window. The programs
// hand it in: the class comes from their toolkit, the titles are theirs.
struct CSetupWindowNames {
    const wchar_t* windowClass;     // the class of the toolkit's top-level windows
    const wchar_t* setupTitles[2];  // the main window titles of both setup programs
    const wchar_t* ownTitle;        // this program's: the caption of its box
};

// The setup lock of this process. The thread that acquires it must release
// it (or end the object's life): a mutex belongs to its thread.
class CSetupLock {
public:
    CSetupLock() = default;
    ~CSetupLock() { Release(); }
    CSetupLock(const CSetupLock&) = delete;
    CSetupLock& operator=(const CSetupLock&) = delete;

    // Takes the lock without waiting. True when this process holds it now,
    // also when its last holder ended without releasing it (a crashed setup
    // leaves nothing half-locked). False when another running setup holds
    // it. When the lock cannot be made at all, the setup runs unguarded
    // rather than not at all: true.
    bool Acquire() noexcept;

    // Names `window` as the one a second start brings to the front.
    void PublishWindow(HWND window) noexcept;

    // Gives the lock up (once the window is gone); the next setup may start.
    void Release() noexcept;

    bool Held() const noexcept { return m_bHeld; }

private:
    CUniqueHandle m_hMutex;
    CUniqueHandle m_hWindowRecord;
    CUniqueMappedView m_view;
    bool m_bHeld = false;
};

// The main window of the setup that holds the lock: the one it published (a
// window of `names.windowClass` of the publishing process), or else a visible
// top-level window of that class titled with one of `names.setupTitles`.
// Waits up to `waitMs` for a holder that is still building its window. Null
// when none.
HWND FindRunningSetupWindow(const CSetupWindowNames& names, DWORD waitMs) noexcept;

// Restores `window` when minimised and makes it the foreground window. A
// program the user just started may hand the foreground on; this is that.
// True when the window is in front afterwards.
bool BringWindowToFront(HWND window) noexcept;

// What a program's start found at the setup lock. Values never change.
enum class SetupLockOutcome : int {
    Acquired = 0,           // this program holds the lock: it runs
    RunningSetupShown = 1,  // another setup holds it; its window was brought to the front
    HeldWithoutWindow = 2,  // the lock is held, but no setup window answers (a crashed
                            // setup's leftover holder, or any program squatting the name)
};

// Told to the user when the lock is held and no setup window can be shown.
inline constexpr wchar_t kAnotherSetupRunningText[] = L"另一个安装或卸载程序正在运行。请等待它结束后再试。";

// A program's start as the first of its setups: takes `lock`; when another
// setup holds it, brings that setup's window to the front (waiting a few
// seconds for a window still being built). When no window can be found, it
// tells the user in a message box captioned `names.ownTitle`, unless
// `showMessages` is false (a silent run), and returns once the box is closed.
// Any outcome but Acquired means the program ends at once, without a window
// or a report, with SetupExitCode::AnotherSetupRunning.
SetupLockOutcome AcquireSetupLockOrShowRunning(CSetupLock& lock, const CSetupWindowNames& names,
                                               bool showMessages) noexcept;

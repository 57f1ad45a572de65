// The setup lock and the way a second start finds the running setup.
#include "system/SingleInstance.h"

#include "system/DiagnosticLog.h"

namespace {

constexpr DWORD kPollMs = 50;
// Longer than any class name the toolkit registers, and than either title.
constexpr int kClassNameUnits = 64;
constexpr int kTitleUnits = 32;

// What the holder publishes: its process and its main window. The window
// handle travels as 32 bits, which every handle of a window is.
struct CWindowRecord {
    volatile LONG processId;
    volatile LONG window;
};

bool IsToolkitWindowOf(HWND window, const wchar_t* windowClass, DWORD processId) {
    if (window == nullptr || windowClass == nullptr || !::IsWindow(window)) return false;
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (processId != 0 && owner != processId) return false;
    wchar_t className[kClassNameUnits] = {};
    ::GetClassNameW(window, className, kClassNameUnits);
    return ::lstrcmpW(className, windowClass) == 0;
}

// The window the holder published, checked to be a toolkit window of that
// process (the record outlives nothing, but a handle may be reused).
HWND PublishedWindow(const wchar_t* windowClass) {
    const CUniqueHandle record(::OpenFileMappingW(FILE_MAP_READ, FALSE, kSetupWindowRecordName));
    if (!record) return nullptr;
    const CUniqueMappedView view(::MapViewOfFile(record.get(), FILE_MAP_READ, 0, 0, sizeof(CWindowRecord)));
    if (!view) return nullptr;
    const auto* published = static_cast<const CWindowRecord*>(view.get());
    const DWORD processId = static_cast<DWORD>(published->processId);
    const HWND window = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(static_cast<ULONG>(published->window)));
    return processId != 0 && IsToolkitWindowOf(window, windowClass, processId) ? window : nullptr;
}

// EnumWindows' parameter: what to look for, and what was found.
struct CTitledWindowSearch {
    const CSetupWindowNames* names;
    HWND found;
};

BOOL CALLBACK FindTitledSetupWindow(HWND window, LPARAM param) noexcept {
    auto* search = reinterpret_cast<CTitledWindowSearch*>(param);
    if (!::IsWindowVisible(window) || !IsToolkitWindowOf(window, search->names->windowClass, 0)) return TRUE;
    wchar_t title[kTitleUnits] = {};
    ::GetWindowTextW(window, title, kTitleUnits);
    for (const wchar_t* setupTitle : search->names->setupTitles) {
        if (setupTitle != nullptr && ::lstrcmpW(title, setupTitle) == 0) {
            search->found = window;
            return FALSE;
        }
    }
    return TRUE;
}

}  // namespace

bool CSetupLock::Acquire() noexcept {
    if (m_bHeld) return true;
    m_hMutex.reset(::CreateMutexW(nullptr, FALSE, kSetupLockName));
    if (!m_hMutex) {
        LogDiagnostic(L"CreateMutexW failed for the setup lock (" + SystemReasonText(::GetLastError()) +
                      L"): this setup runs without it\n");
        return true;
    }
    switch (::WaitForSingleObject(m_hMutex.get(), 0)) {
        case WAIT_OBJECT_0:
            break;
        case WAIT_ABANDONED:
            // The last holder ended without letting go (a crash, a kill):
            // whatever it was doing has stopped, so the lock is free.
            AppendToDiagnosticLog(L"The setup lock was abandoned by a setup that ended without releasing it\n");
            break;
        case WAIT_TIMEOUT:
            m_hMutex.reset();
            return false;
        default:
            LogDiagnostic(L"WaitForSingleObject failed for the setup lock (" + SystemReasonText(::GetLastError()) +
                          L"): this setup runs without it\n");
            m_hMutex.reset();
            return true;
    }
    m_bHeld = true;

    // The record is made only by the holder, empty until its window exists.
    m_hWindowRecord.reset(::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                               sizeof(CWindowRecord), kSetupWindowRecordName));
    if (m_hWindowRecord) {
        m_view.reset(::MapViewOfFile(m_hWindowRecord.get(), FILE_MAP_WRITE, 0, 0, sizeof(CWindowRecord)));
        if (m_view) {
            auto* record = static_cast<CWindowRecord*>(m_view.get());
            ::InterlockedExchange(&record->window, 0);
            ::InterlockedExchange(&record->processId, static_cast<LONG>(::GetCurrentProcessId()));
        }
    }
    return true;
}

void CSetupLock::PublishWindow(HWND window) noexcept {
    if (!m_view) return;
    auto* record = static_cast<CWindowRecord*>(m_view.get());
    ::InterlockedExchange(&record->window, static_cast<LONG>(reinterpret_cast<ULONG_PTR>(window)));
}

void CSetupLock::Release() noexcept {
    if (m_view) {
        auto* record = static_cast<CWindowRecord*>(m_view.get());
        ::InterlockedExchange(&record->window, 0);
        ::InterlockedExchange(&record->processId, 0);
    }
    m_view.reset();
    m_hWindowRecord.reset();
    if (m_bHeld && m_hMutex) ::ReleaseMutex(m_hMutex.get());
    m_hMutex.reset();
    m_bHeld = false;
}

HWND FindRunningSetupWindow(const CSetupWindowNames& names, DWORD waitMs) noexcept {
    const ULONGLONG end = ::GetTickCount64() + waitMs;
    while (true) {
        CTitledWindowSearch search{&names, PublishedWindow(names.windowClass)};
        if (search.found == nullptr) ::EnumWindows(&FindTitledSetupWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found != nullptr || ::GetTickCount64() >= end) return search.found;
        ::Sleep(kPollMs);
    }
}

bool BringWindowToFront(HWND window) noexcept {
    if (window == nullptr) return false;
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    // The running setup may then take the foreground itself as well.
    if (owner != 0) ::AllowSetForegroundWindow(owner);
    if (::IsIconic(window)) ::ShowWindow(window, SW_RESTORE);
    ::SetForegroundWindow(window);
    return ::GetForegroundWindow() == window;
}

SetupLockOutcome AcquireSetupLockOrShowRunning(CSetupLock& lock, const CSetupWindowNames& names,
                                               bool showMessages) noexcept {
    if (lock.Acquire()) return SetupLockOutcome::Acquired;
    constexpr DWORD kWindowWaitMs = 3000;  // the running setup may still be building its window
    const HWND running = FindRunningSetupWindow(names, kWindowWaitMs);
    if (running != nullptr) {
        BringWindowToFront(running);
        return SetupLockOutcome::RunningSetupShown;
    }
    // Someone holds the name and shows nothing: ending silently would look
    // like a setup that never started.
    AppendToDiagnosticLog(L"The setup lock is held, but no setup window answers: another setup is running\n");
    if (showMessages)
        ::MessageBoxW(nullptr, kAnotherSetupRunningText, names.ownTitle, MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
    return SetupLockOutcome::HeldWithoutWindow;
}

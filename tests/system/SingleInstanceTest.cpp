// The setup lock: one holder at a time across threads and processes, an
// abandoned lock counts as free, and a second start finds the holder's
// published window.
#include "system/SingleInstance.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

// Acquire on a thread of its own: a mutex is re-entrant for the thread that
// owns it, and the programs take it on their main thread.
bool AcquireOnAnotherThread() {
    bool acquired = false;
    std::thread([&] {
        CSetupLock lock;
        acquired = lock.Acquire();
    }).join();
    return acquired;
}

TEST(SetupLock, OneHolderAtATimeAndFreeAgainAfterRelease) {
    CSetupLock lock;
    ASSERT_TRUE(lock.Acquire());
    EXPECT_TRUE(lock.Held());
    EXPECT_FALSE(AcquireOnAnotherThread()) << "a second setup got the lock";
    lock.Release();
    EXPECT_FALSE(lock.Held());
    EXPECT_TRUE(AcquireOnAnotherThread()) << "the lock stayed taken after its release";
}

// A setup that crashed never released its lock: the next one starts anyway.
TEST(SetupLock, AnAbandonedLockCountsAsFree) {
    std::unique_ptr<CSetupLock> crashed = std::make_unique<CSetupLock>();
    bool acquired = false;
    // The holder's thread ends without releasing: the mutex is abandoned.
    std::thread([&] { acquired = crashed->Acquire(); }).join();
    ASSERT_TRUE(acquired);

    CSetupLock next;
    EXPECT_TRUE(next.Acquire());
    next.Release();
    crashed.reset();
}

LRESULT CALLBACK PlainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// What the lock's search is handed: a class and titles of this test's own,
// so that only what is handed in can make a window count as a setup's.
constexpr wchar_t kTestWindowClass[] = L"SetupLockTest.Window";
constexpr wchar_t kOtherWindowClass[] = L"SetupLockTest.Other";
const CSetupWindowNames kTestSetupWindows{kTestWindowClass, {L"setup one", L"setup two"}, L"setup one"};

// A top-level window of `windowClass`, as a running setup has of its toolkit's.
HWND MakeWindowOfClass(const wchar_t* windowClass, const wchar_t* title) {
    WNDCLASSW description{};
    description.lpfnWndProc = &PlainWindowProc;
    description.hInstance = ::GetModuleHandleW(nullptr);
    description.lpszClassName = windowClass;
    // A second registration of the same class fails harmlessly.
    ::RegisterClassW(&description);
    return ::CreateWindowExW(0, windowClass, title, WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr, nullptr,
                             ::GetModuleHandleW(nullptr), nullptr);
}

HWND MakeToolkitWindow(const wchar_t* title) { return MakeWindowOfClass(kTestWindowClass, title); }

TEST(SetupLock, ASecondStartFindsThePublishedWindowAndBringsItBack) {
    CSetupLock lock;
    ASSERT_TRUE(lock.Acquire());
    // Not titled like a wizard: only the published handle can find it.
    const HWND window = MakeToolkitWindow(L"published");
    ASSERT_NE(window, nullptr);
    lock.PublishWindow(window);
    EXPECT_EQ(FindRunningSetupWindow(kTestSetupWindows, 0), window);

    ::ShowWindow(window, SW_SHOWMINIMIZED);
    ASSERT_TRUE(::IsIconic(window));
    BringWindowToFront(window);
    EXPECT_FALSE(::IsIconic(window)) << "a minimised setup is restored";
    EXPECT_TRUE(::IsWindowVisible(window));

    lock.Release();
    ::DestroyWindow(window);
}

TEST(SetupLock, WithoutAPublishedWindowTheWizardIsFoundByItsTitle) {
    CSetupLock lock;
    ASSERT_TRUE(lock.Acquire());
    const HWND window = MakeToolkitWindow(L"setup two");
    ASSERT_NE(window, nullptr);
    ::ShowWindow(window, SW_SHOWNORMAL);
    EXPECT_EQ(FindRunningSetupWindow(kTestSetupWindows, 0), window);
    lock.Release();
    ::DestroyWindow(window);
    EXPECT_EQ(FindRunningSetupWindow(kTestSetupWindows, 0), nullptr);
}

// The title alone does not make a setup: the window must be of the handed-in
// class, published or not.
TEST(SetupLock, AWindowOfAnotherClassIsNotASetupWindow) {
    CSetupLock lock;
    ASSERT_TRUE(lock.Acquire());
    const HWND titled = MakeWindowOfClass(kOtherWindowClass, L"setup one");
    ASSERT_NE(titled, nullptr);
    ::ShowWindow(titled, SW_SHOWNORMAL);
    EXPECT_EQ(FindRunningSetupWindow(kTestSetupWindows, 0), nullptr);
    lock.PublishWindow(titled);
    EXPECT_EQ(FindRunningSetupWindow(kTestSetupWindows, 0), nullptr);
    lock.Release();
    ::DestroyWindow(titled);
}

}  // namespace

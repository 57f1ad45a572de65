// One setup at a time, end to end: while Install.exe or UnInstall.exe shows
// its wizard, a second start of either ends at once without a window,
// with the exit code of another setup running, and brings the running wizard
// to the front, restored if it was minimised; once the first has ended, the
// next start works. A lock name held by some other program, with no setup
// window to show, is told to the user and ends the start with that code.
#include "tests/e2e/UninstallE2ETestSupport.h"
#include "system/SetupExitCode.h"

#include "system/SetupExitCode.h"
#include "system/SingleInstance.h"
#include "system/UniqueHandle.h"

#include <string>
#include <thread>

using namespace automation;
using namespace uninstalle2e;
using namespace testsupport;

namespace {

// A second start only looks for the running window and ends: far less than
// a wizard's start-up under load.
constexpr DWORD kSecondStartLimitMs = 15000;

enum class SetupProgram { Installer, Uninstaller };

const wchar_t* SetupName(SetupProgram setup) { return setup == SetupProgram::Installer ? L"Install.exe" : L"UnInstall.exe"; }
const wchar_t* SetupTitle(SetupProgram setup) { return setup == SetupProgram::Installer ? kInstallerTitle : kUninstallerTitle; }

// A product for the uninstaller to run from; the installer runs from the
// package copy that this install made.
class SingleInstanceE2ETest : public CInstalledProductE2ETest {
protected:
    std::wstring ProgramPath(SetupProgram setup) const {
        return setup == SetupProgram::Installer ? Scratch() + L"\\package\\Install.exe" : m_product + L"\\UnInstall.exe";
    }

    // Starts `setup` and waits for its window; null when none appeared.
    HWND StartWithWindow(SetupProgram setup, CStartedProgram& program) {
        if (!program.Start(ProgramPath(setup))) {
            ADD_FAILURE() << "CreateProcessW failed: " << ::GetLastError();
            return nullptr;
        }
        return FindMainWindow(SetupTitle(setup), program.ProcessId(), kWindowTimeoutMs);
    }

    void CloseAndWait(HWND window, CStartedProgram& program) {
        ::PostMessageW(window, WM_CLOSE, 0, 0);
        DWORD code = 1;
        EXPECT_TRUE(program.WaitForExit(30000, &code)) << "the wizard did not end when closed";
    }

};

TEST_F(SingleInstanceE2ETest, ASecondStartOfEitherProgramShowsTheRunningWizardAndEnds) {
    const struct {
        SetupProgram first;
        SetupProgram second;
    } cases[] = {
        {SetupProgram::Installer, SetupProgram::Installer},
        {SetupProgram::Uninstaller, SetupProgram::Uninstaller},
        {SetupProgram::Installer, SetupProgram::Uninstaller},
        {SetupProgram::Uninstaller, SetupProgram::Installer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("first ") + (c.first == SetupProgram::Installer ? "Install.exe" : "UnInstall.exe") +
                     ", second " + (c.second == SetupProgram::Installer ? "Install.exe" : "UnInstall.exe"));
        CStartedProgram first;
        const HWND window = StartWithWindow(c.first, first);
        ASSERT_NE(window, nullptr) << "no window of the first " << SetupName(c.first);
        // Minimised by the user: the second start must restore it.
        ::ShowWindow(window, SW_MINIMIZE);
        ASSERT_TRUE(WaitFor([&] { return ::IsIconic(window) != FALSE; }, 5000, 20));

        CStartedProgram second;
        const ULONGLONG started = ::GetTickCount64();
        ASSERT_TRUE(second.Start(ProgramPath(c.second))) << "CreateProcessW failed: " << ::GetLastError();
        DWORD code = 1;
        ASSERT_TRUE(second.WaitForExit(kSecondStartLimitMs, &code)) << "the second start did not end";
        const ULONGLONG took = ::GetTickCount64() - started;
        EXPECT_EQ(code, static_cast<DWORD>(ExitCodeValue(SetupExitCode::AnotherSetupRunning)))
            << "a second setup that did not run must not end as a success";
        std::printf("second start ended after %llu ms\n", took);

        EXPECT_TRUE(first.IsRunning());
        EXPECT_TRUE(WaitFor([&] { return !::IsIconic(window) && ::IsWindowVisible(window); }, 5000, 20))
            << "the running wizard was not restored";
        EXPECT_EQ(::GetForegroundWindow(), window) << "the running wizard is not in front";

        // Once the first has ended, the next start of the second works.
        CloseAndWait(window, first);
        CStartedProgram next;
        const HWND nextWindow = StartWithWindow(c.second, next);
        EXPECT_NE(nextWindow, nullptr) << SetupName(c.second) << " did not start after the first ended";
        if (nextWindow != nullptr) CloseAndWait(nextWindow, next);
    }
}

// A standard program that creates the setup's lock name and holds it, as any
// program of the user can: the setup finds no window to show, says that
// another setup runs, and ends with that exit code once the box is closed.
TEST_F(SingleInstanceE2ETest, ASquattedLockNameIsToldAndEndsWithAnotherSetupRunning) {
    // The squatter's mutex lives on a thread of its own until the case ends:
    // owned, never released, not a setup.
    for (const SetupProgram setup : {SetupProgram::Installer, SetupProgram::Uninstaller}) {
        SCOPED_TRACE(SetupName(setup));
        CUniqueHandle held(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        CUniqueHandle release(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        ASSERT_TRUE(held && release);
        std::thread squatter([&] {
            CUniqueHandle mutex(::CreateMutexW(nullptr, TRUE, kSetupLockName));
            ::SetEvent(held.get());
            ::WaitForSingleObject(release.get(), INFINITE);
            if (mutex) ::ReleaseMutex(mutex.get());
        });
        struct CJoin {
            std::thread& thread;
            HANDLE release;
            ~CJoin() {
                ::SetEvent(release);
                thread.join();
            }
        } join{squatter, release.get()};
        ASSERT_EQ(::WaitForSingleObject(held.get(), 10000), WAIT_OBJECT_0);

        CStartedProgram program;
        ASSERT_TRUE(program.Start(ProgramPath(setup))) << "CreateProcessW failed: " << ::GetLastError();
        // It looks for a setup window for a few seconds, then tells the user.
        const HWND box = FindMessageBox(program.ProcessId(), SetupTitle(setup), kSecondStartLimitMs);
        ASSERT_NE(box, nullptr) << "no message box captioned " << (setup == SetupProgram::Installer ? "安装程序" : "卸载程序");
        EXPECT_EQ(MessageBoxText(box), kAnotherSetupRunningText);
        // The box is all it shows: no wizard of its own behind it.
        EXPECT_EQ(FindMainWindow(SetupTitle(setup), program.ProcessId(), 0), nullptr);
        EXPECT_TRUE(program.IsRunning()) << "it ended before the box was closed";

        ::PostMessageW(box, WM_COMMAND, IDOK, 0);
        DWORD code = 0;
        ASSERT_TRUE(program.WaitForExit(kSecondStartLimitMs, &code)) << "it did not end when the box was closed";
        EXPECT_EQ(code, static_cast<DWORD>(ExitCodeValue(SetupExitCode::AnotherSetupRunning)));
    }
}

}  // namespace

// The uninstaller's wizard on a product installed by the real installer: the
// day counter from the installed "InstallTime.txt", the progress page and the
// plain close from pages 2 and 3.
#include "tests/e2e/UninstallE2ETestSupport.h"
#include "system/SetupExitCode.h"

#include "uninstaller/ProductFolder.h"

#include <cstdio>
#include <ctime>
#include <set>

using namespace automation;
using namespace uninstalle2e;
using namespace testsupport;

namespace {

std::int32_t Now32() { return static_cast<std::int32_t>(std::time(nullptr)); }

std::string MarkerText(std::int32_t installTime) { return "installtime " + std::to_string(installTime) + "\r\n"; }

// UTC midnights between two times, each divided in double precision and
// truncated, as the counter defines it.
int MidnightsBetween(std::int32_t earlier, std::int32_t later) {
    return static_cast<int>(static_cast<double>(later) / 86400.0) -
           static_cast<int>(static_cast<double>(earlier) / 86400.0);
}

class UninstallWizardE2ETest : public CInstalledProductE2ETest {
protected:
    std::wstring Marker() const { return m_product + L"\\InstallTime.txt"; }

    int CleanupScriptRuns() const { return uninstalle2e::CleanupScriptRuns(m_product); }

};

TEST_F(UninstallWizardE2ETest, DayCounterShowsTheMidnightsSinceTheInstallersMarker) {
    // The installer's own marker: the moment of the install click.
    const std::string marker = ReadFileBytes(Marker());
    std::int32_t installTime = 0;
    ASSERT_EQ(std::sscanf(marker.c_str(), "installtime %d", &installTime), 1) << marker;
    const std::int32_t before = Now32();
    EXPECT_LE(installTime, before);
    EXPECT_GT(installTime, before - 600) << "the marker holds the install click";

    StartUninstaller(m_product + L"\\UnInstall.exe");
    const std::wstring shown = GetText(Element(L"ID_TextShowDay"));
    const std::int32_t after = Now32();
    if (MidnightsBetween(installTime, before) == MidnightsBetween(installTime, after)) {
        EXPECT_EQ(shown, std::to_wstring(MidnightsBetween(installTime, after)));
    }
    EXPECT_TRUE(IsVisible(Element(L"ID_EleUninstallPage1")));
}

TEST_F(UninstallWizardE2ETest, DayCounterShowsTwoForAMarkerWrittenTwoDaysEarlier) {
    ASSERT_TRUE(WriteFileBytes(Marker(), MarkerText(Now32() - 2 * 86400)));
    StartUninstaller(m_product + L"\\UnInstall.exe");
    EXPECT_EQ(GetText(Element(L"ID_TextShowDay")), L"2");
}

TEST_F(UninstallWizardE2ETest, DayCounterKeepsManyWithoutAReadableInstallTime) {
    // No count since 1970 for a marker that holds no time.
    ASSERT_TRUE(WriteFileBytes(Marker(), "installed yesterday\r\ninstalltime soon\r\n"));
    StartUninstaller(m_product + L"\\UnInstall.exe");
    EXPECT_EQ(GetText(Element(L"ID_TextShowDay")), L"很多");
    m_uninstaller.Terminate();

    ASSERT_TRUE(::DeleteFileW(Marker().c_str()));
    StartUninstaller(m_product + L"\\UnInstall.exe");
    EXPECT_EQ(GetText(Element(L"ID_TextShowDay")), L"很多");
}

TEST_F(UninstallWizardE2ETest, GiveupRunsTheBarInStepsOfFiveAndShowsPageThreeAfterOneHundred) {
    StartUninstaller(m_product + L"\\UnInstall.exe");
    const HWND page1 = Element(L"ID_EleUninstallPage1");
    const HWND page2 = Element(L"ID_EleUninstallPage2");
    const HWND page3 = Element(L"ID_EleUninstallPage3");
    const HWND bar = Element(L"ID_UninstallProgress");
    ASSERT_EQ(ProgressPos(bar), 5);

    ASSERT_TRUE(Click(Element(L"ID_BtnGiveup")));
    EXPECT_FALSE(IsVisible(page1));
    EXPECT_TRUE(IsVisible(page2));

    // Sample the bar until page 3 shows: every value is a step of 5 up to 100,
    // the bar never goes back, and page 3 comes only once the bar showed 100
    // (20 ticks set 5 ... 100, the 21st switches the page).
    std::set<int> seen;
    int last = 0;
    bool wentBack = false;
    bool page3BeforeFull = false;
    const bool reached = WaitFor(
        [&] {
            const int position = ProgressPos(bar);
            const bool onPage3 = IsVisible(page3);
            if (onPage3 && position != 100) page3BeforeFull = true;
            if (position < last) wentBack = true;
            last = position;
            seen.insert(position);
            return onPage3;
        },
        20000, 5);
    ASSERT_TRUE(reached) << "page 3 did not show";
    EXPECT_FALSE(page3BeforeFull);
    EXPECT_FALSE(wentBack);
    for (int position : seen) EXPECT_TRUE(position >= 5 && position <= 100 && position % 5 == 0) << position;
    EXPECT_TRUE(seen.count(100));
    EXPECT_GE(seen.size(), 5u) << "the bar moved in steps";
    EXPECT_FALSE(IsVisible(page2));
    EXPECT_FALSE(IsVisible(page1));

    // The timer is stopped: once the window has handled later messages the
    // page and the bar are as they were.
    EXPECT_TRUE(PostedRoundTrip(Element(L"ID_CekChangeError"), kWindowTimeoutMs));
    EXPECT_TRUE(IsVisible(page3));
    EXPECT_EQ(ProgressPos(bar), 100);
}

TEST_F(UninstallWizardE2ETest, CloseOnPageTwoLeavesTheProductRunningAndInstalled) {
    StartProductInstance(m_product);
    if (HasFatalFailure()) return;
    const std::vector<std::wstring> installed = ListTree(m_installPath, true);
    const int scriptRuns = CleanupScriptRuns();

    StartUninstaller(m_product + L"\\UnInstall.exe");
    ASSERT_TRUE(Click(Element(L"ID_BtnGiveup")));
    ASSERT_TRUE(IsVisible(Element(L"ID_EleUninstallPage2")));
    ASSERT_FALSE(IsVisible(Element(L"ID_EleUninstallPage3")));
    ASSERT_TRUE(Click(Element(L"ID_BtnClose"), false));
    DWORD code = 1;
    ASSERT_TRUE(WaitForUninstallerExit(20000, &code)) << "the window did not close";
    EXPECT_EQ(code, static_cast<DWORD>(SetupExitCode::UserCancelled));

    // Nothing of the uninstaller can act any more: it and every process it
    // started have ended.
    EXPECT_TRUE(m_uninstaller.WaitForAllEnded(kCleanupTimeoutMs)) << "a process of the uninstaller still runs";
    EXPECT_TRUE(m_products[0]->IsRunning()) << "the product was stopped";
    EXPECT_EQ(ListTree(m_installPath, true), installed);
    EXPECT_EQ(CleanupScriptRuns(), scriptRuns) << "the product's Uninstall.bat ran";
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKeyPath));
    EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, kInstallPlaceKey, kInstallPlaceValue));
}

TEST_F(UninstallWizardE2ETest, CloseOnPageThreeStopsEveryInstanceButRemovesNothing) {
    StartProductInstance(m_product);
    StartProductInstance(m_product);
    if (HasFatalFailure()) return;
    const std::vector<std::wstring> installed = ListTree(m_installPath, true);
    const int scriptRuns = CleanupScriptRuns();

    StartUninstaller(m_product + L"\\UnInstall.exe");
    GoToPageThree();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Click(Element(L"ID_BtnClose"), false));
    DWORD code = 1;
    ASSERT_TRUE(WaitForUninstallerExit(20000, &code)) << "the window did not close";
    EXPECT_EQ(code, static_cast<DWORD>(SetupExitCode::UserCancelled));

    for (auto& product : m_products) {
        DWORD productCode = 1;
        EXPECT_TRUE(product->WaitForExit(10000, &productCode)) << "a product instance still runs";
    }
    EXPECT_TRUE(ProcessesNamed(L"TavrinIP.exe").empty());
    // Stopping the product includes its own clean-up script, but nothing of
    // the installation is deleted on this path.
    EXPECT_TRUE(WaitFor([&] { return CleanupScriptRuns() == scriptRuns + 1; }, 20000, 100))
        << "the product's Uninstall.bat did not run";
    EXPECT_EQ(ListTree(m_installPath, true), installed);
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKeyPath));
    EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, kInstallPlaceKey, kInstallPlaceValue));
    for (const CShortcutName& shortcut : kInstalledShortcutNames) {
        EXPECT_TRUE(Exists(ShortcutPath(shortcut.folderId, shortcut.name))) << shortcut.folderId;
    }
}

}  // namespace

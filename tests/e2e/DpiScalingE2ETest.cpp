// Both wizards at the DPI Wine is set to (LogPixels; tests/e2e/dpi-run.sh
// runs this program at 96, 144 and 192 in a prefix of its own). At 96 the
// rectangles of every element are recorded; at the other DPIs each must be
// the recorded one scaled by the DPI factor, within two pixels. At every DPI
// the window is sized for it and the toolkit reports no text that does not
// fit its element.
#include "tests/support/Automation.h"
#include "system/SetupExitCode.h"
#include "tests/support/PackageFolder.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

using namespace automation;
using testsupport::Narrow;

namespace {

constexpr DWORD kWindowTimeoutMs = 30000;
constexpr int kToleranceDpi = 2;  // pixels

int ExpectedDpi() {
    const char* text = std::getenv("TAVRIN_EXPECTED_DPI");
    return text != nullptr ? std::atoi(text) : 0;
}

std::wstring RecordFolder() {
    wchar_t folder[MAX_PATH] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"TAVRIN_DPI_RECORDS", folder, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(folder, length) : std::wstring();
}

using CRects = std::map<std::wstring, RECT>;

// Element rectangles relative to the main window's client area.
CRects ElementRects(HWND window) {
    CRects rects;
    for (const std::wstring& id : ElementIds(window)) {
        RECT rect = WindowRect(FindElement(window, id));
        ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
        rects[id] = rect;
    }
    return rects;
}

void Save(const std::wstring& path, const CRects& rects) {
    std::ofstream out(path.c_str());
    for (const auto& [id, rect] : rects) {
        out << Narrow(id) << ' ' << rect.left << ' ' << rect.top << ' ' << rect.right << ' ' << rect.bottom << '\n';
    }
}

CRects Load(const std::wstring& path) {
    CRects rects;
    std::ifstream in(path.c_str());
    std::string id;
    RECT rect = {};
    while (in >> id >> rect.left >> rect.top >> rect.right >> rect.bottom) rects[std::wstring(id.begin(), id.end())] = rect;
    return rects;
}

struct CProgram {
    const wchar_t* relativePath;
    const wchar_t* title;
    const wchar_t* record;
    SIZE layoutSize;  // the window size the layout gives at 96 DPI
};

const CProgram kPrograms[] = {
    {L"\\Install.exe", L"安装程序", L"installer.txt", {640, 420}},
    {L"\\Ventaro\\UnInstall.exe", L"卸载程序", L"uninstaller.txt", {560, 400}},
};

void CheckProgram(const CProgram& program) {
    const int dpi = ExpectedDpi();
    ASSERT_GT(dpi, 0) << "TAVRIN_EXPECTED_DPI is not set (run through tests/e2e/dpi-run.sh)";
    // The prefix is set as the runner says.
    const HDC screen = ::GetDC(nullptr);
    const int systemDpi = ::GetDeviceCaps(screen, LOGPIXELSX);
    ::ReleaseDC(nullptr, screen);
    ASSERT_EQ(systemDpi, dpi) << "Wine's LogPixels is not the DPI this run is for";
    const std::wstring records = RecordFolder();
    ASSERT_FALSE(records.empty()) << "TAVRIN_DPI_RECORDS is not set";

    const std::wstring package = testsupport::PackageFolder();
    ASSERT_FALSE(package.empty());
    CStartedProgram started;
    ASSERT_TRUE(started.Start(package + program.relativePath, L"", true));
    const HWND window = FindMainWindow(program.title, started.ProcessId(), kWindowTimeoutMs);
    ASSERT_NE(window, nullptr);

    const double scale = dpi / 96.0;
    RECT client = {};
    ::GetClientRect(window, &client);
    EXPECT_NEAR(client.right, program.layoutSize.cx * scale, 1.0);
    EXPECT_NEAR(client.bottom, program.layoutSize.cy * scale, 1.0);

    const CRects rects = ElementRects(window);
    ASSERT_GE(rects.size(), 14u);
    const std::wstring recordPath = records + L"\\" + program.record;
    if (dpi == 96) {
        Save(recordPath, rects);
    } else {
        const CRects reference = Load(recordPath);
        ASSERT_EQ(reference.size(), rects.size()) << "no complete record of the 96-DPI run";
        for (const auto& [id, at96] : reference) {
            const auto found = rects.find(id);
            ASSERT_NE(found, rects.end()) << Narrow(id);
            const RECT& now = found->second;
            EXPECT_NEAR(now.left, at96.left * scale, kToleranceDpi) << Narrow(id);
            EXPECT_NEAR(now.top, at96.top * scale, kToleranceDpi) << Narrow(id);
            EXPECT_NEAR(now.right - now.left, (at96.right - at96.left) * scale, kToleranceDpi) << Narrow(id);
            EXPECT_NEAR(now.bottom - now.top, (at96.bottom - at96.top) * scale, kToleranceDpi) << Narrow(id);
        }
    }

    // The texts the programs set while they run are checked as they are set:
    // walk the pages that need no install or removal.
    if (std::wstring(program.title) == L"卸载程序") {
        ASSERT_TRUE(Click(FindElement(window, L"ID_BtnGiveup")));
        ASSERT_TRUE(WaitFor([&] { return IsVisible(FindElement(window, L"ID_EleUninstallPage3")); }, 20000));
    } else {
        ASSERT_TRUE(SetCheck(FindElement(window, L"ID_BtnCekAccept"), true));
        ASSERT_TRUE(Click(FindElement(window, L"ID_UserInstall")));
        ASSERT_TRUE(SetText(FindElement(window, L"ID_EditRoute"), L"D:\\Games"));
    }
    // The end of the program is the sign that every diagnostic is written.
    ASSERT_TRUE(::PostMessageW(window, WM_CLOSE, 0, 0));
    DWORD exitCode = 1;
    ASSERT_TRUE(started.WaitForExit(20000, &exitCode));
    EXPECT_EQ(exitCode, static_cast<DWORD>(SetupExitCode::UserCancelled));
    EXPECT_EQ(started.Output().find("does not fit"), std::string::npos) << started.Output();
}

TEST(DpiScalingE2ETest, TheInstallerScalesEveryElementAndEveryTextFits) { CheckProgram(kPrograms[0]); }

TEST(DpiScalingE2ETest, TheUninstallerScalesEveryElementAndEveryTextFits) { CheckProgram(kPrograms[1]); }

}  // namespace

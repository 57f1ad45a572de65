// The start button: the desktop shortcut is rewritten without hotkey and the
// installed (stand-in) product is started through it with "-a a".
#include "installer/ProductLaunch.h"

#include "system/ShellShortcuts.h"
#include "system/UniqueHandle.h"
#include "tests/installer/InstallTestSupport.h"
#include "tests/support/Polling.h"
#include "tests/support/ProductLaunchLog.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ShortcutFiles.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/TestProcess.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using namespace installtest;
using namespace testsupport;

// Parameterised by the install folder name, so each test runs once for every folder listed in the
// instantiation at the end. Every instance uses the same shortcut path on the real desktop, not
// one inside the scratch folder.
class ProductLaunchTest : public ::testing::TestWithParam<const wchar_t*> {
protected:
    // The product folder and the launch log are both created below m_scratch.Path(), so each run
    // gets its own tree.
    ProductLaunchTest() : m_scratch(L"ProductLaunch") {}

    void SetUp() override {
        // The path is built before the emptiness check, but nothing is deleted until the assertion
        // has passed. A shortcut left by an earlier run is removed so that each test starts
        // without one.
        m_strDesktopLink = ShellFolder(0) + L"\\TavrinIP.lnk";
        ASSERT_FALSE(ShellFolder(0).empty());
        ::DeleteFileW(m_strDesktopLink.c_str());
        m_strInstallPath = m_scratch.Path() + L"\\" + GetParam();
        // The trailing backslash matters: the working-folder comparisons below expect it, and the
        // test appends a backslash to the recorded folder when it lacks one.
        m_strProduct = m_strInstallPath + L"\\Ventaro\\";
        ASSERT_TRUE(MakeFolders(m_strProduct));
    }

    // The shortcut lives outside the scratch folder, so TearDown must delete it explicitly.
    void TearDown() override { ::DeleteFileW(m_strDesktopLink.c_str()); }

    CScratchFolder m_scratch;
    CComScope m_com;
    std::wstring m_strDesktopLink;
    std::wstring m_strInstallPath;
    std::wstring m_strProduct;
};

TEST_P(ProductLaunchTest, ReplacesTheDesktopShortcutWithOneWithoutHotkey) {
    // The install sequence's shortcut of the same name, with Ctrl+Shift+R.
    ASSERT_TRUE(SaveShellLink(m_strProduct + L"TavrinIP.exe", m_strDesktopLink));
    // Reading the old shortcut first proves it really had kShortcutHotkey. A hotkey of 0
    // afterwards then shows the old shortcut was replaced, not merely absent.
    CShortcutInfo before;
    ASSERT_TRUE(ReadShortcut(m_strDesktopLink, before));
    ASSERT_EQ(before.hotkey, kShortcutHotkey);

    // The function returns the path it wrote, which must be the same desktop path.
    EXPECT_EQ(SaveDesktopLaunchShortcut(m_strInstallPath), m_strDesktopLink);
    CShortcutInfo link;
    ASSERT_TRUE(ReadShortcut(m_strDesktopLink, link));
    EXPECT_EQ(link.target, m_strProduct + L"TavrinIP.exe");
    EXPECT_EQ(link.workingFolder, m_strProduct);
    EXPECT_EQ(link.hotkey, 0);
    // The shortcut carries no arguments, so the "-a a" checked in the next test comes from the
    // launch itself.
    EXPECT_EQ(link.arguments, L"");
}

TEST_P(ProductLaunchTest, StartsTheProductWithItsParameters) {
    const std::wstring standIn = TestProgramFolder() + L"\\product\\TavrinIP.exe";
    ASSERT_TRUE(::CopyFileW(standIn.c_str(), (m_strProduct + L"TavrinIP.exe").c_str(), FALSE)) << standIn;
    const std::wstring log = m_scratch.Path() + L"\\launch.log";
    // Both variables are set only for this test's scope and reach the started process through its
    // environment.
    CScopedEnvironment launchLog(L"TAVRIN_PRODUCT_LAUNCH_LOG", log);
    CScopedEnvironment lifetime(L"TAVRIN_PRODUCT_LIFETIME_MS", L"60000");

    const std::wstring shortcut = SaveDesktopLaunchShortcut(m_strInstallPath);
    ASSERT_EQ(shortcut, m_strDesktopLink);
    ASSERT_TRUE(LaunchProduct(shortcut, m_strInstallPath));

    // Wait for the stand-in to record its start (a bound, not a measurement).
    ASSERT_TRUE(WaitFor([&] { return !ReadLaunchRecords(log).empty(); }, 30000, 100)) << "the product did not start";
    // Each record is a list of fields. Field 1 is read as a decimal pid, field 2 as the working
    // folder and field 3 as the command line.
    const std::vector<std::wstring> fields = ReadLaunchRecords(log).front();
    ASSERT_EQ(fields.size(), 4u);

    // Stop the stand-in before the scratch folder goes.
    const DWORD pid = static_cast<DWORD>(std::wcstoul(fields[1].c_str(), nullptr, 10));
    CUniqueHandle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
    if (process) {
        ::TerminateProcess(process.get(), 0);
        ::WaitForSingleObject(process.get(), 10000);
    }

    const std::wstring& commandLine = fields[3];
    EXPECT_NE(commandLine.find(m_strProduct + L"TavrinIP.exe"), std::wstring::npos) << commandLine;
    // Guards the substr below: size() - 4 on a shorter string would wrap around to a huge
    // position.
    ASSERT_GE(commandLine.size(), 4u);
    EXPECT_EQ(commandLine.substr(commandLine.size() - 4), L"-a a") << commandLine;
    std::wstring workingFolder = fields[2];
    if (workingFolder.back() != L'\\') workingFolder += L'\\';
    EXPECT_EQ(workingFolder, m_strProduct);
}

TEST_P(ProductLaunchTest, MissingShortcutIsAFailure) {
    // A path to a missing file and an empty path must both fail.
    EXPECT_FALSE(LaunchThroughShortcut(m_scratch.Path() + L"\\missing.lnk"));
    EXPECT_FALSE(LaunchThroughShortcut(L""));
    // Nor is there a product to fall back to.
    EXPECT_FALSE(LaunchProduct(L"", m_strInstallPath));
}

// An ASCII folder, and one with Chinese characters and a blank.
INSTANTIATE_TEST_SUITE_P(Folders, ProductLaunchTest, ::testing::Values(L"Launch", L"安装 测试"));

}  // namespace

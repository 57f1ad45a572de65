// The uninstaller's window stays live while the removal runs: it shows that it
// is working, answers every message, and a close during the removal waits for
// the removal to end instead of leaving it half done.
#include "tests/e2e/UninstallE2ETestSupport.h"

#include <shlobj.h>

#include <algorithm>
#include <cstdio>

using namespace automation;
using namespace uninstalle2e;
using namespace testsupport;

namespace {

constexpr wchar_t kUninstallKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{8A330DB9-C27C-0522-A82A-8922694A216C}";
constexpr DWORD kAnswerBoundMs = 2000;

class UninstallResponsive : public CUninstallE2ETest {};

TEST_F(UninstallResponsive, TheWindowAnswersDuringTheRemovalAndACloseWaitsForIt) {
    const std::wstring productFolder = InstallProduct(Scratch() + L"\\responsive removal");
    ASSERT_FALSE(HasFatalFailure());
    // A removal that takes a while: the product's own clean-up script runs
    // for about two seconds, and the tree holds a few thousand files.
    const std::string script = ReadFileBytes(productFolder + L"\\Uninstall.bat");
    ASSERT_FALSE(script.empty());
    ASSERT_TRUE(WriteFileBytes(productFolder + L"\\Uninstall.bat", script + "ping -n 3 127.0.0.1 > nul\r\n"));
    const std::string bytes(1024, 'r');
    for (int folder = 0; folder < 20; ++folder) {
        const std::wstring path = productFolder + L"\\bulk\\part" + std::to_wstring(folder);
        ASSERT_TRUE(::SHCreateDirectoryExW(nullptr, path.c_str(), nullptr) == ERROR_SUCCESS);
        for (int file = 0; file < 100; ++file)
            ASSERT_TRUE(WriteFileBytes(path + L"\\f" + std::to_wstring(file) + L".dat", bytes));
    }
    ASSERT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));

    StartUninstaller(productFolder + L"\\UnInstall.exe");
    GoToPageThree();
    ASSERT_FALSE(HasFatalFailure());
    const HWND goodbye = Element(L"ID_BtnSayGoodbye");
    const HWND working = Element(L"ID_TextUninstalling");
    EXPECT_FALSE(IsVisible(working));
    ASSERT_TRUE(Click(goodbye, false));
    ASSERT_TRUE(WaitFor([&] { return IsVisible(working); }, kWindowTimeoutMs)) << "no sign of the running removal";
    EXPECT_EQ(GetText(working), L"正在卸载…");
    EXPECT_FALSE(IsEnabled(goodbye));

    // The user closes the window while the removal runs.
    ASSERT_TRUE(::PostMessageW(m_window, WM_CLOSE, 0, 0));
    ULONGLONG worstMs = 0;
    while (::IsWindow(m_window)) {
        DWORD_PTR result = 0;
        const ULONGLONG sent = ::GetTickCount64();
        const bool answered =
            ::SendMessageTimeoutW(m_window, WM_NULL, 0, 0, SMTO_NORMAL, kAnswerBoundMs, &result) != 0;
        if (!answered && !::IsWindow(m_window)) break;  // gone while asked
        // A message that meets the window while it is being destroyed, after
        // the removal, is never answered: that is the end, not a block.
        if (!answered && !KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey) &&
            WaitFor([&] { return !::IsWindow(m_window); }, kWindowTimeoutMs))
            break;
        ASSERT_TRUE(answered) << "the window did not answer within " << kAnswerBoundMs << " ms";
        worstMs = std::max(worstMs, ::GetTickCount64() - sent);
        ::Sleep(50);
    }
    std::printf("worst answer during the removal: %llu ms\n", worstMs);
    DWORD code = 1;
    ASSERT_TRUE(WaitForUninstallerExit(60000, &code));
    EXPECT_EQ(code, 0u);
    // The window went only after the whole removal: the records and the tree
    // are gone, and the clean-up batch was handed what was left.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
    EXPECT_FALSE(Exists(productFolder + L"\\bulk"));
    EXPECT_EQ(CleanupScriptRuns(productFolder), 1);
    WaitForCleanup(productFolder);
}

}  // namespace

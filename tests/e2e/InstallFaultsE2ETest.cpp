// The installer's faults, end to end: folders that cannot take the product
// are refused at the click, a file that cannot be replaced stops the install
// with a box that names it and leaves nothing registered, and a package that
// itself lies below a folder named "Ventaro", in a folder whose name the ANSI
// code page cannot hold, installs like any other.
#include "system/DiagnosticLog.h"
#include "tests/support/InstallE2ETestSupport.h"

#include "tests/support/PackageFolder.h"

#include "installer/CopyTree.h"
#include "installer/InstallPath.h"
#include "installer/InstallSequence.h"

#include <cwchar>

using namespace automation;
using namespace installe2e;

namespace {

TEST_F(InstallE2ETest, AnEmptyOrRelativeFolderIsRefusedAndTheWizardStaysOnPageTwo) {
    const std::wstring package = MakePackage(L"package");
    // A refused empty folder must never turn into "\Ventaro" at a drive root.
    ASSERT_FALSE(testsupport::Exists(L"C:\\Ventaro"));
    StartInstaller(package);
    OpenCustomPage();
    const HWND edit = Element(L"ID_EditRoute");
    const HWND install = Element(L"ID_BtnQuick2");

    const wchar_t* const refused[] = {L"", L"   ", L"Programs\\TavrinIP", L"C:relative"};
    for (const wchar_t* folder : refused) {
        SCOPED_TRACE(Narrow(folder));
        std::wstring canonical;
        const InstallPathCheck check = CheckInstallPath(folder, canonical);
        ASSERT_NE(check, InstallPathCheck::Ok);
        ASSERT_TRUE(SetText(edit, folder));
        // The click shows a modal box: post it instead of waiting for it.
        ASSERT_TRUE(Click(install, false));
        const CMessageBox box = WaitForMessageBox(m_installer.ProcessId(), kInstallPathCaption, kStateTimeoutMs);
        ASSERT_NE(box.window, nullptr) << "no refusal box";
        EXPECT_EQ(box.text, InstallPathMessage(check)) << Narrow(box.text);
        ASSERT_TRUE(AnswerMessageBox(box));
        EXPECT_TRUE(IsVisible(Element(L"ID_ElePage2")));
        EXPECT_FALSE(IsVisible(Element(L"ID_ElePage3")));
        EXPECT_EQ(GetText(Element(L"ID_TextPercent")), L"0%");
        EXPECT_EQ(GetText(edit), folder);
    }
    EXPECT_FALSE(testsupport::Exists(L"C:\\Ventaro"));
    ExpectNothingRegistered();
    // The folder can be corrected on the same page.
    const std::wstring folder = ScratchPath(L"corrected");
    InstallInto(folder);
    ExpectProgressFollowedTheCopy(WatchProgress(folder + L"\\Ventaro\\TavrinIP.exe",
                                                                 package + L"\\Ventaro"));
    EXPECT_EQ(testsupport::StoredInstallPlace(), folder);
}

TEST_F(InstallE2ETest, ALockedFileIsReportedByNameAndNothingIsRegistered) {
    const std::wstring package = MakePackage(L"package");
    const std::wstring installPath = ScratchPath(L"locked");
    const std::wstring lockedFile = installPath + L"\\Ventaro\\readme.txt";
    ASSERT_TRUE(testsupport::WriteFileBytes(lockedFile, "an older readme, open in another program"));
    // Open without sharing, as a program that holds the file would.
    CUniqueFileHandle lock(::CreateFileW(lockedFile.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(lock.valid()) << "CreateFileW failed: " << ::GetLastError();

    StartInstaller(package);
    OpenCustomPage();
    ASSERT_TRUE(SetText(Element(L"ID_EditRoute"), installPath));
    ASSERT_TRUE(Click(Element(L"ID_BtnQuick2")));

    const CMessageBox box = WaitForMessageBox(m_installer.ProcessId(), kInstallFailureCaption, kInstallTimeoutMs);
    ASSERT_NE(box.window, nullptr) << "no failure box";
    EXPECT_NE(box.text.find(lockedFile), std::wstring::npos) << Narrow(box.text);
    EXPECT_NE(box.text.find(SystemMessageText(ERROR_SHARING_VIOLATION)), std::wstring::npos) << Narrow(box.text);
    // The box belongs to the failed copy: the count has not run on past it
    // (the page already shows the failure, or a percentage of the copy).
    const std::wstring shown = GetText(Element(L"ID_TextPercent"));
    EXPECT_TRUE(shown == L"安装失败" || (!shown.empty() && shown.back() == L'%' && std::wcstol(shown.c_str(), nullptr, 10) >= 30 &&
                                       std::wcstol(shown.c_str(), nullptr, 10) < 100))
        << Narrow(shown);
    EXPECT_FALSE(IsVisible(Element(L"ID_BtnTryRightnow")));
    ASSERT_TRUE(AnswerMessageBox(box));

    const HWND state = Element(L"ID_TextInstallState");
    ASSERT_TRUE(WaitFor([&] { return GetText(Element(L"ID_TextPercent")) == L"安装失败"; }, kStateTimeoutMs))
        << Narrow(GetText(Element(L"ID_TextPercent")));
    EXPECT_NE(GetText(state).find(L"产品未安装"), std::wstring::npos) << Narrow(GetText(state));
    EXPECT_TRUE(IsVisible(Element(L"ID_EleTextPercentContent")));
    EXPECT_FALSE(IsVisible(Element(L"ID_BtnTryRightnow")));
    ExpectNothingRegistered();

    // The count has stopped for good: the page still shows the failure when
    // the user closes the window, and once the installer and every process
    // it started have ended nothing was registered.
    EXPECT_EQ(GetText(Element(L"ID_TextPercent")), L"安装失败");
    EXPECT_FALSE(IsVisible(Element(L"ID_BtnTryRightnow")));
    ASSERT_TRUE(::PostMessageW(m_window, WM_CLOSE, 0, 0));
    EXPECT_TRUE(m_installer.WaitForAllEnded(kInstallTimeoutMs)) << "the installer did not end after its window closed";
    ExpectNothingRegistered();
    // The old file stays as it was.
    lock.reset();
    EXPECT_EQ(testsupport::ReadFileBytes(lockedFile), "an older readme, open in another program");
}

TEST_F(InstallE2ETest, APackageBelowAFolderNamedVentaroAndOutsideTheCodePageInstallsIntoTheChosenFolder) {
    // The package's own folder: "Ventaro" earlier in its path, and Chinese
    // characters that the default code page of this Wine (1252) lacks.
    const std::wstring package = MakePackage(L"Ventaro\\安装包 setup");
    CExpectedInstall install = ExpectedInstall(package, ScratchPath(L"target"));

    StartInstaller(package);
    OpenCustomPage();
    InstallIntoAndWatch(install);
    ExpectTreeInstalled(install, true);
    EXPECT_FALSE(testsupport::Exists(install.productFolder + L"安装包 setup"));
    ExpectRegistered(install);
    ExpectShortcuts(install, false);
}

}  // namespace

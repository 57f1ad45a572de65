// The install onto a drive that fills up: a small size-limited drive R: (a
// tmpfs that the ctest fixture mounts and maps into the prefix, see
// full-drive.sh). The copy must stop at the file that did not fit, name it
// and the system's reason, register nothing, and leave an earlier install's
// file as it was; the marker write must fail cleanly.
#include "system/DiagnosticLog.h"
#include "installer/CopyTree.h"
#include "installer/DriveInfo.h"
#include "installer/InstallSequence.h"
#include "installer/InstallTime.h"
#include "installer/Registration.h"
#include "system/UniqueHandle.h"
#include "tests/support/FullDrive.h"
#include "tests/support/PayloadManifestFiles.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ShortcutFiles.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

class FullDriveTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string reason = FullDriveUnavailableReason();
        if (!reason.empty()) GTEST_SKIP() << "no size-limited drive: " << reason;
        RemoveTree(m_root);
        ASSERT_TRUE(::CreateDirectoryW(m_root.c_str(), nullptr)) << ::GetLastError();
    }
    void TearDown() override { RemoveTree(m_root); }

    // Leaves about `leftBytes` free on the drive.
    void FillDriveUpTo(ULONGLONG leftBytes) {
        const ULONGLONG free = FullDriveFreeBytes();
        ASSERT_GT(free, leftBytes) << "the drive is smaller than the test needs";
        ASSERT_TRUE(WriteFilledFile(m_root + L"\\filler.bin", static_cast<size_t>(free - leftBytes), 'f'));
    }

    const std::wstring m_root = std::wstring(kFullDrive) + L"\\hostile";
    CScratchFolder m_package{L"full-drive-package"};
};

}  // namespace

TEST_F(FullDriveTest, TheDriveIsSmallAndShowsZeroGibibytes) {
    const ULONGLONG free = FullDriveFreeBytes();
    EXPECT_GT(free, 0u);
    EXPECT_LE(free, 4u << 20);
    EXPECT_EQ(FreeSpaceText(kFullDrive), L"0G");
}

TEST_F(FullDriveTest, CopyStopsAtTheFileThatDidNotFitAndNamesIt) {
    const std::wstring source = m_package.Path() + L"\\Ventaro";
    ASSERT_TRUE(WriteFileBytes(source + L"\\a-small.txt", "small"));
    ASSERT_TRUE(MakeFolders(source));
    ASSERT_TRUE(WriteFilledFile(source + L"\\b-large.bin", 2u << 20, 'L'));
    FillDriveUpTo(512 * 1024);

    const std::wstring target = m_root + L"\\Install\\Ventaro";
    const CCopyResult result = CopyTree(source, target);
    EXPECT_FALSE(result.ok);
    // Found by asking the drive before the file was touched: no copy call failed.
    EXPECT_EQ(result.failure, CopyFailure::DiskFull);
    EXPECT_EQ(result.failedApi, L"GetDiskFreeSpaceExW");
    EXPECT_EQ(result.failedPath, target + L"\\b-large.bin");
    EXPECT_EQ(result.failedSource, source + L"\\b-large.bin");
    EXPECT_EQ(result.error, static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_EQ(result.reason, SystemMessageText(result.error));
    EXPECT_EQ(ReadFileBytes(target + L"\\a-small.txt"), "small");
    // No half-written copy is left that would pass for the product's file.
    EXPECT_FALSE(Exists(target + L"\\b-large.bin"));
}

TEST_F(FullDriveTest, ManySmallFilesStopAtTheFirstThatDoesNotFitAndLeaveNoPartialFile) {
    const std::wstring source = m_package.Path() + L"\\Ventaro";
    for (int i = 0; i < 200; ++i) {
        wchar_t name[32];
        std::swprintf(name, 32, L"\\part%03d.dat", i);
        ASSERT_TRUE(WriteFileBytes(source + name, std::string(3000, static_cast<char>('a' + i % 26))));
    }
    FillDriveUpTo(512 * 1024);

    const std::wstring target = m_root + L"\\Install\\Ventaro";
    const CCopyResult result = CopyTree(source, target);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failure, CopyFailure::DiskFull);
    EXPECT_EQ(result.error, static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_GT(result.filesCopied, 0u);
    EXPECT_LT(result.filesCopied, 200u);
    EXPECT_FALSE(Exists(result.failedPath));
    // Every file that is there is whole.
    const std::vector<std::wstring> copied = ListFiles(target);
    EXPECT_EQ(copied.size(), result.filesCopied);
    for (const std::wstring& file : copied) {
        EXPECT_EQ(ReadFileBytes(target + L"\\" + file), ReadFileBytes(source + L"\\" + file));
    }
}

TEST_F(FullDriveTest, AReinstallThatDoesNotFitKeepsTheInstalledFile) {
    const std::wstring source = m_package.Path() + L"\\Ventaro";
    const std::wstring target = m_root + L"\\Install\\Ventaro";
    // The installed file: 256 KB of 'o'. The new one: 2 MB of 'n'.
    ASSERT_TRUE(MakeFolders(target));
    ASSERT_TRUE(WriteFilledFile(target + L"\\TavrinIP.exe", 256 * 1024, 'o'));
    ASSERT_TRUE(MakeFolders(source));
    ASSERT_TRUE(WriteFilledFile(source + L"\\TavrinIP.exe", 2u << 20, 'n'));
    FillDriveUpTo(512 * 1024);

    const CCopyResult result = CopyTree(source, target);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failedPath, target + L"\\TavrinIP.exe");
    EXPECT_EQ(result.error, static_cast<DWORD>(ERROR_DISK_FULL));
    const std::string installed = ReadFileBytes(target + L"\\TavrinIP.exe");
    EXPECT_EQ(installed.size(), 256u * 1024) << "the installed program was cut";
    EXPECT_EQ(installed.find_first_not_of('o'), std::string::npos) << "the installed program was overwritten";
}

TEST_F(FullDriveTest, TheMarkerCannotBeWrittenToAFullDrive) {
    // Written until the drive refuses: then it has no room at all.
    EXPECT_FALSE(WriteFilledFile(m_root + L"\\filler.bin", 8u << 20, 'z'));
    EXPECT_LT(FullDriveFreeBytes(), 4096u);
    EXPECT_FALSE(WriteInstallTimeFile(m_root, 1734000000));
}

// An update whose new files do not fit: the staging copy runs out of room
// before the product folder is touched, and the installed product, its
// uninstall entry and "InstallPlace" stay exactly as they were.
TEST_F(FullDriveTest, AnUpdateThatDoesNotFitLeavesTheInstalledProductAsItWas) {
    CRegistryKeyBackup uninstallEntry(HKEY_LOCAL_MACHINE, kUninstallKeyPath);
    CRegistryKeyBackup installPlace(HKEY_CURRENT_USER, kInstallPlaceKey);
    const std::wstring source = m_package.Path() + L"\\Ventaro";
    const std::wstring installPath = m_root + L"\\Install";
    CInstallRequest request;
    request.installerFolder = m_package.Path();
    request.typedInstallPath = installPath;
    request.installTime = 1734000000;
    CInstallActions actions;  // nothing stopped, no shortcuts
    std::vector<std::wstring> messages;
    actions.showMessage = [&](const std::wstring& text, const std::wstring&) { messages.push_back(text); };

    ASSERT_TRUE(MakeFolders(source));
    ASSERT_TRUE(WriteFilledFile(source + L"\\TavrinIP.exe", 256 * 1024, 'o'));
    ASSERT_TRUE(WriteFileBytes(source + L"\\readme.txt", "old"));
    request.manifest = PayloadManifestOf(source);
    ASSERT_EQ(RunInstallSequence(request, actions).status, InstallStatus::Installed);
    const std::wstring product = installPath + L"\\Ventaro";
    const std::vector<std::wstring> installedFiles = ListTree(installPath);
    const std::wstring installedEntry = RegString(HKEY_LOCAL_MACHINE, kUninstallKeyPath, L"UninstallString");

    ASSERT_TRUE(WriteFileBytes(source + L"\\readme.txt", "new"));
    ASSERT_TRUE(WriteFilledFile(source + L"\\TavrinIP.exe", 2u << 20, 'n'));
    request.manifest = PayloadManifestOf(source);
    ASSERT_TRUE(SetRegString(HKEY_CURRENT_USER, kInstallPlaceKey, kInstallPlaceValue, L"D:\\previous"));
    FillDriveUpTo(512 * 1024);
    const CInstallOutcome outcome = RunInstallSequence(request, actions);

    EXPECT_EQ(outcome.status, InstallStatus::CopyFailed);
    EXPECT_EQ(outcome.copy.error, static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_EQ(outcome.copy.failedPath, product + L"\\TavrinIP.exe");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(product + L"\\TavrinIP.exe"), std::wstring::npos);
    const std::string installed = ReadFileBytes(product + L"\\TavrinIP.exe");
    EXPECT_EQ(installed.size(), 256u * 1024);
    EXPECT_EQ(installed.find_first_not_of('o'), std::string::npos) << "the installed program was overwritten";
    EXPECT_EQ(ReadFileBytes(product + L"\\readme.txt"), "old");
    EXPECT_EQ(ListTree(installPath), installedFiles) << "the update left something behind";
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, kUninstallKeyPath, L"UninstallString"), installedEntry);
    EXPECT_EQ(RegString(HKEY_CURRENT_USER, kInstallPlaceKey, kInstallPlaceValue), L"D:\\previous");
}

// The whole install sequence against the real registry (the machine's
// uninstall key, HKCU "Software\KRVX") and the real shell folders. The ctest
// entry holds a resource lock so no other test touches these records at once;
// SetUp and TearDown put them back as they were.
#include "installer/InstallSequence.h"

#include "installer/InstallPath.h"
#include "installer/InstallTime.h"
#include "installer/Registration.h"
#include "system/ShellShortcuts.h"
#include "system/UniqueHandle.h"
#include "tests/installer/InstallTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ShortcutFiles.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

using namespace installtest;
using namespace testsupport;

struct CShortcutSpec {
    int folderId;
    const wchar_t* name;
    bool uninstaller;  // target: UnInstall.exe instead of TavrinIP.exe
};

const CShortcutSpec kShortcuts[] = {
    {16, L"TavrinIP", false},
    {23, L"TavrinIP", false},
    {23, L"卸载TavrinIP", true},
    {26, L"TavrinIP", false},
};

std::wstring ShortcutFile(const CShortcutSpec& shortcut) {
    std::wstring file;
    return ResolveShortcutFile(shortcut.folderId, shortcut.name, file) ? file : std::wstring();
}

class InstallSequenceTest : public ::testing::Test {
protected:
    InstallSequenceTest() : m_scratch(L"InstallSequence") {}

    void SetUp() override {
        m_bHadInstallPlace = ReadRegString(HKEY_CURRENT_USER, kInstallPlaceKey, kInstallPlaceValue, m_strInstallPlace);
        ASSERT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKeyPath)) << "an uninstall entry is left from elsewhere";
        m_strProgramGroup = ShellFolder(23) + L"\\TavrinIP";
        m_bHadProgramGroup = IsFolder(m_strProgramGroup);
        // Wine has no taskbar pin folder; the shortcut routine does not create
        // it, so the fixture provides it as Windows does.
        m_strPinFolder = ShellFolder(26) + L"\\Microsoft\\Internet Explorer\\Quick Launch\\User Pinned\\TaskBar";
        m_bHadPinFolder = IsFolder(m_strPinFolder);
        ASSERT_TRUE(MakeFolders(m_strPinFolder));
        RemoveShortcuts();

        m_actions = DefaultInstallActions();
        m_actions.stopProcess = [this](const std::wstring& name) { m_stopped.push_back(name); };
        m_actions.showMessage = [this](const std::wstring& text, const std::wstring& caption) {
            m_messages.emplace_back(text, caption);
        };
        m_strPackage = m_scratch.Path() + L"\\package";
        m_request.installerFolder = m_strPackage;
        m_request.installTime = 1734000000;
    }

    void TearDown() override {
        RemoveShortcuts();
        DeleteKeyTree(HKEY_LOCAL_MACHINE, kUninstallKeyPath);
        if (m_bHadInstallPlace)
            RegSetString(kInstallPlaceKey, kInstallPlaceValue, m_strInstallPlace);
        else
            ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kInstallPlaceKey, kInstallPlaceValue);
        if (!m_bHadProgramGroup) ::RemoveDirectoryW(m_strProgramGroup.c_str());
        if (!m_bHadPinFolder) {
            // Remove the pin folder and the parents the fixture made.
            std::wstring folder = m_strPinFolder;
            const std::wstring stop = ShellFolder(26) + L"\\Microsoft";
            while (folder.size() > stop.size() && ::RemoveDirectoryW(folder.c_str()))
                folder = folder.substr(0, folder.rfind(L'\\'));
        }
    }

    void RemoveShortcuts() {
        for (const CShortcutSpec& shortcut : kShortcuts) {
            const std::wstring file = ShortcutFile(shortcut);
            if (!file.empty()) ::DeleteFileW(file.c_str());
        }
    }

    CInstallOutcome Install(const std::wstring& typed) {
        m_request.typedInstallPath = typed;
        return RunInstallSequence(m_request, m_actions);
    }

    // Nothing of an install is recorded: no uninstall entry, no shortcuts, and
    // "InstallPlace" still holds `installPlace`.
    void ExpectNothingRegistered(const std::wstring& installPlace) {
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKeyPath));
        for (const CShortcutSpec& shortcut : kShortcuts) EXPECT_FALSE(Exists(ShortcutFile(shortcut))) << shortcut.name;
        std::wstring value;
        ASSERT_TRUE(ReadRegString(HKEY_CURRENT_USER, kInstallPlaceKey, kInstallPlaceValue, value));
        EXPECT_EQ(value, installPlace);
    }

    void ExpectInstalledAt(const CInstallOutcome& outcome, const std::wstring& installPath) {
        ASSERT_EQ(outcome.status, InstallStatus::Installed) << outcome.message;
        EXPECT_TRUE(outcome.productInstalled());
        const std::wstring product = installPath + L"\\Ventaro\\";
        EXPECT_EQ(outcome.installPath, installPath);
        EXPECT_EQ(outcome.productFolder, product);
        EXPECT_EQ(outcome.productProgram, product + L"TavrinIP.exe");

        std::vector<std::wstring> expectedFiles = InstalledProductFiles();
        expectedFiles.push_back(L"InstallTime.txt");
        std::sort(expectedFiles.begin(), expectedFiles.end());
        EXPECT_EQ(ListFiles(installPath + L"\\Ventaro"), expectedFiles);
        EXPECT_EQ(ReadFileBytes(product + L"InstallTime.txt"), InstallTimeText(m_request.installTime));

        std::wstring value;
        ASSERT_TRUE(ReadRegString(HKEY_LOCAL_MACHINE, kUninstallKeyPath, L"UninstallString", value));
        EXPECT_EQ(value, L"\"" + product + L"UnInstall.exe\"");
        ASSERT_TRUE(ReadRegString(HKEY_LOCAL_MACHINE, kUninstallKeyPath, L"DisplayName", value));
        EXPECT_EQ(value, L"TavrinIP");
        ASSERT_TRUE(ReadRegString(HKEY_LOCAL_MACHINE, kUninstallKeyPath, L"DisplayIcon", value));
        EXPECT_EQ(value, product + L"TavrinIP.exe");
        ASSERT_TRUE(ReadRegString(HKEY_LOCAL_MACHINE, kUninstallKeyPath, L"InstallLocation", value));
        EXPECT_EQ(value, product);
        ASSERT_TRUE(ReadRegString(HKEY_LOCAL_MACHINE, kUninstallKeyPath, L"InstallDate", value));
        EXPECT_EQ(value, LocalDate(m_request.installTime));
        DWORD size = 0;
        ASSERT_TRUE(ReadRegDword(HKEY_LOCAL_MACHINE, kUninstallKeyPath, L"EstimatedSize", size));
        EXPECT_EQ(size, static_cast<DWORD>((outcome.copy.bytes + 1023) / 1024));
        EXPECT_GT(size, 0u);

        ASSERT_TRUE(ReadRegString(HKEY_CURRENT_USER, kInstallPlaceKey, kInstallPlaceValue, value));
        EXPECT_EQ(value, installPath);

        for (const CShortcutSpec& shortcut : kShortcuts) {
            CShortcutInfo link;
            ASSERT_TRUE(ReadShortcut(ShortcutFile(shortcut), link)) << ShortcutFile(shortcut);
            EXPECT_EQ(link.target, product + (shortcut.uninstaller ? L"UnInstall.exe" : L"TavrinIP.exe")) << shortcut.name;
            EXPECT_EQ(link.workingFolder, product) << shortcut.name;
            EXPECT_EQ(link.hotkey, 0x0352) << shortcut.name;
        }
        EXPECT_EQ(m_stopped, (std::vector<std::wstring>{L"update2.exe", L"update.exe"}));
        EXPECT_TRUE(m_messages.empty());
    }

    CScratchFolder m_scratch;
    std::wstring m_strPackage;
    CInstallRequest m_request;
    CInstallActions m_actions;
    std::vector<std::wstring> m_stopped;
    std::vector<std::pair<std::wstring, std::wstring>> m_messages;

    bool m_bHadInstallPlace = false;
    std::wstring m_strInstallPlace;
    std::wstring m_strProgramGroup;
    bool m_bHadProgramGroup = false;
    std::wstring m_strPinFolder;
    bool m_bHadPinFolder = false;
};

TEST_F(InstallSequenceTest, InstallsIntoAChineseFolder) {
    MakeProductTree(m_strPackage + L"\\Ventaro", "one");
    const std::wstring installPath = m_scratch.Path() + L"\\安装测试";
    ExpectInstalledAt(Install(installPath), installPath);
}

TEST_F(InstallSequenceTest, InstallsIntoALongFolderTypedWithTrailingBackslash) {
    MakeProductTree(m_strPackage + L"\\Ventaro", "one");
    const std::wstring installPath = m_scratch.Path() + L"\\Programs of a rather long folder name";
    ASSERT_GT(installPath.size(), 40u);
    ExpectInstalledAt(Install(installPath + L"\\"), installPath);
}

TEST_F(InstallSequenceTest, InstallsTheBuiltPackage) {
    wchar_t full[MAX_PATH] = {};
    ASSERT_GT(::GetFullPathNameW((TestProgramFolder() + L"\\..\\package").c_str(), MAX_PATH, full, nullptr), 0u);
    m_request.installerFolder = full;
    ASSERT_TRUE(Exists(m_request.installerFolder + L"\\Ventaro\\TavrinIP.exe")) << "build the package first";
    const std::wstring installPath = m_scratch.Path() + L"\\Built";
    const CInstallOutcome outcome = Install(installPath);
    ASSERT_EQ(outcome.status, InstallStatus::Installed) << outcome.message;
    const std::wstring product = installPath + L"\\Ventaro\\";
    for (const wchar_t* file : {L"TavrinIP.exe", L"UnInstall.exe", L"Uninstall.bat", L"nordecka.ini",
                                L"oem_file_name.ini", L"InstallTime.txt", L"data\\lang\\zh-CN.txt"})
        EXPECT_TRUE(Exists(product + file)) << file;
    EXPECT_FALSE(Exists(product + L".hidden"));
    EXPECT_FALSE(Exists(product + L".cache"));
}

// The marker reaches the product folder even when the click could not write
// it into the package (read-only media) or left an old one there.
TEST_F(InstallSequenceTest, MarkerCarriesTheClickTimeWhateverThePackageHolds) {
    MakeProductTree(m_strPackage + L"\\Ventaro", "one");
    ASSERT_TRUE(WriteFileBytes(m_strPackage + L"\\Ventaro\\InstallTime.txt", "installtime 1\r\n"));
    const std::wstring installPath = m_scratch.Path() + L"\\Marker";
    const CInstallOutcome outcome = Install(installPath);
    ASSERT_EQ(outcome.status, InstallStatus::Installed);
    EXPECT_EQ(ReadFileBytes(installPath + L"\\Ventaro\\InstallTime.txt"), "installtime 1734000000\r\n");
}

TEST_F(InstallSequenceTest, LockedFileStopsTheInstallAndRegistersNothing) {
    MakeProductTree(m_strPackage + L"\\Ventaro", "one");
    const std::wstring installPath = m_scratch.Path() + L"\\Locked";
    ASSERT_EQ(Install(installPath).status, InstallStatus::Installed);
    // Start again from a machine without records of that install.
    RemoveShortcuts();
    DeleteKeyTree(HKEY_LOCAL_MACHINE, kUninstallKeyPath);
    ASSERT_TRUE(RegSetString(kInstallPlaceKey, kInstallPlaceValue, L"D:\\previous"));
    m_stopped.clear();

    const std::wstring locked = installPath + L"\\Ventaro\\UnInstall.exe";
    CUniqueFileHandle holder(
        ::CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder.valid());
    MakeProductTree(m_strPackage + L"\\Ventaro", "two");
    const CInstallOutcome outcome = Install(installPath);

    EXPECT_EQ(outcome.status, InstallStatus::CopyFailed);
    EXPECT_FALSE(outcome.productInstalled());
    EXPECT_EQ(outcome.copy.failedPath, locked);
    EXPECT_EQ(outcome.copy.error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].second, kInstallFailureCaption);
    EXPECT_NE(m_messages[0].first.find(locked), std::wstring::npos) << m_messages[0].first;
    EXPECT_NE(m_messages[0].first.find(outcome.copy.reason), std::wstring::npos);
    EXPECT_EQ(outcome.message, m_messages[0].first);
    ExpectNothingRegistered(L"D:\\previous");
}

TEST_F(InstallSequenceTest, MissingPackageRegistersNothing) {
    ASSERT_TRUE(RegSetString(kInstallPlaceKey, kInstallPlaceValue, L"D:\\previous"));
    const CInstallOutcome outcome = Install(m_scratch.Path() + L"\\NoPackage");
    EXPECT_EQ(outcome.status, InstallStatus::CopyFailed);
    EXPECT_EQ(outcome.copy.failedPath, m_strPackage + L"\\Ventaro");
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].first.find(m_strPackage + L"\\Ventaro"), std::wstring::npos);
    ExpectNothingRegistered(L"D:\\previous");
}

TEST_F(InstallSequenceTest, PackageWithoutTheProductRegistersNothing) {
    ASSERT_TRUE(WriteFileBytes(m_strPackage + L"\\Ventaro\\readme.txt", "no product here"));
    ASSERT_TRUE(RegSetString(kInstallPlaceKey, kInstallPlaceValue, L"D:\\previous"));
    const CInstallOutcome outcome = Install(m_scratch.Path() + L"\\NoProduct");
    EXPECT_EQ(outcome.status, InstallStatus::CopyFailed);
    EXPECT_EQ(outcome.copy.error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(m_messages.size(), 1u);
    ExpectNothingRegistered(L"D:\\previous");
}

struct CRefusedCase {
    const wchar_t* typed;
    InstallPathCheck check;
};

class RefusedFolder : public InstallSequenceTest, public ::testing::WithParamInterface<CRefusedCase> {};

// Nothing happens for a refused folder: no process stopped, nothing copied to
// "\Ventaro" of the current drive, nothing registered; the message says why.
TEST_P(RefusedFolder, DoesNothingButSayWhy) {
    MakeProductTree(m_strPackage + L"\\Ventaro", "one");
    ASSERT_TRUE(RegSetString(kInstallPlaceKey, kInstallPlaceValue, L"D:\\previous"));
    const bool hadRootProduct = Exists(L"C:\\Ventaro") || Exists(L"\\Ventaro");
    const CInstallOutcome outcome = Install(GetParam().typed);
    EXPECT_EQ(outcome.status, InstallStatus::InvalidPath);
    EXPECT_EQ(outcome.message, InstallPathMessage(GetParam().check));
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].first, InstallPathMessage(GetParam().check));
    EXPECT_EQ(m_messages[0].second, kInstallPathCaption);
    EXPECT_TRUE(m_stopped.empty());
    if (!hadRootProduct) {
        EXPECT_FALSE(Exists(L"C:\\Ventaro"));
        EXPECT_FALSE(Exists(L"\\Ventaro"));
    }
    ExpectNothingRegistered(L"D:\\previous");
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedFolder,
                         ::testing::Values(CRefusedCase{L"", InstallPathCheck::Empty},
                                           CRefusedCase{L"  ", InstallPathCheck::Empty},
                                           CRefusedCase{L"Ventaro", InstallPathCheck::Relative},
                                           CRefusedCase{L"\\", InstallPathCheck::Relative},
                                           CRefusedCase{L"C:dir", InstallPathCheck::Relative},
                                           CRefusedCase{L"C:\\a*b", InstallPathCheck::BadCharacter}));

}  // namespace

namespace {

// A stop requested while the sequence copies: the stages seen by a watcher end
// at the copy, nothing is registered or linked, and the folders the copy made
// are gone again.
TEST_F(InstallSequenceTest, AStopDuringTheCopyEndsItCancelledWithNothingLeft) {
    MakeProductTree(m_strPackage + L"\\Ventaro", "one");
    ASSERT_TRUE(RegSetString(kInstallPlaceKey, kInstallPlaceValue, L"C:\\before"));
    const std::wstring installPath = m_scratch.Path() + L"\\Stopped\\here";
    CCopyControl control;
    std::atomic<InstallStage> stage{InstallStage::NotStarted};
    control.RequestStop();
    m_request.copyControl = &control;
    m_request.stage = &stage;
    const CInstallOutcome outcome = Install(installPath);
    EXPECT_EQ(outcome.status, InstallStatus::Cancelled);
    EXPECT_FALSE(outcome.productInstalled());
    EXPECT_EQ(stage.load(), InstallStage::Copying);
    EXPECT_FALSE(Exists(m_scratch.Path() + L"\\Stopped"));
    ExpectNothingRegistered(L"C:\\before");
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(InstallSequenceTest, AWatchedInstallPassesEveryStageAndCountsEveryFile) {
    MakeProductTree(m_strPackage + L"\\Ventaro", "one");
    const std::wstring installPath = m_scratch.Path() + L"\\Watched";
    CCopyControl control;
    std::atomic<InstallStage> stage{InstallStage::NotStarted};
    m_request.copyControl = &control;
    m_request.stage = &stage;
    const CInstallOutcome outcome = Install(installPath);
    ExpectInstalledAt(outcome, installPath);
    // The sequence leaves the last stage to its caller, who makes it final.
    EXPECT_EQ(stage.load(), InstallStage::Linking);
    EXPECT_EQ(control.doneFiles.load(), control.totalFiles.load());
    EXPECT_EQ(control.totalFiles.load(), InstalledProductFiles().size());
}

}  // namespace

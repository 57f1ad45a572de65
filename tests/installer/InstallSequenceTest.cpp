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
#include "tests/support/TestProcess.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <random>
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
        m_actions.stopProcess = [this](const std::wstring& name) {
            m_stopped.push_back(name);
            return true;
        };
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

    // The package's manifest is made from the package as each test left it,
    // unless the test hands in its own (m_bOwnManifest).
    CInstallOutcome Install(const std::wstring& typed) {
        m_request.typedInstallPath = typed;
        if (!m_bOwnManifest) m_request.manifest = ManifestOfFolder(m_request.installerFolder + L"\\Ventaro");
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
            EXPECT_EQ(link.hotkey, kShortcutHotkey) << shortcut.name;
        }
        EXPECT_EQ(m_stopped, (std::vector<std::wstring>{L"TavrinIP.exe", L"update2.exe", L"update.exe"}));
        EXPECT_TRUE(m_messages.empty());
    }

    CScratchFolder m_scratch;
    std::wstring m_strPackage;
    bool m_bOwnManifest = false;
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

// A new product folder is the staged tree renamed whole; when something
// takes the name first, the rename is refused and the files go in one by
// one, into that folder, as into any existing one.
TEST_F(InstallSequenceTest, AFolderThatTakesTheProductsNameFirstGetsTheFilesOneByOne) {
    MakeProductTree(m_strPackage + L"\\Ventaro", "one");
    const std::wstring installPath = m_scratch.Path() + L"\\Taken";
    std::vector<std::wstring> passed;
    m_request.checkpoint = [&](const wchar_t* where) {
        passed.emplace_back(where);
        if (passed.back() == L"move the staged folder in")
            ASSERT_TRUE(::CreateDirectoryW((installPath + L"\\Ventaro").c_str(), nullptr));
    };
    ExpectInstalledAt(Install(installPath), installPath);
    EXPECT_NE(std::find(passed.begin(), passed.end(), L"move in"), passed.end()) << "no file was placed on its own";
    EXPECT_TRUE(ReadMachineState(installPath).leftovers.empty());
}

// The same refused rename, then a file that appears at a name the package
// places: the install stops, and its rollback takes back only its own.
// The folder and the file are someone else's and stay.
TEST_F(InstallSequenceTest, AFailureAfterARefusedFolderRenameUndoesOnlyItsOwn) {
    MakeProductTree(m_strPackage + L"\\Ventaro", "one");
    ASSERT_TRUE(RegSetString(kInstallPlaceKey, kInstallPlaceValue, L"D:\\previous"));
    const std::wstring installPath = m_scratch.Path() + L"\\Raced";
    const std::wstring product = installPath + L"\\Ventaro\\";
    std::vector<std::wstring> planted;
    m_request.checkpoint = [&](const wchar_t* where) {
        const std::wstring name(where);
        if (name == L"move the staged folder in") {
            ASSERT_TRUE(::CreateDirectoryW(product.c_str(), nullptr));
        } else if (name == L"move in" && planted.empty()) {
            // Every top-level name the package places: whichever file comes
            // first finds its name taken.
            for (const std::wstring& file : InstalledProductFiles()) {
                if (file.find(L'\\') != std::wstring::npos) continue;
                ASSERT_TRUE(WriteFileBytes(product + file, "someone else's"));
                planted.push_back(file);
            }
        }
    };
    const CInstallOutcome outcome = Install(installPath);
    EXPECT_EQ(outcome.status, InstallStatus::CopyFailed);
    EXPECT_TRUE(outcome.rolledBack);
    EXPECT_EQ(outcome.copy.error, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    std::sort(planted.begin(), planted.end());
    ASSERT_FALSE(planted.empty());
    EXPECT_EQ(ListFiles(installPath + L"\\Ventaro"), planted);
    for (const std::wstring& file : planted) EXPECT_EQ(ReadFileBytes(product + file), "someone else's") << file;
    EXPECT_TRUE(ReadMachineState(installPath).leftovers.empty());
    ExpectNothingRegistered(L"D:\\previous");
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

// Running programs that cannot be listed are told through the sequence's
// notices, two boxes for each program looked for, and the install goes on.
TEST_F(InstallSequenceTest, ProgramsThatCannotBeListedAreToldAndTheInstallGoesOn) {
    MakeProductTree(m_strPackage + L"\\Ventaro", "one");
    m_actions.stopProcess = [this](const std::wstring& name) {
        m_stopped.push_back(name);
        return false;
    };
    const std::wstring installPath = m_scratch.Path() + L"\\Unlisted";
    const CInstallOutcome outcome = Install(installPath);
    ASSERT_EQ(outcome.status, InstallStatus::Installed) << outcome.message;
    EXPECT_EQ(m_stopped, (std::vector<std::wstring>{L"TavrinIP.exe", L"update2.exe", L"update.exe"}));
    const std::pair<std::wstring, std::wstring> snapshotBox{L"CreateToolhelp32Snapshot Error!", L"提示框"};
    const std::pair<std::wstring, std::wstring> listBox{L"Print Processes Error!", L"提示框"};
    EXPECT_EQ(m_messages, (std::vector<std::pair<std::wstring, std::wstring>>{
                              snapshotBox, listBox, snapshotBox, listBox, snapshotBox, listBox}));
    EXPECT_TRUE(Exists(installPath + L"\\Ventaro\\TavrinIP.exe"));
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
    EXPECT_EQ(stage.load(), InstallStage::Committed);
    EXPECT_EQ(control.doneFiles.load(), control.totalFiles.load());
    EXPECT_EQ(control.totalFiles.load(), InstalledProductFiles().size());
}

}  // namespace

namespace {

// An installed older product to update: other contents, one file the new
// package no longer has, and an OEM file the user changed.
class InstallUpdateTest : public InstallSequenceTest {
protected:
    void SetUp() override {
        InstallSequenceTest::SetUp();
        m_strInstallPath = m_scratch.Path() + L"\\更新";
        MakeProductTree(m_strPackage + L"\\Ventaro", "old");
        ASSERT_TRUE(WriteFileBytes(m_strPackage + L"\\Ventaro\\data\\old-only.dat", "only in the old product"));
        ASSERT_EQ(Install(m_strInstallPath).status, InstallStatus::Installed);
        ASSERT_TRUE(WriteFileBytes(m_strInstallPath + L"\\Ventaro\\nordecka.ini", "[oem]\r\nname=the user's\r\n"));
        m_before = ReadMachineState(m_strInstallPath);
        RemoveTree(m_strPackage);
        MakeProductTree(m_strPackage + L"\\Ventaro", "new");
        m_stopped.clear();
        m_messages.clear();
    }

    void ExpectTheOldProduct() {
        const CMachineState now = ReadMachineState(m_strInstallPath);
        EXPECT_TRUE(now == m_before) << now.DifferencesFrom(m_before);
    }

    std::wstring m_strInstallPath;
    CMachineState m_before;
};

TEST_F(InstallUpdateTest, AnUpdateReplacesTheFilesAndKeepsWhatThePackageLacks) {
    const CInstallOutcome outcome = Install(m_strInstallPath);
    ASSERT_EQ(outcome.status, InstallStatus::Installed) << outcome.message;
    const std::wstring product = m_strInstallPath + L"\\Ventaro\\";
    EXPECT_EQ(ReadFileBytes(product + L"TavrinIP.exe"), "product program new");
    EXPECT_EQ(ReadFileBytes(product + L"data\\old-only.dat"), "only in the old product");
    EXPECT_EQ(ReadFileBytes(product + L"nordecka.ini"), "[oem]\r\nname=the user's\r\n");
    EXPECT_TRUE(ReadMachineState(m_strInstallPath).leftovers.empty());
}

// A file held open by another program cannot be moved aside: the install
// ends, and every file it had already replaced comes back byte for byte.
TEST_F(InstallUpdateTest, ALockedFileBringsTheOldProductBack) {
    const std::wstring locked = m_strInstallPath + L"\\Ventaro\\data\\lang\\zh-CN.txt";
    CUniqueFileHandle holder(
        ::CreateFileW(locked.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder.valid());
    const CInstallOutcome outcome = Install(m_strInstallPath);
    holder.reset();
    EXPECT_EQ(outcome.status, InstallStatus::CopyFailed);
    EXPECT_TRUE(outcome.rolledBack);
    EXPECT_EQ(outcome.copy.failedPath, locked);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].first.find(locked), std::wstring::npos) << m_messages[0].first;
    ExpectTheOldProduct();
}

// A stop asked for at any step before the commit (here while the virtual
// adapter is looked for, after the files, the uninstall entry and before the
// shortcuts) undoes everything: the files, the entry and the shortcuts.
TEST_F(InstallUpdateTest, AStopAfterTheCopyUndoesEverything) {
    CCopyControl control;
    std::atomic<InstallStage> stage{InstallStage::NotStarted};
    m_request.copyControl = &control;
    m_request.stage = &stage;
    InstallStage stageWhenAsked = InstallStage::NotStarted;
    m_actions.hasVirtualAdapter = [&] {
        stageWhenAsked = stage.load();
        control.RequestStop();
        return false;
    };
    const CInstallOutcome outcome = Install(m_strInstallPath);
    EXPECT_EQ(stageWhenAsked, InstallStage::Registering);
    EXPECT_EQ(outcome.status, InstallStatus::Cancelled);
    EXPECT_TRUE(outcome.rolledBack);
    EXPECT_TRUE(m_messages.empty());
    ExpectTheOldProduct();
}

// Damaged packages, each against the installed older product: refused with
// a message that names the file, and nothing on the machine changes - not
// even the running product is stopped.
struct CPackageFault {
    const char* name;
    std::function<void(const std::wstring& ventaro)> damage;
    InstallStatus status;
    const wchar_t* named;  // the file the message names (null: no file)
};

class PackageFaultTest : public InstallUpdateTest, public ::testing::WithParamInterface<CPackageFault> {};

TEST_P(PackageFaultTest, IsRefusedAndChangesNothing) {
    const std::wstring ventaro = m_strPackage + L"\\Ventaro";
    // The manifest is the one of the package as built; the damage comes after.
    m_request.manifest = ManifestOfFolder(ventaro);
    m_bOwnManifest = true;
    GetParam().damage(ventaro);
    if (std::string(GetParam().name) == "no manifest") m_request.manifest.reset();
    const CInstallOutcome outcome = Install(m_strInstallPath);
    EXPECT_EQ(outcome.status, GetParam().status) << outcome.message;
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].second, kDamagedPackageCaption);
    if (GetParam().named != nullptr)
        EXPECT_NE(m_messages[0].first.find(GetParam().named), std::wstring::npos) << m_messages[0].first;
    EXPECT_TRUE(m_stopped.empty()) << "a damaged package stopped the product";
    ExpectTheOldProduct();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PackageFaultTest,
    ::testing::Values(
        CPackageFault{"missing program", [](const std::wstring& v) { ::DeleteFileW((v + L"\\TavrinIP.exe").c_str()); },
                      InstallStatus::DamagedPackage, L"TavrinIP.exe"},
        CPackageFault{"truncated uninstaller",
                      [](const std::wstring& v) { WriteFileBytes(v + L"\\UnInstall.exe", "uninst"); },
                      InstallStatus::DamagedPackage, L"UnInstall.exe"},
        CPackageFault{"one flipped byte",
                      [](const std::wstring& v) {
                          std::string bytes = ReadFileBytes(v + L"\\data\\lang\\zh-CN.txt");
                          bytes[2] ^= 0x01;
                          WriteFileBytes(v + L"\\data\\lang\\zh-CN.txt", bytes);
                      },
                      InstallStatus::DamagedPackage, L"zh-CN.txt"},
        CPackageFault{"longer file",
                      [](const std::wstring& v) { WriteFileBytes(v + L"\\Uninstall.bat", "@echo off\r\nrem new\r\nx"); },
                      InstallStatus::DamagedPackage, L"Uninstall.bat"},
        CPackageFault{"no manifest", [](const std::wstring&) {}, InstallStatus::DamagedPackage, nullptr}),
    [](const ::testing::TestParamInfo<CPackageFault>& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// What a distributor may change, and what the build did not list: an OEM
// file changed after the build is installed as it is; a file the manifest
// does not know is not installed at all.
TEST_F(InstallUpdateTest, AChangedOemFileIsAcceptedAndAnUnlistedFileIsNotInstalled) {
    const std::wstring ventaro = m_strPackage + L"\\Ventaro";
    m_request.manifest = ManifestOfFolder(ventaro);
    m_bOwnManifest = true;
    ASSERT_TRUE(WriteFileBytes(ventaro + L"\\oem_file_name.ini", "[file]\r\nname=distributor\r\n"));
    ASSERT_TRUE(WriteFileBytes(ventaro + L"\\data\\planted.dll", "not from the build"));
    // The installed OEM file that the user changed stays; the other one was
    // the old install's and is the customer's too.
    const CInstallOutcome outcome = Install(m_strInstallPath);
    ASSERT_EQ(outcome.status, InstallStatus::Installed) << outcome.message;
    EXPECT_EQ(outcome.extraFiles, std::vector<std::wstring>{L"data\\planted.dll"});
    EXPECT_FALSE(Exists(m_strInstallPath + L"\\Ventaro\\data\\planted.dll"));
    EXPECT_EQ(ReadFileBytes(m_strInstallPath + L"\\Ventaro\\TavrinIP.exe"), "product program new");
}

}  // namespace

namespace {

// Installs `package` into `installPath` in a process of its own that dies at
// journal checkpoint `crashAt` (0: runs to its end); the names of the
// checkpoints it passed, kept in `scratch`.
std::vector<std::string> RunCrashingInstall(const std::wstring& package, const std::wstring& installPath,
                                            long crashAt, const std::wstring& scratch, DWORD& exitCode) {
    const std::wstring names = scratch + L"\\checkpoints.txt";
    CUniqueHandle process = StartProgram(HelperPath(L"CrashingInstall.exe"),
                                         L"\"" + package + L"\" \"" + installPath + L"\" " +
                                             std::to_wstring(crashAt) + L" \"" + names + L"\"");
    EXPECT_TRUE(process.valid());
    exitCode = 0;
    if (!process) return {};
    EXPECT_EQ(::WaitForSingleObject(process.get(), 60000), WAIT_OBJECT_0);
    ::GetExitCodeProcess(process.get(), &exitCode);
    return SplitLines(ReadFileBytes(names));
}

// A run that dies at its checkpoint (exit code 9), then the recovery the
// next start runs: the state it leaves.
CMachineState CrashThenRecover(const std::function<void(DWORD&)>& runToCrash, const std::wstring& installPath) {
    DWORD exitCode = 0;
    runToCrash(exitCode);
    EXPECT_EQ(exitCode, 9u) << "the run did not reach its checkpoint";
    EXPECT_NE(RecoverInterruptedSetup(), SetupRecovery::Incomplete);
    return ReadMachineState(installPath);
}

// The update run in a process of its own that dies at one journal
// checkpoint; then the recovery that each program's next start runs. After
// every crash the machine holds either the old product byte for byte, with
// its uninstall entry, "InstallPlace" and shortcuts, or - for a crash after
// the commit - the complete new product; never a mix, never a leftover.
class InstallCrashTest : public InstallUpdateTest {
protected:
    // Runs the update until checkpoint `crashAt` (0: to its end). The
    // checkpoints it passed, by name.
    std::vector<std::string> RunUpdate(long crashAt, DWORD& exitCode) {
        return RunCrashingInstall(m_strPackage, m_strInstallPath, crashAt, m_scratch.Path(), exitCode);
    }

    // The old product again, installed from the old package, and the
    // user's change of its OEM file: the state the next crash starts from.
    CMachineState ReinstallTheOldProduct() {
        const std::wstring newPackage = m_strPackage;
        m_strPackage = m_scratch.Path() + L"\\oldpackage";
        MakeProductTree(m_strPackage + L"\\Ventaro", "old");
        WriteFileBytes(m_strPackage + L"\\Ventaro\\data\\old-only.dat", "only in the old product");
        DWORD exitCode = 0;
        RunUpdate(0, exitCode);
        EXPECT_EQ(exitCode, 0u) << "the old product could not be installed again";
        m_strPackage = newPackage;
        return ReadMachineState(m_strInstallPath);
    }
};

bool SameExceptShortcutBytes(CMachineState actual, CMachineState expected) {
    // A shortcut made anew records its target's times: only its presence
    // compares between two installs.
    for (auto& [file, bytes] : actual.shortcuts) bytes = bytes == "<absent>" ? bytes : "present";
    for (auto& [file, bytes] : expected.shortcuts) bytes = bytes == "<absent>" ? bytes : "present";
    return actual == expected;
}

TEST_F(InstallCrashTest, ACrashAtAnyPointIsUndoneOrCompletedByTheNextStart) {
    // The whole update once: its checkpoints, and the state it ends in.
    DWORD exitCode = 1;
    const std::vector<std::string> checkpoints = RunUpdate(0, exitCode);
    ASSERT_EQ(exitCode, 0u);
    const CMachineState updated = ReadMachineState(m_strInstallPath);
    ASSERT_TRUE(updated.leftovers.empty()) << updated.DifferencesFrom(updated);
    ASSERT_EQ(updated.productFiles.at(L"TavrinIP.exe"), "product program new");
    ASSERT_GE(checkpoints.size(), 25u);
    const auto finish = std::find(checkpoints.begin(), checkpoints.end(), "finish");
    ASSERT_NE(finish, checkpoints.end());
    const long firstCompleted = static_cast<long>(finish - checkpoints.begin()) + 1;

    // Every checkpoint of a small package; for a larger one, the fixed
    // points of each phase and a seeded random spread.
    std::vector<long> points;
    const long count = static_cast<long>(checkpoints.size());
    if (count <= 80) {
        for (long point = 1; point <= count; ++point) points.push_back(point);
    } else {
        for (long point = 1; point <= count; ++point)
            if (point == 1 || point == count || checkpoints[point - 1] != checkpoints[point - 2])
                points.push_back(point);
        std::mt19937 random(20261213);
        std::uniform_int_distribution<long> anywhere(1, count);
        for (int i = 0; i < 25; ++i) points.push_back(anywhere(random));
    }

    CMachineState before = ReinstallTheOldProduct();
    ASSERT_TRUE(SameExceptShortcutBytes(before, m_before)) << before.DifferencesFrom(m_before);
    for (long point : points) {
        SCOPED_TRACE("crash at checkpoint " + std::to_string(point) + " (" + checkpoints[point - 1] + ")");
        const CMachineState after = CrashThenRecover(
            [&](DWORD& exitCode) { RunUpdate(point, exitCode); }, m_strInstallPath);
        if (point < firstCompleted) {
            EXPECT_TRUE(after == before) << after.DifferencesFrom(before);
        } else {
            EXPECT_TRUE(SameExceptShortcutBytes(after, updated)) << after.DifferencesFrom(updated);
            before = ReinstallTheOldProduct();
        }
        if (::testing::Test::HasFailure()) break;
    }
}

// A first install dies at each checkpoint in turn: the next start leaves no
// trace of it (not even the folders it made for the product), or, after its
// commit, the whole product.
TEST_F(InstallSequenceTest, AFirstInstallCrashedAtAnyPointLeavesNothingOrTheWholeProduct) {
    const std::wstring madeFolder = m_scratch.Path() + L"\\首次";
    const std::wstring installPath = madeFolder + L"\\TavrinIP";
    MakeProductTree(m_strPackage + L"\\Ventaro", "first");
    const auto run = [&](long crashAt, DWORD& exitCode) {
        return RunCrashingInstall(m_strPackage, installPath, crashAt, m_scratch.Path(), exitCode);
    };
    const CMachineState before = ReadMachineState(installPath);
    // Back to a machine without the product, as an uninstall leaves it; the
    // program group too: a run that has to make it passes one checkpoint
    // more, and every run must count the same ones.
    const auto uninstall = [&] {
        RemoveShortcuts();
        if (!m_bHadProgramGroup) ::RemoveDirectoryW(m_strProgramGroup.c_str());
        DeleteKeyTree(HKEY_LOCAL_MACHINE, kUninstallKeyPath);
        RemoveTree(madeFolder);
        if (before.installPlace == L"<absent>")
            ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kInstallPlaceKey, kInstallPlaceValue);
        else
            RegSetString(kInstallPlaceKey, kInstallPlaceValue, before.installPlace);
    };
    ASSERT_TRUE(before.productFiles.empty());
    DWORD exitCode = 1;
    const std::vector<std::string> checkpoints = run(0, exitCode);
    ASSERT_EQ(exitCode, 0u);
    const CMachineState installed = ReadMachineState(installPath);
    ASSERT_TRUE(installed.leftovers.empty());
    ASSERT_EQ(installed.productFiles.at(L"TavrinIP.exe"), "product program first");
    const auto moved = std::find(checkpoints.begin(), checkpoints.end(), "move the staged folder in");
    ASSERT_NE(moved, checkpoints.end()) << "the new product folder was not placed whole";
    EXPECT_EQ(std::find(checkpoints.begin(), checkpoints.end(), "move in"), checkpoints.end());
    const auto finish = std::find(checkpoints.begin(), checkpoints.end(), "finish");
    ASSERT_NE(finish, checkpoints.end());
    const long firstCompleted = static_cast<long>(finish - checkpoints.begin()) + 1;

    uninstall();
    for (long point = 1; point <= static_cast<long>(checkpoints.size()); ++point) {
        SCOPED_TRACE("crash at checkpoint " + std::to_string(point) + " (" + checkpoints[point - 1] + ")");
        const CMachineState after = CrashThenRecover([&](DWORD& exitCode) { run(point, exitCode); }, installPath);
        if (point < firstCompleted) {
            EXPECT_TRUE(SameExceptShortcutBytes(after, before)) << after.DifferencesFrom(before);
            EXPECT_FALSE(Exists(madeFolder)) << "a folder made for the product stayed";
        } else {
            EXPECT_TRUE(SameExceptShortcutBytes(after, installed)) << after.DifferencesFrom(installed);
        }
        uninstall();
        if (::testing::Test::HasFailure()) break;
    }
}

}  // namespace

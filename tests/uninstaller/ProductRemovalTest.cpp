// The removal: the product's processes, its clean-up script, its folder, its
// shortcuts and its registry records, and nothing that is not the product's.
// Uses the prefix's real uninstall entry, "InstallPlace" and shell folders,
// saved and put back around every test.
#include "uninstaller/ProductRemoval.h"

#include "system/ShellShortcuts.h"
#include "tests/support/HostLinks.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestProcess.h"
#include "tests/support/TestRegistry.h"

#include <gtest/gtest.h>
#include <shlobj.h>

using namespace testsupport;

namespace {

// Returns the path that ResolveShortcutFile writes into `file` for a shortcut named `name` in the
// shell folder `folderId`. Its result flag is not looked at, because callers only test, save or
// delete that path.
std::wstring ShortcutFile(int folderId, const wchar_t* name) {
    std::wstring file;
    ResolveShortcutFile(folderId, name, file);
    return file;
}

// Saves a file (a shortcut another test or install left) and puts it back.
class CFileBackup {
public:
    // Whether the file exists is noted once, at construction. Its bytes are read only in that
    // case, so the destructor knows whether to write the file back or leave the path empty.
    explicit CFileBackup(std::wstring path) : m_strPath(std::move(path)), m_bExisted(Exists(m_strPath)) {
        if (m_bExisted) m_strBytes = ReadFileBytes(m_strPath);
    }
    // First deletes whatever the test left at the path, then writes the saved bytes back. A
    // shortcut that was absent before the test is therefore absent again afterwards, even if the
    // test made one.
    ~CFileBackup() {
        ::DeleteFileW(m_strPath.c_str());
        if (m_bExisted) WriteFileBytes(m_strPath, m_strBytes);
    }

private:
    std::wstring m_strPath;
    bool m_bExisted;
    // Raw contents read at construction; empty and never written back when m_bExisted is false.
    std::string m_strBytes;
};

// Members are destroyed in reverse order of declaration. The file backups go first, then the two
// registry backups restore the machine's own uninstall entry and install-place key, and the
// scratch folder is removed last.
class ProductRemovalTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The program group the installer's shortcuts needed goes again when
        // this test made it (once the shortcuts are back as they were).
        m_backups.clear();
        // The shortcut backups are cleared first so that any shortcut that was there before is
        // back in the group. RemoveDirectoryW only removes an empty folder, so a group that holds
        // anything is kept.
        if (!m_bProgramGroupExisted) ::RemoveDirectoryW(ProgramGroup().c_str());
    }

    // Takes the path of the shortcut named after the program in shell folder 23 and cuts it at the
    // last backslash. For example, "...\\Group\\X.lnk" gives "...\\Group".
    static std::wstring ProgramGroup() {
        const std::wstring file = ShortcutFile(23, L"TavrinIP");
        return file.substr(0, file.find_last_of(L'\\'));
    }

    // The group's existence is read before anything can create it. Each shortcut the removal
    // deletes is saved before the test touches it. The records are cleared only after the member
    // registry backups, built before SetUp runs, have saved them.
    void SetUp() override {
        m_bProgramGroupExisted = Exists(ProgramGroup());
        for (const CProductShortcut& shortcut : kRemovedShortcuts) {
            m_backups.push_back(std::make_unique<CFileBackup>(ShortcutFile(shortcut.nFolderId, shortcut.pszName)));
        }
        ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kUninstallKeyPath);
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kInstallPlaceKey, kInstallPlaceValue);
    }

    // A product as the installer leaves it: the tree in <scratch>\<name>\Ventaro,
    // the uninstall entry and "InstallPlace" naming it, the four shortcuts.
    std::wstring Install(const std::wstring& name) {
        // The install-place value records the chosen folder `installPath`, while the product files
        // sit one level below it in `product`.
        const std::wstring installPath = m_scratch.Path() + L"\\" + name;
        const std::wstring product = installPath + L"\\Ventaro";
        EXPECT_TRUE(WriteFileBytes(product + L"\\TavrinIP.exe", "exe"));
        EXPECT_TRUE(WriteFileBytes(product + L"\\UnInstall.exe", "uninstaller"));
        EXPECT_TRUE(WriteFileBytes(product + L"\\InstallTime.txt", "installtime 1700000000\r\n"));
        EXPECT_TRUE(WriteFileBytes(product + L"\\Install\\TavrinIP\\UnInstall.xml", "<xml/>"));
        // Marked read-only, so deleting the product folder also has to cope with a file carrying
        // that attribute.
        EXPECT_TRUE(WriteFileBytes(product + L"\\nordecka.ini", "oem", FILE_ATTRIBUTE_READONLY));
        // The uninstall string holds the uninstaller's path in quotes. RemoveUninstallEntry
        // compares it with a folder to decide whether the entry belongs to this install.
        EXPECT_TRUE(SetRegString(HKEY_LOCAL_MACHINE, kUninstallKeyPath, L"UninstallString",
                                      L"\"" + product + L"\\UnInstall.exe\""));
        EXPECT_TRUE(SetRegString(HKEY_LOCAL_MACHINE, kUninstallKeyPath, L"DisplayName", L"TavrinIP"));
        EXPECT_TRUE(SetRegString(HKEY_CURRENT_USER, kInstallPlaceKey, kInstallPlaceValue, installPath));
        CreateShortcut(16, product + L"\\TavrinIP.exe", L"TavrinIP");
        CreateShortcut(11, product + L"\\TavrinIP.exe", L"TavrinIP");
        CreateShortcut(23, product + L"\\TavrinIP.exe", L"TavrinIP");
        CreateShortcut(23, product + L"\\UnInstall.exe", L"卸载TavrinIP");
        // Each shortcut the removal deletes must exist now. Otherwise a later "gone" check would
        // pass without the removal having done anything.
        for (const CProductShortcut& shortcut : kRemovedShortcuts) {
            EXPECT_TRUE(Exists(ShortcutFile(shortcut.nFolderId, shortcut.pszName))) << shortcut.nFolderId;
        }
        return product;
    }

    CScratchFolder m_scratch{L"Removal"};
    // Constructed before SetUp deletes the key, so it holds the key as the machine had it and puts
    // it back when the fixture is destroyed.
    CRegistryKeyBackup m_uninstallEntry{HKEY_LOCAL_MACHINE, kUninstallKeyPath};
    CRegistryKeyBackup m_installPlace{HKEY_CURRENT_USER, kInstallPlaceKey};
    CComScope m_com;
    // Cleared explicitly in TearDown, before the program group is removed; see TearDown.
    std::vector<std::unique_ptr<CFileBackup>> m_backups;
    bool m_bProgramGroupExisted = false;
};

TEST_F(ProductRemovalTest, RemovesTheProductFolderShortcutsAndRecords) {
    // The install folder name mixes non-ASCII characters and a space, so the removal is exercised
    // with such a path.
    const std::wstring product = Install(L"产品 Games");
    // A second value in the same key checks that the removal deletes the install-place value and
    // not the whole key.
    ASSERT_TRUE(SetRegString(HKEY_CURRENT_USER, kInstallPlaceKey, L"Other", L"stays"));

    EXPECT_EQ(RemoveProduct(product), FolderOwnership::Product);

    // On failure, the message reports how many entries were left below the product folder.
    EXPECT_FALSE(Exists(product)) << "left: " << ListTree(product).size();
    // Only the product folder below it goes; the folder the user chose for the install is kept.
    EXPECT_TRUE(Exists(m_scratch.Path() + L"\\产品 Games")) << "the chosen install folder stays";
    for (const CProductShortcut& shortcut : kRemovedShortcuts) {
        EXPECT_FALSE(Exists(ShortcutFile(shortcut.nFolderId, shortcut.pszName))) << shortcut.nFolderId;
    }
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKeyPath));
    EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, kInstallPlaceKey, kInstallPlaceValue));
    EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, kInstallPlaceKey, L"Other")) << "only the value goes";
}

// Containers the install made go once the removal has emptied them, and
// only then: a shortcut of the user's in the program group keeps the group
// (and the shortcut), a value or a subkey besides "InstallPlace" keeps
// "Software\KRVX".
TEST_F(ProductRemovalTest, EmptiedContainersGoAndOnlyThose) {
    // Each case adds at most one thing that does not belong to the install, so each expectation
    // below maps to exactly one flag.
    const struct {
        const char* name;
        bool userShortcut;
        bool otherValue;
        bool subkey;
    } cases[] = {
        {"nothing else", false, false, false},
        {"a user's shortcut in the group", true, false, false},
        {"another value in the key", false, true, false},
        {"a subkey in the key", false, false, true},
    };
    // Every case installs into the same "Containers" folder. The deletions at the end of the loop
    // remove what the case added, so the next case starts from the same state as the first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring product = Install(L"Containers");
        const std::wstring userShortcut = ProgramGroup() + L"\\我的工具.lnk";
        if (c.userShortcut) {
            ASSERT_TRUE(SaveShellLink(L"C:\\windows\\notepad.exe", userShortcut));
        }
        if (c.otherValue) {
            ASSERT_TRUE(SetRegString(HKEY_CURRENT_USER, kInstallPlaceKey, L"Other", L"stays"));
        }
        const std::wstring subkey = std::wstring(kInstallPlaceKey) + L"\\Settings";
        if (c.subkey) {
            ASSERT_TRUE(SetRegString(HKEY_CURRENT_USER, subkey, L"Theme", L"dark"));
        }

        EXPECT_EQ(RemoveProduct(product), FolderOwnership::Product);

        // The group must outlive the removal exactly when a user's shortcut was put in it. For
        // "nothing else", the group and the shortcut are both expected gone.
        EXPECT_EQ(Exists(ProgramGroup()), c.userShortcut);
        EXPECT_EQ(Exists(userShortcut), c.userShortcut);
        // The key survives if either an extra value or a subkey was added. For "a subkey in the
        // key", the key and "Theme" stay, while "Other" and the install-place value are absent.
        EXPECT_EQ(KeyExists(HKEY_CURRENT_USER, kInstallPlaceKey), c.otherValue || c.subkey);
        EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, kInstallPlaceKey, kInstallPlaceValue));
        EXPECT_EQ(ValueExists(HKEY_CURRENT_USER, kInstallPlaceKey, L"Other"), c.otherValue);
        EXPECT_EQ(ValueExists(HKEY_CURRENT_USER, subkey, L"Theme"), c.subkey);

        ::DeleteFileW(userShortcut.c_str());
        ::RegDeleteKeyW(HKEY_CURRENT_USER, subkey.c_str());
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kInstallPlaceKey, L"Other");
    }
}

TEST_F(ProductRemovalTest, ForeignFolderLosesNothingAndNeitherDoesTheProduct) {
    const std::wstring product = Install(L"Games");
    // The folder holds files named like the uninstaller and the clean-up script, plus user files,
    // but not the product's program file.
    const std::wstring downloads = m_scratch.Path() + L"\\Downloads";
    ASSERT_TRUE(WriteFileBytes(downloads + L"\\UnInstall.exe", "a copy"));
    // If this script ever ran, it would write a marker file at the drive root; the check near the
    // end of the test looks for that file.
    ASSERT_TRUE(WriteFileBytes(downloads + L"\\Uninstall.bat", "@echo off\r\necho ran> \"" +
                                                                   std::string("C:\\foreign-bat-ran.txt") + "\"\r\n"));
    ASSERT_TRUE(WriteFileBytes(downloads + L"\\holiday.jpg", "jpg"));
    ASSERT_TRUE(WriteFileBytes(downloads + L"\\docs\\tax.pdf", "pdf"));
    // ListTree gives a sorted list of relative paths, so comparing it afterwards catches any file
    // that was deleted, added or moved.
    const std::vector<std::wstring> before = ListTree(downloads);

    EXPECT_EQ(RemoveProduct(downloads), FolderOwnership::Foreign);
    // UninstallProduct on the same folder refuses with NotProductFolder, and that refusal has a
    // text to show.
    EXPECT_EQ(UninstallProduct(downloads, 1), RemovalResult::NotProductFolder);
    EXPECT_NE(RemovalRefusalText(RemovalResult::NotProductFolder), nullptr);

    EXPECT_EQ(ListTree(downloads), before);
    // Seven entries: the five files written by Install plus the two folders of the nested
    // UnInstall.xml path.
    EXPECT_EQ(ListTree(product).size(), 7u) << "the real product is untouched";
    for (const CProductShortcut& shortcut : kRemovedShortcuts) {
        EXPECT_TRUE(Exists(ShortcutFile(shortcut.nFolderId, shortcut.pszName))) << shortcut.nFolderId;
    }
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKeyPath));
    EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, kInstallPlaceKey, kInstallPlaceValue));
    EXPECT_FALSE(Exists(L"C:\\foreign-bat-ran.txt")) << "a foreign Uninstall.bat is never run";
    ::DeleteFileW(L"C:\\foreign-bat-ran.txt");
}

TEST_F(ProductRemovalTest, ShortcutsAndRecordsOfAnotherInstallStay) {
    // This install is the one the records and shortcuts point to. The folder removed below is a
    // different one.
    const std::wstring other = Install(L"Other");  // the registered install, with its shortcuts
    const std::wstring copy = m_scratch.Path() + L"\\Copy\\Ventaro";
    // The copy holds the program and the uninstaller, so it counts as a product folder and is
    // deleted.
    ASSERT_TRUE(WriteFileBytes(copy + L"\\TavrinIP.exe", "a second product folder"));
    ASSERT_TRUE(WriteFileBytes(copy + L"\\UnInstall.exe", "u"));

    EXPECT_EQ(RemoveProduct(copy), FolderOwnership::Product);

    EXPECT_FALSE(Exists(copy));
    // The shortcuts and both records name the other install, so removing the copy must leave them
    // all in place.
    for (const CProductShortcut& shortcut : kRemovedShortcuts) {
        EXPECT_TRUE(Exists(ShortcutFile(shortcut.nFolderId, shortcut.pszName)))
            << "points into the other install: " << shortcut.nFolderId;
    }
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKeyPath));
    EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, kInstallPlaceKey, kInstallPlaceValue));
    EXPECT_EQ(ListTree(other).size(), 7u);
}

TEST_F(ProductRemovalTest, RecordsAreRemovedOnlyWhenTheyNameTheFolder) {
    const std::wstring product = m_scratch.Path() + L"\\Games\\Ventaro";
    ASSERT_TRUE(MakeFolders(product));
    // With no entry and no value present, both calls report that nothing was removed.
    EXPECT_FALSE(RemoveUninstallEntry(product)) << "no entry";
    EXPECT_FALSE(RemoveInstallPlace(product)) << "no value";

    // Records that name a different folder are not the copy's to remove. Both calls return false
    // and both records are kept.
    ASSERT_TRUE(SetRegString(HKEY_LOCAL_MACHINE, kUninstallKeyPath, L"UninstallString",
                                  L"\"D:\\Elsewhere\\Ventaro\\UnInstall.exe\""));
    ASSERT_TRUE(SetRegString(HKEY_CURRENT_USER, kInstallPlaceKey, kInstallPlaceValue, L"D:\\Elsewhere"));
    EXPECT_FALSE(RemoveUninstallEntry(product));
    EXPECT_FALSE(RemoveInstallPlace(product));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKeyPath));
    EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, kInstallPlaceKey, kInstallPlaceValue));

    ASSERT_TRUE(SetRegString(HKEY_LOCAL_MACHINE, kUninstallKeyPath, L"UninstallString",
                                  L"\"" + product + L"\\UnInstall.exe\""));
    // The value names the product folder's parent with a trailing backslash, for example
    // "<scratch>\\Games\\", and still counts as naming this product.
    ASSERT_TRUE(SetRegString(HKEY_CURRENT_USER, kInstallPlaceKey, kInstallPlaceValue,
                                  m_scratch.Path() + L"\\Games\\"));
    EXPECT_TRUE(RemoveUninstallEntry(product));
    EXPECT_TRUE(RemoveInstallPlace(product));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKeyPath));
    EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, kInstallPlaceKey, kInstallPlaceValue));
    // The install-place key is kept; only the value inside it is deleted.
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kInstallPlaceKey)) << "the key itself stays";
}

TEST_F(ProductRemovalTest, TheProductsCleanupScriptRunsByItsQuotedFullPath) {
    // The folder name holds a space, non-ASCII characters, '&' and parentheses. The command
    // interpreter treats '&' as a command separator, so the script only runs if its full path is
    // passed quoted.
    const std::wstring product = m_scratch.Path() + L"\\Ventaro 产品 & (x86)";
    const std::wstring marker = m_scratch.Path() + L"\\bat-ran.txt";
    std::string markerAnsi(marker.begin(), marker.end());  // the scratch path is ASCII
    ASSERT_TRUE(WriteFileBytes(product + L"\\TavrinIP.exe", "exe"));
    ASSERT_TRUE(WriteFileBytes(product + L"\\Uninstall.bat", "@echo off\r\necho ran> \"" + markerAnsi + "\"\r\n"));

    // The marker appearing within 30000 ms shows that StopProduct ran the product's Uninstall.bat.
    StopProduct(product);
    EXPECT_TRUE(WaitUntilPresent(marker, 30000));
    // The interpreter keeps the script open until it ends; the scratch
    // folder can only go once it has.
    ::DeleteFileW((product + L"\\Uninstall.bat").c_str());
    WaitUntilGone(product + L"\\Uninstall.bat", 10000);
}

// The script cleans up with the product's own files: the removal lets it end
// before it empties the folder (started and left alone, the interpreter finds
// its own file already deleted).
TEST_F(ProductRemovalTest, TheProductsCleanupScriptRunsToItsEndBeforeTheFolderIsEmptied) {
    const std::wstring product = m_scratch.Path() + L"\\Script\\Ventaro";
    const std::wstring copied = m_scratch.Path() + L"\\saved-settings.txt";
    const std::string copiedAnsi(copied.begin(), copied.end());  // the scratch path is ASCII
    ASSERT_TRUE(WriteFileBytes(product + L"\\TavrinIP.exe", "exe"));
    ASSERT_TRUE(WriteFileBytes(product + L"\\settings.ini", "proxy=on"));
    // It waits a moment first, as a real script may, then keeps a product file.
    ASSERT_TRUE(WriteFileBytes(product + L"\\Uninstall.bat",
                               "@echo off\r\nping 127.0.0.1 -n 2 > nul\r\ncopy \"%~dp0settings.ini\" \"" + copiedAnsi +
                                   "\" > nul\r\n"));

    // If the removal emptied the folder before the script reached its copy line, the copied file
    // below would be missing. Its contents therefore show that the removal waited for the script
    // to finish.
    EXPECT_EQ(RemoveProduct(product), FolderOwnership::Product);

    // No waiting here: the script has ended when the removal returns.
    EXPECT_EQ(ReadFileBytes(copied), "proxy=on");
    EXPECT_FALSE(Exists(product));
}

TEST(RunProductCleanupScript, AMissingScriptIsNoError) {
    CScratchFolder scratch(L"Script");
    // The folder holds no Uninstall.bat, so the call returns false.
    EXPECT_FALSE(RunProductCleanupScript(scratch.Path(), 1000));
}

TEST_F(ProductRemovalTest, UninstallLeavesTheLockedLeftoversToTheBatch) {
    const std::wstring product = Install(L"批处理 Batch");
    // Opening the file without delete sharing keeps UnInstall.exe from being deleted, as a running
    // uninstaller's own file would be.
    CUniqueFileHandle running(::CreateFileW((product + L"\\UnInstall.exe").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                            nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(running);

    // The removal still reports Removed, with the one locked file as the only thing left in the
    // folder.
    EXPECT_EQ(UninstallProduct(product, 1), RemovalResult::Removed);
    EXPECT_EQ(ListTree(product), std::vector<std::wstring>{L"UnInstall.exe"});
    running.reset();  // the uninstaller has exited

    // After the handle closes, the batch the removal left behind deletes the file within 60000 ms,
    // and then the folder.
    EXPECT_TRUE(WaitUntilGone(product + L"\\UnInstall.exe", 60000)) << "the batch deletes the leftovers";
    EXPECT_TRUE(WaitUntilGone(product, 60000)) << "the emptied product folder goes with the batch";
}

TEST_F(ProductRemovalTest, ASystemFolderIsNeverEmptiedEvenWithTheProgramInIt) {
    wchar_t desktop[MAX_PATH] = {};
    // The desktop lies outside the scratch folder, so the files made here are deleted by hand at
    // the end.
    ASSERT_TRUE(SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, desktop)));
    const std::wstring folder = desktop;
    const std::wstring program = folder + L"\\TavrinIP.exe";
    const std::wstring userFile = folder + L"\\removal-test-user-file.txt";
    ASSERT_TRUE(WriteFileBytes(program, "a copy on the desktop"));
    ASSERT_TRUE(WriteFileBytes(userFile, "mine"));
    // The uninstall entry names the desktop as the install folder, and the desktop also holds the
    // program file. Even so, the folder must not be emptied.
    ASSERT_TRUE(SetRegString(HKEY_LOCAL_MACHINE, kUninstallKeyPath, L"UninstallString",
                                  L"\"" + folder + L"\\UnInstall.exe\""));

    const RemovalResult result = UninstallProduct(folder, 1);

    // The refusal leaves the user's file, the program copy and the uninstall entry exactly as they
    // were.
    EXPECT_EQ(result, RemovalResult::ProtectedFolder);
    EXPECT_NE(RemovalRefusalText(result), nullptr);
    EXPECT_EQ(ReadFileBytes(userFile), "mine");
    EXPECT_EQ(ReadFileBytes(program), "a copy on the desktop");
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKeyPath));
    ::DeleteFileW(program.c_str());
    ::DeleteFileW(userFile.c_str());
}

TEST(RemovalRefusalText, SaysWhyNothingWasRemoved) {
    EXPECT_NE(RemovalRefusalText(RemovalResult::ProtectedFolder), nullptr);
    EXPECT_NE(RemovalRefusalText(RemovalResult::NotProductFolder), nullptr);
    // Only the two refusals have a text; the other results return null.
    EXPECT_EQ(RemovalRefusalText(RemovalResult::Removed), nullptr);
    EXPECT_EQ(RemovalRefusalText(RemovalResult::BatchNotWritten), nullptr);
}

// Two running copies of the stand-in product are both stopped.
TEST(StopProduct, StopsEveryRunningInstance) {
    CScratchFolder scratch(L"Stop");
    const std::wstring product = scratch.Path() + L"\\Ventaro";
    ASSERT_TRUE(MakeFolders(product));
    // The program copied here is a test helper built next to the test executable.
    const std::wstring standIn = TestProgramFolder() + L"\\product\\TavrinIP.exe";
    ASSERT_TRUE(::CopyFileW(standIn.c_str(), (product + L"\\TavrinIP.exe").c_str(), FALSE)) << "stand-in missing";
    // The stand-in logs its starts; keep that log in the scratch folder.
    ::SetEnvironmentVariableW(L"TAVRIN_PRODUCT_LAUNCH_LOG", (scratch.Path() + L"\\launch.log").c_str());
    CUniqueHandle first = StartProgram(product + L"\\TavrinIP.exe", L"", L"TAVRIN_PRODUCT_LIFETIME_MS", L"60000");
    CUniqueHandle second = StartProgram(product + L"\\TavrinIP.exe", L"", L"TAVRIN_PRODUCT_LIFETIME_MS", L"60000");
    ::SetEnvironmentVariableW(L"TAVRIN_PRODUCT_LAUNCH_LOG", nullptr);
    ASSERT_TRUE(first && second);
    ::WaitForInputIdle(first.get(), 10000);
    ::WaitForInputIdle(second.get(), 10000);

    // True because it stopped something. The second call returns false because nothing is left
    // running.
    EXPECT_TRUE(StopProductProcesses());
    EXPECT_EQ(::WaitForSingleObject(first.get(), 10000), WAIT_OBJECT_0);
    EXPECT_EQ(::WaitForSingleObject(second.get(), 10000), WAIT_OBJECT_0);
    // Starts non-zero, so the check passes only if GetExitCodeProcess writes 0.
    DWORD code = 99;
    ::GetExitCodeProcess(first.get(), &code);
    EXPECT_EQ(code, 0u) << "terminated with exit code 0";
    EXPECT_FALSE(StopProductProcesses()) << "nothing left to stop";
    // If either child is still running after the checks, it is terminated so that no child
    // outlives the test.
    if (::WaitForSingleObject(first.get(), 0) != WAIT_OBJECT_0) ::TerminateProcess(first.get(), 1);
    if (::WaitForSingleObject(second.get(), 0) != WAIT_OBJECT_0) ::TerminateProcess(second.get(), 1);
}

}  // namespace

namespace {

// A removal killed before any of its steps leaves the uninstall entry, which
// goes last: it still names the uninstaller, and a second removal finishes
// the job.
TEST_F(ProductRemovalTest, AKilledRemovalIsFinishedByASecondOne) {
    // The loop kills the helper removal before each of steps 1 to 7 in turn. Each pass installs
    // into its own "Killed N" folder.
    constexpr long kRemovalSteps = 7;
    for (long step = 1; step <= kRemovalSteps; ++step) {
        SCOPED_TRACE("killed before step " + std::to_string(step));
        const std::wstring product = Install(L"Killed " + std::to_wstring(step));
        CUniqueHandle removal =
            StartProgram(HelperPath(L"CrashingRemoval.exe"), L"\"" + product + L"\" " + std::to_wstring(step));
        ASSERT_TRUE(removal.valid());
        ASSERT_EQ(::WaitForSingleObject(removal.get(), 60000), WAIT_OBJECT_0);
        DWORD exitCode = 0;
        ::GetExitCodeProcess(removal.get(), &exitCode);
        // Each pass requires the helper to end with 9; any other code stops this pass.
        ASSERT_EQ(exitCode, 9u);
        // Whatever steps ran, the uninstall entry still names this install's uninstaller. That is
        // how a second removal can be started.
        EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, kUninstallKeyPath, L"UninstallString"),
                  L"\"" + product + L"\\UnInstall.exe\"");

        // The second, full removal must leave no folder, no records and no shortcuts, whatever the
        // first one got done.
        EXPECT_EQ(RemoveProduct(product), FolderOwnership::Product);
        EXPECT_FALSE(Exists(product));
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKeyPath));
        EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, kInstallPlaceKey, kInstallPlaceValue));
        for (const CProductShortcut& shortcut : kRemovedShortcuts)
            EXPECT_FALSE(Exists(ShortcutFile(shortcut.nFolderId, shortcut.pszName))) << shortcut.pszName;
    }
}

}  // namespace

// Shell shortcuts written into this prefix's real shell folders and read back
// with the shell link object. Every test removes what it created and leaves
// alone what was there before.
#include "system/ShellShortcuts.h"

#include "system/UniqueHandle.h"
#include "tests/support/HostLinks.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestProcess.h"
#include "tests/support/TestText.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <shlobj.h>
#include <wrl/client.h>

#include <set>
#include <string>

using Microsoft::WRL::ComPtr;
using testsupport::CScratchFolder;
using testsupport::Exists;

namespace {

// The three properties of a saved link the tests compare; hotkey stays 0 until ReadLink fills it.
struct CLinkContents {
    std::wstring target;
    std::wstring workingFolder;
    WORD hotkey = 0;
};

::testing::AssertionResult ReadLink(const std::wstring& file, CLinkContents& contents) {
    // Creates the shell link object in process, loads the .lnk read-only through IPersistFile,
    // then reads target, working folder and hotkey. Each failing step returns a failure naming the
    // step and its HRESULT in hex, so ASSERT_TRUE(ReadLink(...)) tells where it stopped.
    ComPtr<IShellLinkW> link;
    HRESULT hr = ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&link));
    if (FAILED(hr)) return ::testing::AssertionFailure() << "CoCreateInstance " << std::hex << hr;
    ComPtr<IPersistFile> persist;
    if (FAILED(hr = link.As(&persist))) return ::testing::AssertionFailure() << "IPersistFile " << std::hex << hr;
    if (FAILED(hr = persist->Load(file.c_str(), STGM_READ))) {
        return ::testing::AssertionFailure() << "Load " << std::hex << hr;
    }
    // The target as the item list holds it: Wine's GetPath gives the path
    // through the ANSI code page (a Chinese folder name comes back as "??").
    PIDLIST_ABSOLUTE itemList = nullptr;
    if (FAILED(hr = link->GetIDList(&itemList)) || itemList == nullptr) {
        return ::testing::AssertionFailure() << "GetIDList " << std::hex << hr;
    }
    wchar_t text[MAX_PATH] = {};
    // The item list is freed right after conversion and before the result is checked, so the early
    // return below does not leak it.
    const BOOL resolved = ::SHGetPathFromIDListW(itemList, text);
    ::CoTaskMemFree(itemList);
    if (!resolved) return ::testing::AssertionFailure() << "SHGetPathFromIDListW";
    contents.target = text;
    // Cleared so a GetWorkingDirectory that writes nothing leaves empty text instead of the target
    // path.
    text[0] = L'\0';
    if (FAILED(hr = link->GetWorkingDirectory(text, MAX_PATH))) {
        return ::testing::AssertionFailure() << "GetWorkingDirectory " << std::hex << hr;
    }
    contents.workingFolder = text;
    if (FAILED(hr = link->GetHotkey(&contents.hotkey))) {
        return ::testing::AssertionFailure() << "GetHotkey " << std::hex << hr;
    }
    return ::testing::AssertionSuccess();
}

// The current path of a shell folder by its CSIDL, or empty on failure, which the tests check
// before building paths on it.
std::wstring ShellFolder(int folderId) {
    wchar_t path[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, folderId, nullptr, SHGFP_TYPE_CURRENT, path))) return std::wstring();
    return path;
}

// Names of the entries of a folder (files and folders, without . and ..).
std::set<std::wstring> EntriesOf(const std::wstring& folder) {
    // Empty when the folder is missing or cannot be listed; the find handle closes when the
    // function returns. Tests compare two listings to see what a call added.
    std::set<std::wstring> names;
    WIN32_FIND_DATAW entry{};
    CUniqueFindHandle find(::FindFirstFileW((folder + L"\\*").c_str(), &entry));
    if (!find) return names;
    do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..") names.insert(name);
    } while (::FindNextFileW(find.get(), &entry));
    return names;
}

// The Recycle Bin's folder: Wine keeps it in the XDG trash (files\ and info\).
std::wstring TrashFolder() {
    wchar_t value[MAX_PATH] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"XDG_DATA_HOME", value, MAX_PATH);
    if (length == 0 || length >= MAX_PATH || value[0] != L'/') return std::wstring();
    std::wstring path = std::wstring(L"Z:") + value + L"/Trash";
    for (wchar_t& unit : path) {
        if (unit == L'/') unit = L'\\';
    }
    return path;
}

// Each test gets a COM apartment, a scratch folder and a target program in a folder with blanks
// and non-ASCII characters. What a test makes in the real shell folders is listed in the fixture
// and removed in TearDown; the trash listing taken in SetUp lets TearDown remove only what the
// test added.
class ShellShortcutsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_com.ok());
        m_strTrash = TrashFolder();
        if (!m_strTrash.empty()) {
            m_trashFilesBefore = EntriesOf(m_strTrash + L"\\files");
            m_trashInfoBefore = EntriesOf(m_strTrash + L"\\info");
        }
        // A target with blanks and Chinese characters in its folder.
        m_strTargetFolder = m_folder / L"Tavrin \x5b89\x88c5";
        // The folder must be new: CreateDirectoryW fails if it already exists.
        ASSERT_TRUE(::CreateDirectoryW(m_strTargetFolder.c_str(), nullptr));
        m_strTarget = m_strTargetFolder + L"\\TavrinIP.exe";
        ASSERT_TRUE(testsupport::WriteFileBytes(m_strTarget, "MZ"));
    }
    void TearDown() override {
        // Files go first, since RemoveDirectoryW fails on a folder that still holds them.
        for (const std::wstring& file : m_createdFiles) ::DeleteFileW(file.c_str());
        // Folders in reverse order of creation, deepest first.
        for (auto it = m_createdFolders.rbegin(); it != m_createdFolders.rend(); ++it) {
            ::RemoveDirectoryW(it->c_str());
        }
        // What the tests moved to the Recycle Bin goes for good.
        if (!m_strTrash.empty()) {
            for (const std::wstring& name : NewTrashEntries(L"files", m_trashFilesBefore)) {
                testsupport::RemoveTree(m_strTrash + L"\\files\\" + name);
            }
            for (const std::wstring& name : NewTrashEntries(L"info", m_trashInfoBefore)) {
                testsupport::RemoveTree(m_strTrash + L"\\info\\" + name);
            }
        }
    }

    // Entries of the trash's files or info folder that were not there at SetUp.
    std::set<std::wstring> NewTrashEntries(const wchar_t* part, const std::set<std::wstring>& before) const {
        std::set<std::wstring> added;
        for (const std::wstring& name : EntriesOf(m_strTrash + L"\\" + part)) {
            if (!before.count(name)) added.insert(name);
        }
        return added;
    }

    // Remembers a file to delete at the end; it must not exist yet.
    std::wstring Expect(const std::wstring& file) {
        // The path is kept for deletion in TearDown even if the shortcut never gets made; deleting
        // a missing file there just fails quietly.
        EXPECT_FALSE(Exists(file)) << "left over: " << testsupport::Narrow(file);
        m_createdFiles.push_back(file);
        return file;
    }

    // Creates the folder chain below `base`, remembering each level it made.
    void MakeFolders(const std::wstring& base, const std::wstring& relative) {
        std::wstring path = base;
        std::size_t start = 0;
        // The test is <= so the part after the last backslash is handled; start then becomes
        // size()+1 and the loop ends.
        while (start <= relative.size()) {
            std::size_t end = relative.find(L'\\', start);
            if (end == std::wstring::npos) end = relative.size();
            path += L"\\" + relative.substr(start, end - start);
            if (!Exists(path)) {
                ASSERT_TRUE(::CreateDirectoryW(path.c_str(), nullptr)) << testsupport::Narrow(path);
                m_createdFolders.push_back(path);
            }
            start = end + 1;
        }
    }

    // Every shortcut the product saves is expected to carry the same hotkey constant.
    void ExpectLink(const std::wstring& file, const std::wstring& target, const std::wstring& workingFolder) {
        CLinkContents contents;
        ASSERT_TRUE(ReadLink(file, contents));
        EXPECT_EQ(contents.target, target);
        EXPECT_EQ(contents.workingFolder, workingFolder);
        EXPECT_EQ(contents.hotkey, kShortcutHotkey);
    }

    // Declared first so COM is set up before the scratch folder and torn down after everything
    // else.
    CComScope m_com{COINIT_APARTMENTTHREADED};
    CScratchFolder m_folder{L"tavrin shortcut"};
    std::wstring m_strTargetFolder;
    std::wstring m_strTarget;
    std::vector<std::wstring> m_createdFiles;
    std::vector<std::wstring> m_createdFolders;
    std::wstring m_strTrash;
    std::set<std::wstring> m_trashFilesBefore;
    std::set<std::wstring> m_trashInfoBefore;
};

}  // namespace

// The ids pair with folders as the expectations show: 16 the desktop, 11 the user's Start menu, 23
// the common programs folder plus a TavrinIP group, 26 the roaming AppData plus the taskbar pin
// path. The group is named TavrinIP whatever the shortcut is called.
TEST_F(ShellShortcutsTest, ResolvesEachFolderKind) {
    const std::wstring desktop = ShellFolder(CSIDL_DESKTOPDIRECTORY);
    const std::wstring startMenu = ShellFolder(CSIDL_STARTMENU);
    const std::wstring programs = ShellFolder(CSIDL_COMMON_PROGRAMS);
    const std::wstring appData = ShellFolder(CSIDL_APPDATA);
    ASSERT_FALSE(desktop.empty() || startMenu.empty() || programs.empty() || appData.empty());
    std::wstring file;
    ASSERT_TRUE(ResolveShortcutFile(16, L"TavrinIP", file));
    EXPECT_EQ(file, desktop + L"\\TavrinIP.lnk");
    ASSERT_TRUE(ResolveShortcutFile(11, L"TavrinIP", file));
    EXPECT_EQ(file, startMenu + L"\\TavrinIP.lnk");
    ASSERT_TRUE(ResolveShortcutFile(23, L"\x5378\x8f7dTavrinIP", file));
    EXPECT_EQ(file, programs + L"\\TavrinIP\\\x5378\x8f7dTavrinIP.lnk");
    ASSERT_TRUE(ResolveShortcutFile(26, L"TavrinIP", file));
    EXPECT_EQ(file, appData + L"\\Microsoft\\Internet Explorer\\Quick Launch\\User Pinned\\TaskBar\\TavrinIP.lnk");
}

TEST_F(ShellShortcutsTest, UnknownShellFolderResolvesToNothing) {
    std::wstring file = L"unchanged";
    // An id the resolver does not know gives false and leaves the output as it was.
    EXPECT_FALSE(ResolveShortcutFile(0x7ff0, L"TavrinIP", file));
    EXPECT_EQ(file, L"unchanged");
    // Nothing is written at the drive's root instead.
    EXPECT_EQ(CreateShortcut(0x7ff0, m_strTarget, L"TavrinIP sys-test"), 1);
    EXPECT_FALSE(Exists(L"\\TavrinIP sys-test.lnk"));
    EXPECT_EQ(DeleteShortcut(0x7ff0, L"TavrinIP sys-test"), 1);
}

TEST_F(ShellShortcutsTest, DesktopShortcutReadsBack) {
    const std::wstring file = Expect(ShellFolder(CSIDL_DESKTOPDIRECTORY) + L"\\TavrinIP sys-test.lnk");
    EXPECT_EQ(CreateShortcut(16, m_strTarget, L"TavrinIP sys-test"), 1);
    ASSERT_TRUE(Exists(file));
    // The working folder is the target's folder with its trailing backslash.
    ExpectLink(file, m_strTarget, m_strTargetFolder + L"\\");
}

TEST_F(ShellShortcutsTest, StartMenuShortcutReadsBack) {
    const std::wstring file = Expect(ShellFolder(CSIDL_STARTMENU) + L"\\TavrinIP sys-test.lnk");
    EXPECT_EQ(CreateShortcut(11, m_strTarget, L"TavrinIP sys-test"), 1);
    ASSERT_TRUE(Exists(file));
    ExpectLink(file, m_strTarget, m_strTargetFolder + L"\\");
}

TEST_F(ShellShortcutsTest, ProgramGroupIsCreatedWhenMissing) {
    const std::wstring group = ShellFolder(CSIDL_COMMON_PROGRAMS) + L"\\TavrinIP";
    // Skipped when the group exists, because TearDown would remove a group this test did not make.
    if (Exists(group)) GTEST_SKIP() << "the program group exists already on this system";
    // The group is registered before CreateShortcut makes it; listed last, it is removed after the
    // shortcut files inside it.
    m_createdFolders.push_back(group);
    const std::wstring uninstaller = m_strTargetFolder + L"\\UnInstall.exe";
    ASSERT_TRUE(testsupport::WriteFileBytes(uninstaller, "MZ"));
    const std::wstring file = Expect(group + L"\\\x5378\x8f7dTavrinIP.lnk");  // 卸载TavrinIP
    EXPECT_EQ(CreateShortcut(23, uninstaller, L"\x5378\x8f7dTavrinIP"), 1);
    const DWORD attributes = ::GetFileAttributesW(group.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
    ASSERT_TRUE(Exists(file));
    ExpectLink(file, uninstaller, m_strTargetFolder + L"\\");

    // A second shortcut goes into the same group; deleting both leaves it.
    const std::wstring second = Expect(group + L"\\TavrinIP.lnk");
    EXPECT_EQ(CreateShortcut(23, m_strTarget, L"TavrinIP"), 1);
    ASSERT_TRUE(Exists(second));
    EXPECT_EQ(DeleteShortcut(23, L"TavrinIP"), 1);
    EXPECT_EQ(DeleteShortcut(23, L"\x5378\x8f7dTavrinIP"), 1);
    EXPECT_FALSE(Exists(second));
    EXPECT_FALSE(Exists(file));
    // Deleting the group's last shortcut must leave the group folder in place.
    EXPECT_TRUE(Exists(group));
}

TEST_F(ShellShortcutsTest, TaskbarPinShortcutReadsBackWhenTheFolderExists) {
    const std::wstring appData = ShellFolder(CSIDL_APPDATA);
    // The pin folder is made here only if missing; CreateShortcut itself does not make it, as the
    // next test shows.
    MakeFolders(appData, kTaskbarPinSubpath);
    const std::wstring file = Expect(appData + L"\\" + kTaskbarPinSubpath + L"\\TavrinIP sys-test.lnk");
    EXPECT_EQ(CreateShortcut(26, m_strTarget, L"TavrinIP sys-test"), 1);
    ASSERT_TRUE(Exists(file));
    ExpectLink(file, m_strTarget, m_strTargetFolder + L"\\");
}

TEST_F(ShellShortcutsTest, TaskbarPinFolderIsNotCreated) {
    const std::wstring pinFolder = ShellFolder(CSIDL_APPDATA) + L"\\" + kTaskbarPinSubpath;
    if (Exists(pinFolder)) GTEST_SKIP() << "the taskbar pin folder exists on this system";
    // CreateShortcut returns 1 even though no folder and no shortcut are made.
    EXPECT_EQ(CreateShortcut(26, m_strTarget, L"TavrinIP sys-test"), 1);
    EXPECT_FALSE(Exists(pinFolder));
}

TEST_F(ShellShortcutsTest, TargetWithoutBackslashGetsNoWorkingFolder) {
    const std::wstring file = m_folder / L"bare.lnk";
    // A target with no backslash gets an empty working folder but still the hotkey.
    ASSERT_TRUE(SaveShellLink(L"TavrinIP.exe", file));
    CLinkContents contents;
    ASSERT_TRUE(ReadLink(file, contents));
    EXPECT_EQ(contents.workingFolder, L"");
    EXPECT_EQ(contents.hotkey, kShortcutHotkey);
}

TEST_F(ShellShortcutsTest, WorkingFolderIsTheTargetUpToItsLastBackslash) {
    EXPECT_EQ(ShortcutWorkingFolder(L"C:\\Program Files\\TavrinIP\\Ventaro\\TavrinIP.exe"),
              L"C:\\Program Files\\TavrinIP\\Ventaro\\");
    EXPECT_EQ(ShortcutWorkingFolder(L"C:\\TavrinIP.exe"), L"C:\\");
    EXPECT_EQ(ShortcutWorkingFolder(L"TavrinIP.exe"), L"");
    EXPECT_EQ(ShortcutWorkingFolder(L""), L"");
}

// The tests compare hotkeys with the constant; this pins what it stands for.
TEST(ShortcutHotkey, IsCtrlShiftR) {
    // The shell link hotkey word holds the virtual key in its low byte and the HOTKEYF_ modifier
    // flags in its high byte.
    EXPECT_EQ(LOBYTE(kShortcutHotkey), 'R');
    EXPECT_EQ(HIBYTE(kShortcutHotkey), HOTKEYF_CONTROL | HOTKEYF_SHIFT);
}

TEST_F(ShellShortcutsTest, SaveIntoAMissingFolderFails) {
    // The parent folder is not created, and the failed save leaves nothing behind.
    EXPECT_FALSE(SaveShellLink(m_strTarget, m_folder / L"missing\\TavrinIP.lnk"));
    EXPECT_FALSE(Exists(m_folder / L"missing"));
}

// The desktop and the user's Start menu belong to the user, and the installer
// runs elevated: a link planted at a shortcut's name is replaced by the
// shortcut, never written through.
TEST_F(ShellShortcutsTest, ALinkAtTheShortcutsNameIsReplacedAndWhatItPointsAtStays) {
    const std::wstring victim = m_folder / L"system file.txt";
    const std::wstring file = m_folder / L"TavrinIP.lnk";
    ASSERT_TRUE(testsupport::WriteFileBytes(victim, "system\r\n"));
    ASSERT_TRUE(testsupport::MakeFileLink(file, victim));
    // Checked first: if the link did not read through to the victim, an unchanged victim
    // afterwards would prove nothing.
    ASSERT_EQ(testsupport::ReadFileBytes(file), "system\r\n") << "the link does not lead to its target";

    // After the save the victim keeps its bytes and the name holds a real shortcut to the target.
    ASSERT_TRUE(SaveShellLink(m_strTarget, file));
    EXPECT_EQ(testsupport::ReadFileBytes(victim), "system\r\n");
    ExpectLink(file, m_strTarget, m_strTargetFolder + L"\\");
}

TEST_F(ShellShortcutsTest, ShortcutPathOfMaxPathUnitsIsRefusedNotCut) {
    const std::wstring desktop = ShellFolder(CSIDL_DESKTOPDIRECTORY);
    // desktop + "\" + name + ".lnk" of exactly 259 units fits; one more does not.
    const std::size_t fitting = kMaxShortcutPathUnits - desktop.size() - 5;
    // Also catches a desktop path so long that the unsigned subtraction above wrapped around to a
    // huge value.
    ASSERT_LT(fitting, 250u);
    // The fixed prefix is 18 units, so fitName is exactly fitting units long and longName one
    // more.
    const std::wstring fitName = L"TavrinIP sys-test " + std::wstring(fitting - 18, L'f');
    const std::wstring longName = L"TavrinIP sys-test " + std::wstring(fitting - 17, L'g');
    const std::wstring fitFile = Expect(desktop + L"\\" + fitName + L".lnk");
    ASSERT_EQ(fitFile.size(), kMaxShortcutPathUnits);
    const std::set<std::wstring> before = EntriesOf(desktop);

    // The too-long name still returns 1, yet the desktop listing is unchanged.
    EXPECT_EQ(CreateShortcut(16, m_strTarget, longName), 1);
    EXPECT_EQ(EntriesOf(desktop), before);  // neither the long name nor a cut one
    std::wstring unchanged = L"unchanged";
    EXPECT_FALSE(ResolveShortcutFile(16, longName, unchanged));
    EXPECT_EQ(unchanged, L"unchanged");

    EXPECT_EQ(CreateShortcut(16, m_strTarget, fitName), 1);
    ASSERT_TRUE(Exists(fitFile));
    ExpectLink(fitFile, m_strTarget, m_strTargetFolder + L"\\");

    // A link path and a target path of MAX_PATH units or more are both refused, and no file is
    // made for the long target.
    EXPECT_FALSE(SaveShellLink(m_strTarget, m_folder / std::wstring(MAX_PATH, L'h')));
    EXPECT_FALSE(SaveShellLink(m_folder / std::wstring(MAX_PATH, L'i'), m_folder / L"long target.lnk"));
    EXPECT_FALSE(Exists(m_folder / L"long target.lnk"));
}

TEST_F(ShellShortcutsTest, DeleteMovesTheShortcutToTheRecycleBin) {
    const std::wstring desktop = ShellFolder(CSIDL_DESKTOPDIRECTORY);
    const std::wstring file = Expect(desktop + L"\\TavrinIP sys-test.lnk");
    ASSERT_EQ(CreateShortcut(16, m_strTarget, L"TavrinIP sys-test"), 1);
    ASSERT_TRUE(Exists(file));

    EXPECT_EQ(DeleteShortcut(16, L"TavrinIP sys-test"), 1);
    EXPECT_FALSE(Exists(file));
    if (m_strTrash.empty()) return;
    // Wine's Recycle Bin is the XDG trash: exactly one new entry, the shortcut.
    const std::set<std::wstring> added = NewTrashEntries(L"files", m_trashFilesBefore);
    ASSERT_EQ(added.size(), 1u);
    // rfind with position 0 is a prefix test: the trash entry must start with the shortcut's name,
    // whatever follows it.
    EXPECT_EQ(added.begin()->rfind(L"TavrinIP sys-test.lnk", 0), 0u);
}

TEST_F(ShellShortcutsTest, DeletingAMissingShortcutIsSilent) {
    // No dialog: a dialog would hold this call (and the test) until dismissed.
    const std::wstring file = ShellFolder(CSIDL_STARTMENU) + L"\\TavrinIP sys-test missing.lnk";
    ASSERT_FALSE(Exists(file));
    // Deleting a shortcut that does not exist returns 1 for both the Start menu and the taskbar
    // pin ids.
    EXPECT_EQ(DeleteShortcut(11, L"TavrinIP sys-test missing"), 1);
    EXPECT_FALSE(Exists(file));
    EXPECT_EQ(DeleteShortcut(26, L"TavrinIP sys-test missing"), 1);
}

// Which folders the removal may empty: the product's own, never a foreign or
// system folder, never a drive root.
#include "uninstaller/ProductFolder.h"

#include "tests/support/HostLinks.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestProcess.h"
#include "tests/support/TestRegistry.h"

#include <gtest/gtest.h>
#include <shlobj.h>

using namespace testsupport;

namespace {

// Gives the shell folder for a CSIDL, or an empty string when the call fails; callers assert it is
// not empty, so a failed lookup fails the test instead of testing "".
std::wstring ShellFolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return std::wstring();
    return path;
}

// Both helpers compare normalised paths: slashes, a trailing backslash and ".." segments are
// folded and case is ignored. "C:\\a" against "C:\\ab" and Ventaro2 against Ventaro show that
// containment works on whole components, not raw text prefixes. A path lies within itself, and a
// drive root keeps its backslash.
TEST(PathHelpers, CompareNormalisedAndCaseInsensitive) {
    EXPECT_TRUE(IsSamePath(L"C:\\Program Files\\Ventaro\\", L"c:/program files/ventaro"));
    EXPECT_TRUE(IsSamePath(L"C:\\a\\b\\..\\c", L"C:\\a\\c"));
    EXPECT_FALSE(IsSamePath(L"C:\\a", L"C:\\ab"));
    EXPECT_TRUE(IsPathWithin(L"C:\\Games\\Ventaro\\TavrinIP.exe", L"C:\\Games\\Ventaro"));
    EXPECT_TRUE(IsPathWithin(L"C:\\Games\\Ventaro", L"C:\\Games\\Ventaro\\"));
    EXPECT_FALSE(IsPathWithin(L"C:\\Games\\Ventaro2\\TavrinIP.exe", L"C:\\Games\\Ventaro"));
    EXPECT_FALSE(IsPathWithin(L"C:\\Games", L"C:\\Games\\Ventaro"));
    EXPECT_TRUE(IsPathWithin(L"C:\\Games", L"C:\\"));
    EXPECT_EQ(NormalizedPath(L"C:\\"), L"C:\\");
    EXPECT_EQ(NormalizedPath(L""), L"");
}

// A folder named by its 8.3 short name is the same place as by its long one:
// setup programs are often started from a temp folder given in short form.
TEST(PathHelpers, ShortNamesOfExistingFoldersCompareAsTheirLongNames) {
    // Spaces in both names make the file system give them 8.3 short forms where short names are
    // enabled; the ASSERT_NE fails the test on a volume where short and long forms are the same.
    const CScratchFolder scratch(L"Long Folder Name");
    ASSERT_TRUE(::CreateDirectoryW((scratch / L"Product Folder Inside").c_str(), nullptr));
    const std::wstring longPath = scratch / L"Product Folder Inside";
    wchar_t shortPath[MAX_PATH] = {};
    const DWORD length = ::GetShortPathNameW(longPath.c_str(), shortPath, MAX_PATH);
    ASSERT_GT(length, 0u);
    ASSERT_LT(length, static_cast<DWORD>(MAX_PATH));
    ASSERT_NE(std::wstring(shortPath), longPath) << "no short name to compare";

    // Matching the two normalised texts shows that NormalizedPath itself turns an existing short
    // name into its long one.
    EXPECT_TRUE(SamePathText(NormalizedPath(shortPath), NormalizedPath(longPath)));
    EXPECT_TRUE(IsSamePath(shortPath, longPath));
    EXPECT_TRUE(IsPathWithin(std::wstring(shortPath) + L"\\TavrinIP.exe", scratch.Path()));
    EXPECT_TRUE(IsPathWithin(longPath, std::wstring(shortPath) + L"\\..\\"));
}

// The folder comes from the first quoted path, or from the whole text when it is unquoted; leading
// blanks and switches after the quote are dropped. A program at a drive root gives "C:\\" with its
// backslash, and a bare file name or empty text gives an empty folder.
TEST(PathHelpers, FolderOfTheUninstallCommand) {
    EXPECT_EQ(FolderOfUninstallString(L"\"C:\\Program Files (x86)\\Ventaro\\UnInstall.exe\""),
              L"C:\\Program Files (x86)\\Ventaro");
    EXPECT_EQ(FolderOfUninstallString(L"  \"D:\\产品\\Ventaro\\UnInstall.exe\" /S"), L"D:\\产品\\Ventaro");
    EXPECT_EQ(FolderOfUninstallString(L"C:\\Ventaro\\UnInstall.exe"), L"C:\\Ventaro");
    EXPECT_EQ(FolderOfUninstallString(L"\"C:\\UnInstall.exe\""), L"C:\\");
    EXPECT_EQ(FolderOfUninstallString(L"UnInstall.exe"), L"");
    EXPECT_EQ(FolderOfUninstallString(L""), L"");
}

TEST(RunningProgramFolder, IsTheTestProgramsFolder) {
    EXPECT_TRUE(IsSamePath(RunningProgramFolder(), TestProgramFolder()));
}

// Each test gets its own scratch folder, made when the fixture is built.
class ClassifyProductFolderTest : public ::testing::Test {
protected:
    CScratchFolder m_scratch{L"Ownership"};
};

// Holding TavrinIP.exe is enough to make the folder Product, even when the uninstall string names
// another folder or the path ends in a backslash.
TEST_F(ClassifyProductFolderTest, FolderHoldingTheProductProgramIsTheProducts) {
    const std::wstring product = m_scratch.Path() + L"\\Ventaro";
    ASSERT_TRUE(WriteFileBytes(product + L"\\TavrinIP.exe", "exe"));
    EXPECT_EQ(ClassifyProductFolder(product, L""), FolderOwnership::Product);
    EXPECT_EQ(ClassifyProductFolder(product + L"\\", L"\"D:\\elsewhere\\UnInstall.exe\""), FolderOwnership::Product);
}

// Without the product program, an uninstall string whose folder is this one is what makes it
// Product.
TEST_F(ClassifyProductFolderTest, FolderNamedByTheUninstallStringIsTheProducts) {
    const std::wstring product = m_scratch.Path() + L"\\中文 Ventaro";
    ASSERT_TRUE(WriteFileBytes(product + L"\\UnInstall.exe", "exe"));
    EXPECT_EQ(ClassifyProductFolder(product, L"\"" + product + L"\\UnInstall.exe\""), FolderOwnership::Product);
}

// An UnInstall.exe, a file whose name only starts with the program's name and a registered string
// naming another folder each leave the folder Foreign.
TEST_F(ClassifyProductFolderTest, AnyOtherFolderIsForeign) {
    const std::wstring downloads = m_scratch.Path() + L"\\Downloads copy";
    ASSERT_TRUE(WriteFileBytes(downloads + L"\\UnInstall.exe", "exe"));
    ASSERT_TRUE(WriteFileBytes(downloads + L"\\holiday.jpg", "jpg"));
    ASSERT_TRUE(WriteFileBytes(downloads + L"\\tavrinip.exe.txt", "not the program"));
    const std::wstring registered = L"\"" + m_scratch.Path() + L"\\Ventaro\\UnInstall.exe\"";
    EXPECT_EQ(ClassifyProductFolder(downloads, registered), FolderOwnership::Foreign);
    EXPECT_EQ(ClassifyProductFolder(downloads, L""), FolderOwnership::Foreign);
    // A folder named "TavrinIP.exe" is no program.
    ASSERT_TRUE(MakeFolders(downloads + L"\\TavrinIP.exe"));
    EXPECT_EQ(ClassifyProductFolder(downloads, L""), FolderOwnership::Foreign);
}

struct SystemFolderCase {
    const char* name;
    int csidl;  // -1: the drive root of the Windows folder; -2: the parent of the profile
};

class ProtectedFolderTest : public ::testing::TestWithParam<SystemFolderCase> {};

TEST_P(ProtectedFolderTest, IsNeverTheProductsEvenWithTheProgramInIt) {
    const SystemFolderCase& c = GetParam();
    std::wstring folder;
    // substr(0, 3) keeps the drive and its backslash, so "C:\\Windows" gives "C:\\"; for -2 the
    // profile path is cut at its last backslash to give its parent.
    if (c.csidl == -1) {
        folder = ShellFolder(CSIDL_WINDOWS).substr(0, 3);
    } else if (c.csidl == -2) {
        folder = ShellFolder(CSIDL_PROFILE);
        folder = folder.substr(0, folder.find_last_of(L'\\'));
    } else {
        folder = ShellFolder(c.csidl);
    }
    ASSERT_FALSE(folder.empty()) << c.name;
    // Protected outranks the uninstall-string rule: a folder the registered command names still
    // classifies as Protected, never Product.
    EXPECT_TRUE(IsProtectedFolder(folder)) << c.name;
    // Even the registered uninstall command naming it does not make it ours.
    EXPECT_EQ(ClassifyProductFolder(folder, L"\"" + folder + L"\\UnInstall.exe\""), FolderOwnership::Protected)
        << c.name;
}

const SystemFolderCase kSystemFolders[] = {
    {"DriveRoot", -1},
    {"Windows", CSIDL_WINDOWS},
    {"System32", CSIDL_SYSTEM},
    {"ProgramFiles", CSIDL_PROGRAM_FILES},
    {"ProfilesRoot", -2},
    {"Profile", CSIDL_PROFILE},
    {"Desktop", CSIDL_DESKTOPDIRECTORY},
    {"Documents", CSIDL_PERSONAL},
    {"AppData", CSIDL_APPDATA},
    {"LocalAppData", CSIDL_LOCAL_APPDATA},
    {"CommonAppData", CSIDL_COMMON_APPDATA},
    {"CommonPrograms", CSIDL_COMMON_PROGRAMS},
    {"StartMenu", CSIDL_STARTMENU},
};

INSTANTIATE_TEST_SUITE_P(SystemFolders, ProtectedFolderTest, ::testing::ValuesIn(kSystemFolders),
                         [](const ::testing::TestParamInfo<SystemFolderCase>& info) { return info.param.name; });

// GetTempPathW returns the folder with a trailing backslash and may need MAX_PATH + 1 characters,
// hence the buffer size. The temp folder itself is protected, while the scratch folder and a
// product folder inside Program Files are not.
TEST_F(ClassifyProductFolderTest, TheTempFolderItselfIsProtectedItsSubfoldersAreNot) {
    wchar_t temp[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, temp);
    EXPECT_TRUE(IsProtectedFolder(temp));
    EXPECT_FALSE(IsProtectedFolder(m_scratch.Path()));
    EXPECT_FALSE(IsProtectedFolder(ShellFolder(CSIDL_PROGRAM_FILES) + L"\\Ventaro"));
    EXPECT_TRUE(IsProtectedFolder(L"C:\\"));
    // An empty path counts as protected, so any failed path lookup ends in a folder that is never
    // emptied.
    EXPECT_TRUE(IsProtectedFolder(L"")) << "a path that names nothing is never emptied";
}

}  // namespace

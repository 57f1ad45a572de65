// DeleteTree: depth first, read-only and hidden files, Chinese names, and
// links that are removed as links while what they point at survives.
#include "system/PathText.h"
#include "uninstaller/DeleteTree.h"

#include "tests/support/HostLinks.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestProcess.h"
#include "tests/support/TestRegistry.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// IsExistingFolder answers true only for a path that exists and is a folder: an empty folder, a
// plain file and a missing path are the three cases that tell "is a folder" apart from "exists"
// and from "has entries".
TEST(IsExistingFolder, TellsFoldersFromFilesAndMissingPaths) {
    CScratchFolder scratch(L"DeleteTree");
    ASSERT_TRUE(MakeFolders(scratch.Path() + L"\\empty"));
    ASSERT_TRUE(WriteFileBytes(scratch.Path() + L"\\file.txt", "x"));
    EXPECT_TRUE(IsExistingFolder(scratch.Path() + L"\\empty")) << "an empty folder is a folder";
    EXPECT_FALSE(IsExistingFolder(scratch.Path() + L"\\file.txt"));
    EXPECT_FALSE(IsExistingFolder(scratch.Path() + L"\\missing"));
}

TEST(DeleteTree, RemovesNestedReadOnlyHiddenAndChineseEntries) {
    CScratchFolder scratch(L"DeleteTree");
    const std::wstring product = scratch.Path() + L"\\产品 Ventaro";
    ASSERT_TRUE(WriteFileBytes(product + L"\\TavrinIP.exe", "exe"));
    ASSERT_TRUE(WriteFileBytes(product + L"\\只读.dll", "ro", FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(WriteFileBytes(product + L"\\hidden.ini", "h", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(WriteFileBytes(product + L"\\data\\lang\\中文.txt", "zh", FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(WriteFileBytes(product + L"\\data\\100%.dat", "p"));
    ASSERT_TRUE(MakeFolders(product + L"\\empty\\deeper"));
    // Nine entries: five files (TavrinIP.exe, 只读.dll, hidden.ini, 中文.txt, 100%.dat) and four
    // folders (data, data\lang, empty, empty\deeper), so the whole tree exists before DeleteTree
    // runs.
    ASSERT_EQ(ListTree(product).size(), 9u);

    // DeleteTree must get past read-only, hidden and system attributes to give true; the parent
    // surviving shows it removes only the folder it is given.
    EXPECT_TRUE(DeleteTree(product));
    EXPECT_FALSE(Exists(product)) << "left: " << ListTree(product).size() << " entries";
    EXPECT_TRUE(Exists(scratch.Path())) << "the parent stays";
}

TEST(DeleteTree, KeepsWhatIsInUseAndDeletesTheRest) {
    CScratchFolder scratch(L"DeleteTree");
    const std::wstring product = scratch.Path() + L"\\Ventaro";
    ASSERT_TRUE(WriteFileBytes(product + L"\\locked.exe", "in use"));
    ASSERT_TRUE(WriteFileBytes(product + L"\\sub\\free.txt", "free"));
    ASSERT_TRUE(WriteFileBytes(product + L"\\sub\\locked.dat", "in use"));
    ASSERT_TRUE(WriteFileBytes(product + L"\\free.dll", "free"));
    // Both files are opened with FILE_SHARE_READ alone, without FILE_SHARE_DELETE, so the system
    // refuses to delete them while these handles live; they close only when the test ends.
    CUniqueFileHandle first(::CreateFileW((product + L"\\locked.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
    CUniqueFileHandle second(::CreateFileW((product + L"\\sub\\locked.dat").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                           nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(first && second);

    // The walk goes on past each file it cannot delete: both free files go, while the two locked
    // files, and the folders that still hold them, stay, so the result is false.
    EXPECT_FALSE(DeleteTree(product)) << "the folder cannot go while files in it are open";
    const std::vector<std::wstring> left = ListTree(product);
    EXPECT_EQ(left, (std::vector<std::wstring>{L"locked.exe", L"sub", L"sub\\locked.dat"}));
}

// A missing path, a plain file and an empty string each give false, and the file is left as it
// was.
TEST(DeleteTree, MissingFolderOrFileIsRefused) {
    CScratchFolder scratch(L"DeleteTree");
    ASSERT_TRUE(WriteFileBytes(scratch.Path() + L"\\file.txt", "keep"));
    EXPECT_FALSE(DeleteTree(scratch.Path() + L"\\missing"));
    EXPECT_FALSE(DeleteTree(scratch.Path() + L"\\file.txt"));
    EXPECT_TRUE(Exists(scratch.Path() + L"\\file.txt")) << "DeleteTree only deletes folders it is given";
    EXPECT_FALSE(DeleteTree(L""));
}

// A link in the product folder to a folder of the user's files: the walk
// removes the link (where the system can) and never what is behind it.
TEST(DeleteTree, NeverDescendsThroughALinkToUserFiles) {
    CScratchFolder scratch(L"DeleteTree");
    const std::wstring userFiles = scratch.Path() + L"\\user files";
    const std::wstring product = scratch.Path() + L"\\Ventaro";
    ASSERT_TRUE(WriteFileBytes(userFiles + L"\\letter.doc", "dear"));
    ASSERT_TRUE(WriteFileBytes(userFiles + L"\\photos\\a.jpg", "jpg", FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(WriteFileBytes(product + L"\\TavrinIP.exe", "exe"));
    ASSERT_TRUE(MakeFolders(product + L"\\sub"));
    // CreateFolderLink reports which kind of link the system could make; with none the test is
    // skipped, since no link would then be crossed.
    const LinkKind top = CreateFolderLink(product + L"\\linked", userFiles);
    const LinkKind nested = CreateFolderLink(product + L"\\sub\\nested", userFiles + L"\\photos");
    if (top == LinkKind::None || nested == LinkKind::None) GTEST_SKIP() << "this system can make no folder link";
    std::printf("links made as: %s\n", LinkKindName(top));

    // The result is not checked: a host link that cannot be removed makes it false, and what
    // matters here is what survives.
    DeleteTree(product);

    // Both user files read back unchanged, the read-only one behind the nested link too, so
    // neither link was walked into.
    EXPECT_EQ(ReadFileBytes(userFiles + L"\\letter.doc"), "dear");
    EXPECT_EQ(ReadFileBytes(userFiles + L"\\photos\\a.jpg"), "jpg");
    EXPECT_FALSE(Exists(product + L"\\TavrinIP.exe"));
    if (top == LinkKind::Junction) {
        // Windows removes junctions themselves; Wine cannot remove a host
        // link to a folder that holds files, so there it stays behind.
        EXPECT_FALSE(Exists(product));
    }
}

TEST(DeleteTree, ALinkGivenAsTheFolderIsNotEntered) {
    CScratchFolder scratch(L"DeleteTree");
    const std::wstring userFiles = scratch.Path() + L"\\user";
    ASSERT_TRUE(WriteFileBytes(userFiles + L"\\keep.txt", "keep"));
    const LinkKind kind = CreateFolderLink(scratch.Path() + L"\\link", userFiles);
    if (kind == LinkKind::None) GTEST_SKIP() << "this system can make no folder link";
    // Here the link is itself the folder given; whether it goes is not checked, only that the file
    // behind it keeps its content.
    DeleteTree(scratch.Path() + L"\\link");
    EXPECT_EQ(ReadFileBytes(userFiles + L"\\keep.txt"), "keep");
}

}  // namespace

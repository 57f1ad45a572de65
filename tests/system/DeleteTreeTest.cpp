// DeleteTree: depth first, read-only and hidden files, Chinese names, and
// links that are removed as links while what they point at survives.
#include "system/PathText.h"
#include "system/DeleteTree.h"

#include "tests/support/HostLinks.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestProcess.h"
#include "tests/support/TestRegistry.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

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
    ASSERT_EQ(ListTree(product).size(), 9u);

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
    CUniqueFileHandle first(::CreateFileW((product + L"\\locked.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
    CUniqueFileHandle second(::CreateFileW((product + L"\\sub\\locked.dat").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                           nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(first && second);

    EXPECT_FALSE(DeleteTree(product)) << "the folder cannot go while files in it are open";
    const std::vector<std::wstring> left = ListTree(product);
    EXPECT_EQ(left, (std::vector<std::wstring>{L"locked.exe", L"sub", L"sub\\locked.dat"}));
}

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
    const LinkKind top = CreateFolderLink(product + L"\\linked", userFiles);
    const LinkKind nested = CreateFolderLink(product + L"\\sub\\nested", userFiles + L"\\photos");
    if (top == LinkKind::None || nested == LinkKind::None) GTEST_SKIP() << "this system can make no folder link";
    std::printf("links made as: %s\n", LinkKindName(top));

    DeleteTree(product);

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
    DeleteTree(scratch.Path() + L"\\link");
    EXPECT_EQ(ReadFileBytes(userFiles + L"\\keep.txt"), "keep");
}

// ---- decisions on handles ------------------------------------------------------

// Links present from the start: to a user's file, to an empty folder of the
// user's, to a folder with files. Each is removed as a link or left in
// place; what it points at survives byte for byte. (Wine deletes the target
// of a host link for DeleteFileW and RemoveDirectoryW alike.)
TEST(DeleteTree, LinksToAFileAndToAnEmptyFolderLeaveTheirTargets) {
    CScratchFolder scratch(L"DeleteTree");
    const std::wstring userFiles = scratch.Path() + L"\\user files";
    const std::wstring emptyUserFolder = scratch.Path() + L"\\user empty";
    const std::wstring product = scratch.Path() + L"\\Ventaro";
    ASSERT_TRUE(WriteFileBytes(userFiles + L"\\letter.doc", "dear"));
    ASSERT_TRUE(MakeFolders(emptyUserFolder));
    ASSERT_TRUE(WriteFileBytes(product + L"\\TavrinIP.exe", "exe"));
    ASSERT_TRUE(WriteFileBytes(product + L"\\sub\\a.txt", "a"));
    if (!MakeFileLink(product + L"\\letter link.doc", userFiles + L"\\letter.doc")) {
        GTEST_SKIP() << "this system can make no file link";
    }
    const LinkKind toEmpty = CreateFolderLink(product + L"\\sub\\to empty", emptyUserFolder);
    const LinkKind toFiles = CreateFolderLink(product + L"\\to files", userFiles);
    ASSERT_NE(toEmpty, LinkKind::None);
    ASSERT_NE(toFiles, LinkKind::None);

    DeleteTree(product);

    EXPECT_EQ(ReadFileBytes(userFiles + L"\\letter.doc"), "dear");
    EXPECT_EQ(ListTree(userFiles), std::vector<std::wstring>{L"letter.doc"});
    EXPECT_TRUE(IsExistingFolder(emptyUserFolder)) << "the empty folder a link pointed at was deleted";
    EXPECT_FALSE(Exists(product + L"\\TavrinIP.exe"));
    EXPECT_FALSE(Exists(product + L"\\sub\\a.txt"));
    if (toFiles == LinkKind::Junction) {
        EXPECT_FALSE(Exists(product)) << "junctions go as links";
    }
}

// A standard program that can write the product folder swaps a subfolder
// for a link after the removal listed it and before it deletes it: the link
// is removed as a link or left, and never entered.
TEST(DeleteTree, ASubfolderSwappedForALinkAfterTheListingIsNotEntered) {
    CScratchFolder scratch(L"DeleteTree");
    const std::wstring userFiles = scratch.Path() + L"\\user files";
    const std::wstring product = scratch.Path() + L"\\Ventaro";
    const std::wstring movedAway = scratch.Path() + L"\\moved away";
    ASSERT_TRUE(WriteFileBytes(userFiles + L"\\thesis.doc", "chapter one"));
    ASSERT_TRUE(WriteFileBytes(userFiles + L"\\photos\\cat.png", "cat", FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(MakeFolders(userFiles + L"\\empty"));
    ASSERT_TRUE(WriteFileBytes(product + L"\\TavrinIP.exe", "exe"));
    ASSERT_TRUE(WriteFileBytes(product + L"\\data\\nodes.txt", "nodes"));
    const std::vector<std::wstring> userEntries = ListTree(userFiles, true);

    LinkKind swapped = LinkKind::None;
    bool rootRenamed = true;
    CDeleteTreeHooks hooks;
    hooks.afterListing = [&](const std::wstring& folder) {
        if (!SamePathText(folder, NormalizedPath(product))) return;
        // The folder being walked is held: it cannot be renamed away.
        rootRenamed = ::MoveFileW(product.c_str(), (product + L" renamed").c_str()) != FALSE;
        if (rootRenamed) ::MoveFileW((product + L" renamed").c_str(), product.c_str());
        if (!::MoveFileW((product + L"\\data").c_str(), movedAway.c_str())) return;
        swapped = CreateFolderLink(product + L"\\data", userFiles);
    };
    DeleteTree(product, &hooks);

    ASSERT_NE(swapped, LinkKind::None) << "the swap could not be made";
    std::printf("swapped in as: %s\n", LinkKindName(swapped));
    EXPECT_FALSE(rootRenamed) << "the folder being walked could be renamed away";
    EXPECT_EQ(ListTree(userFiles, true), userEntries);
    EXPECT_EQ(ReadFileBytes(userFiles + L"\\thesis.doc"), "chapter one");
    EXPECT_EQ(ReadFileBytes(userFiles + L"\\photos\\cat.png"), "cat");
    EXPECT_EQ(::GetFileAttributesW((userFiles + L"\\photos\\cat.png").c_str()) & FILE_ATTRIBUTE_READONLY,
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))
        << "not even an attribute of the target changes";
    EXPECT_FALSE(Exists(product + L"\\TavrinIP.exe"));
    if (swapped == LinkKind::Junction) {
        EXPECT_FALSE(Exists(product)) << "the junction goes as a link, and then the folder";
    } else {
        EXPECT_EQ(ListTree(product, true), std::vector<std::wstring>{L"data\\"}) << "the host link stays, alone";
    }
    EXPECT_EQ(ReadFileBytes(movedAway + L"\\nodes.txt"), "nodes") << "what was moved out is not followed either";
}

}  // namespace

// Folder trees: one listing with its skip rule, one folder made at a time,
// and the path texts the walks build on.
#include "system/FolderTree.h"

#include "system/PathText.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using testsupport::CScratchFolder;

// Sorted so that the test doesn't depend on the order the listing returns.
std::vector<std::wstring> SortedNames(const CFolderListing& listing) {
    std::vector<std::wstring> names;
    for (const CFolderEntry& entry : listing.entries) names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    return names;
}

// Gives the first entry whose name matches exactly, with case counted, or null if there is none.
const CFolderEntry* Find(const CFolderListing& listing, const std::wstring& name) {
    for (const CFolderEntry& entry : listing.entries)
        if (entry.name == name) return &entry;
    return nullptr;
}

// The copy leaves every dot-name out; the removal and the batch see all but
// "." and "..".
TEST(ListFolder, TheSkipRuleDecidesWhichNamesAreLeftOut) {
    CScratchFolder scratch(L"FolderTree");
    ASSERT_TRUE(testsupport::WriteFileBytes(scratch / L"a.txt", "12345"));
    ASSERT_TRUE(testsupport::WriteFileBytes(scratch / L".hidden", "x"));
    ASSERT_TRUE(testsupport::MakeFolders(scratch / L".git"));
    // A non-ASCII name checks that wide-character names survive the listing.
    ASSERT_TRUE(testsupport::MakeFolders(scratch / L"数据"));
    struct CSkipCase {
        ListingSkip skip;
        std::vector<std::wstring> names;
    };
    // DotAndDotDot keeps every dot-name except "." and ".."; DotNames drops every name that begins
    // with a dot, both files and folders.
    const CSkipCase cases[] = {
        {ListingSkip::DotAndDotDot, {L".git", L".hidden", L"a.txt", L"数据"}},
        {ListingSkip::DotNames, {L"a.txt", L"数据"}},
    };
    for (const CSkipCase& c : cases) {
        const CFolderListing listing = ListFolder(scratch.Path(), c.skip);
        // The failing call and its error code are printed so a failure explains itself.
        ASSERT_TRUE(listing.ok()) << listing.failedApi << L" " << listing.error;
        std::vector<std::wstring> expected = c.names;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(SortedNames(listing), expected) << static_cast<int>(c.skip);
    }
}

TEST(ListFolder, EachEntryCarriesItsKindSizeAndTime) {
    CScratchFolder scratch(L"FolderTree");
    // The read-only attribute is set so that the test can see file attributes carried into the
    // entry.
    ASSERT_TRUE(testsupport::WriteFileBytes(scratch / L"a.txt", "12345", FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(testsupport::MakeFolders(scratch / L"sub"));
    const CFolderListing listing = ListFolder(scratch.Path(), ListingSkip::DotAndDotDot);
    ASSERT_TRUE(listing.ok());
    const CFolderEntry* file = Find(listing, L"a.txt");
    const CFolderEntry* folder = Find(listing, L"sub");
    ASSERT_NE(file, nullptr);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(file->size, 5u);
    EXPECT_TRUE(file->attributes & FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(file->attributes & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(folder->attributes & FILE_ATTRIBUTE_DIRECTORY);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(::GetFileAttributesExW((scratch / L"a.txt").c_str(), GetFileExInfoStandard, &data));
    // The entry's write time must equal the one GetFileAttributesExW reports. After that, the
    // read-only bit is cleared so the file can be deleted with the scratch folder.
    EXPECT_EQ(::CompareFileTime(&file->lastWrite, &data.ftLastWriteTime), 0);
    ::SetFileAttributesW((scratch / L"a.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A folder that holds more entries than one read returns is listed whole.
TEST(ListFolder, ALargeFolderIsListedWhole) {
    CScratchFolder scratch(L"FolderTree");
    constexpr int kFiles = 1500;
    for (int file = 0; file < kFiles; ++file)
        ASSERT_TRUE(testsupport::WriteFileBytes(scratch / (L"file-with-a-long-name-" + std::to_wstring(file)), ""));
    const CFolderListing listing = ListFolder(scratch.Path(), ListingSkip::DotAndDotDot);
    ASSERT_TRUE(listing.ok());
    // An exact count shows that entries spread over several reads are neither lost nor repeated.
    EXPECT_EQ(listing.entries.size(), static_cast<size_t>(kFiles));
}

TEST(ListFolder, AMissingFolderNamesTheCallAndTheReason) {
    CScratchFolder scratch(L"FolderTree");
    const CFolderListing listing = ListFolder(scratch / L"missing", ListingSkip::DotAndDotDot);
    EXPECT_FALSE(listing.ok());
    // The listing names CreateFileW as the call that failed. Either not-found code is accepted.
    EXPECT_EQ(std::wstring(listing.failedApi), L"CreateFileW");
    EXPECT_TRUE(listing.error == ERROR_FILE_NOT_FOUND || listing.error == ERROR_PATH_NOT_FOUND) << listing.error;
    EXPECT_TRUE(listing.entries.empty());
}

// made tells whether this call created the folder. An existing folder succeeds with made false. A
// file in the way fails with ERROR_ALREADY_EXISTS. A missing parent fails because parents are not
// made.
TEST(CreateFolder, MakesOnceAndRefusesAFileInTheWay) {
    CScratchFolder scratch(L"FolderTree");
    bool made = false;
    ASSERT_TRUE(CreateFolder(scratch / L"new", made));
    EXPECT_TRUE(made);
    EXPECT_TRUE(IsExistingFolder(scratch / L"new"));
    ASSERT_TRUE(CreateFolder(scratch / L"new", made)) << "a folder already there will do";
    EXPECT_FALSE(made);
    ASSERT_TRUE(testsupport::WriteFileBytes(scratch / L"file", "x"));
    EXPECT_FALSE(CreateFolder(scratch / L"file", made));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(made);
    EXPECT_FALSE(CreateFolder(scratch / L"missing\\child", made)) << "only the one folder is made";
}

// All trailing backslashes go, except that a drive root keeps its own. For example "C:\\\\"
// becomes "C:\\", "\\\\server\\share\\" loses its last backslash, and empty text stays empty.
TEST(PathText, TrimSeparatorsKeepsARootsOwn) {
    struct CTrimCase {
        const wchar_t* path;
        const wchar_t* trimmed;
    };
    const CTrimCase cases[] = {
        {L"C:\\Temp\\", L"C:\\Temp"},   {L"C:\\Temp\\\\", L"C:\\Temp"}, {L"C:\\Temp", L"C:\\Temp"},
        {L"C:\\", L"C:\\"},             {L"C:\\\\", L"C:\\"},           {L"\\\\server\\share\\", L"\\\\server\\share"},
        {L"", L""},
    };
    for (const CTrimCase& c : cases) EXPECT_EQ(TrimSeparators(c.path), c.trimmed) << c.path;
}

// Gives the text after the last backslash: the whole path if there is none, and empty text if the
// path ends in a backslash.
TEST(PathText, FileNameOfIsTheLastPart) {
    struct CNameCase {
        const wchar_t* path;
        const wchar_t* name;
    };
    const CNameCase cases[] = {
        {L"C:\\Program Files (x86)\\Ventaro", L"Ventaro"},
        {L"data\\nordecka.ini", L"nordecka.ini"},
        {L"nordecka.ini", L"nordecka.ini"},
        {L"C:\\Temp\\", L""},
    };
    for (const CNameCase& c : cases) EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
}

}  // namespace

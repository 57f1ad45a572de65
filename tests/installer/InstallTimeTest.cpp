// The install-time marker "InstallTime.txt".
#include "installer/InstallTime.h"

#include "tests/installer/InstallTestSupport.h"
#include "tests/support/HostLinks.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ShortcutFiles.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

using namespace installtest;
using namespace testsupport;

TEST(InstallTimeText, IsTheWordTheNumberAndCrLf) {
    EXPECT_EQ(InstallTimeText(1734000000), "installtime 1734000000\r\n");
    EXPECT_EQ(InstallTimeText(0), "installtime 0\r\n");
}

TEST(InstallTimeText, KeepsTheLow32BitsSigned) {
    EXPECT_EQ(InstallTimeText(2147483647LL), "installtime 2147483647\r\n");
    EXPECT_EQ(InstallTimeText(2147483648LL), "installtime -2147483648\r\n");
    EXPECT_EQ(InstallTimeText(4294967296LL + 5), "installtime 5\r\n");
}

TEST(WriteInstallTimeFile, WritesTheMarkerIntoTheFolder) {
    CScratchFolder folder(L"InstallTime");
    ASSERT_TRUE(WriteInstallTimeFile(folder.Path(), 1734000000));
    EXPECT_EQ(ReadFileBytes(folder.Path() + L"\\InstallTime.txt"), "installtime 1734000000\r\n");
    // An existing marker is truncated, not appended to.
    ASSERT_TRUE(WriteInstallTimeFile(folder.Path(), 7));
    EXPECT_EQ(ReadFileBytes(folder.Path() + L"\\InstallTime.txt"), "installtime 7\r\n");
}

TEST(WriteInstallTimeFile, MissingFolderIsAFailureNotACrash) {
    CScratchFolder folder(L"InstallTime");
    EXPECT_FALSE(WriteInstallTimeFile(folder.Path() + L"\\missing", 1));
    EXPECT_FALSE(Exists(folder.Path() + L"\\missing"));
}

// The package folder is the user's: a link planted at the marker's name
// must not make the elevated installer truncate and rewrite the file it
// points at. The marker is refused (the caller goes on), the file keeps
// every byte and the link stays as it was.
TEST(WriteInstallTimeFile, ALinkAtTheMarkersNameIsRefusedAndItsTargetKeepsEveryByte) {
    enum class Link { Symbolic, Hard, Dangling };
    const struct {
        const char* name;
        Link link;
    } cases[] = {{"symbolic link", Link::Symbolic}, {"hard link", Link::Hard}, {"link to nothing", Link::Dangling}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CScratchFolder package(L"InstallTimeLink");
        CScratchFolder elsewhere(L"InstallTimeTarget");
        const std::wstring marker = package.Path() + L"\\InstallTime.txt";
        const std::wstring target = elsewhere.Path() + L"\\system file.txt";
        const std::string original = "a file the installer must not touch\r\n";
        ASSERT_TRUE(WriteFileBytes(target, original));
        if (c.link == Link::Hard) {
            ASSERT_TRUE(::CreateHardLinkW(marker.c_str(), target.c_str(), nullptr)) << ::GetLastError();
        } else {
            ASSERT_TRUE(MakeFileLink(marker, target));
        }
        // The link as planted: reading through it reaches the target.
        ASSERT_EQ(ReadFileBytes(marker), original);
        // Wine lists no link whose target is missing: it is made dangling
        // once it is in place.
        if (c.link == Link::Dangling) ASSERT_TRUE(::DeleteFileW(target.c_str()));

        EXPECT_FALSE(WriteInstallTimeFile(package.Path(), 1734000000));
        if (c.link == Link::Dangling) {
            EXPECT_FALSE(Exists(target)) << "the link's target was created";
        } else {
            EXPECT_EQ(ReadFileBytes(target), original) << "the marker was written through the link";
            EXPECT_EQ(ReadFileBytes(marker), original) << "the link was replaced";
        }
    }
}

// The click resolves the marker against the installer's own folder, whatever
// the current directory is.
TEST(WriteInstallTime, IgnoresTheCurrentDirectory) {
    const std::wstring source = TestProgramFolder() + L"\\Ventaro";
    const bool hadSource = IsFolder(source);
    ASSERT_TRUE(MakeFolders(source));
    CScratchFolder elsewhere(L"InstallTimeCwd");
    ASSERT_TRUE(MakeFolders(elsewhere.Path() + L"\\Ventaro"));
    wchar_t previous[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(::SetCurrentDirectoryW(elsewhere.Path().c_str()));

    const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
    const std::int64_t taken = WriteInstallTime();
    const std::int64_t after = static_cast<std::int64_t>(std::time(nullptr));
    ::SetCurrentDirectoryW(previous);

    EXPECT_GE(taken, before);
    EXPECT_LE(taken, after);
    EXPECT_EQ(RecordedInstallTime(), taken);
    EXPECT_EQ(ReadFileBytes(source + L"\\InstallTime.txt"), InstallTimeText(taken));
    EXPECT_FALSE(Exists(elsewhere.Path() + L"\\Ventaro\\InstallTime.txt"));

    ::DeleteFileW((source + L"\\InstallTime.txt").c_str());
    if (!hadSource) ::RemoveDirectoryW(source.c_str());
}

}  // namespace

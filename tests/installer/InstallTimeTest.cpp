// The install-time marker "InstallTime.txt".
#include "installer/InstallTime.h"

#include "tests/installer/InstallTestSupport.h"
#include "tests/support/HostLinks.h"
#include "tests/support/PlantedLinks.h"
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
    for (const PlantedLink link : kPlantedLinks) {
        SCOPED_TRACE(PlantedLinkName(link));
        CScratchFolder package(L"InstallTimeLink");
        CScratchFolder elsewhere(L"InstallTimeTarget");
        const std::wstring marker = package.Path() + L"\\InstallTime.txt";
        const std::wstring target = elsewhere.Path() + L"\\system file.txt";
        const std::string original = "a file the installer must not touch\r\n";
        ASSERT_TRUE(PlantFileLink(link, marker, target, original));

        EXPECT_FALSE(WriteInstallTimeFile(package.Path(), 1734000000));
        ExpectLinkUntouched(link, marker, target, original);
    }
}

// The package's "Ventaro" beside the test program, which stands in for the
// installer: made when missing, and left as it was found.
class CSourceFolderScope {
public:
    CSourceFolderScope() : m_strFolder(TestProgramFolder() + L"\\Ventaro"), m_bExisted(IsFolder(m_strFolder)) {
        MakeFolders(m_strFolder);
        ::DeleteFileW(MarkerPath().c_str());
    }
    ~CSourceFolderScope() {
        ::DeleteFileW(MarkerPath().c_str());
        if (!m_bExisted) ::RemoveDirectoryW(m_strFolder.c_str());
    }
    CSourceFolderScope(const CSourceFolderScope&) = delete;
    CSourceFolderScope& operator=(const CSourceFolderScope&) = delete;

    const std::wstring& Folder() const { return m_strFolder; }
    std::wstring MarkerPath() const { return m_strFolder + L"\\InstallTime.txt"; }

private:
    std::wstring m_strFolder;
    bool m_bExisted;
};

// The install worker resolves the marker against the installer's own folder,
// whatever the current directory is, and writes the click's time.
TEST(WriteSourceInstallTime, WritesTheClickIntoTheSourceFolderAndIgnoresTheCurrentDirectory) {
    CSourceFolderScope source;
    ASSERT_TRUE(IsFolder(source.Folder()));
    CScratchFolder elsewhere(L"InstallTimeCwd");
    ASSERT_TRUE(MakeFolders(elsewhere.Path() + L"\\Ventaro"));
    wchar_t previous[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(::SetCurrentDirectoryW(elsewhere.Path().c_str()));

    const std::int64_t clickTime = static_cast<std::int64_t>(std::time(nullptr));
    const bool written = WriteSourceInstallTime(clickTime);
    ::SetCurrentDirectoryW(previous);

    EXPECT_TRUE(written);
    EXPECT_EQ(ReadFileBytes(source.MarkerPath()), InstallTimeText(clickTime));
    EXPECT_FALSE(Exists(elsewhere.Path() + L"\\Ventaro\\InstallTime.txt"));

    // A second install from the same package truncates the marker.
    ASSERT_TRUE(WriteSourceInstallTime(7));
    EXPECT_EQ(ReadFileBytes(source.MarkerPath()), "installtime 7\r\n");
}

// The package folder the installer runs from is the user's download folder:
// the worker's write refuses a link there as the sequence's own write does.
TEST(WriteSourceInstallTime, ALinkAtTheMarkersNameIsRefusedAndItsTargetKeepsEveryByte) {
    for (const PlantedLink link : kPlantedLinks) {
        SCOPED_TRACE(PlantedLinkName(link));
        CSourceFolderScope source;
        CScratchFolder elsewhere(L"InstallTimeTarget");
        const std::wstring target = elsewhere.Path() + L"\\system file.txt";
        const std::string original = "a file the installer must not touch\r\n";
        ASSERT_TRUE(PlantFileLink(link, source.MarkerPath(), target, original));

        EXPECT_FALSE(WriteSourceInstallTime(1734000000));
        ExpectLinkUntouched(link, source.MarkerPath(), target, original);
        // The link itself goes before the folder is left as found.
        EXPECT_TRUE(RemovePlantedLink(link, source.MarkerPath(), target));
    }
}

}  // namespace

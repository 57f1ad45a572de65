// OpenForAppendRefusingLinks and OpenForRewriteRefusingLinks: a plain file is
// created or appended to; a symbolic link, a second hard link or a folder at
// the path is refused and whatever it points at stays untouched.
#include "system/SafeFile.h"

#include "tests/support/HostLinks.h"
#include "tests/support/PlantedLinks.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestProcess.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>

using testsupport::CScratchFolder;

namespace {

std::string Append(const std::wstring& path, const std::string& bytes, SafeFileStatus& status) {
    CUniqueFileHandle file;
    DWORD error = 0;
    status = OpenForAppendRefusingLinks(path, file, error);
    if (status != SafeFileStatus::Opened) return std::string();
    DWORD written = 0;
    ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    return bytes.substr(0, written);
}

}  // namespace

TEST(OpenForAppendRefusingLinks, CreatesAMissingFileAndAppendsToAnExistingOne) {
    CScratchFolder folder(L"tavrin safe");
    const std::wstring log = folder / L"setup.log";
    SafeFileStatus status = SafeFileStatus::OpenFailed;
    EXPECT_EQ(Append(log, "one\r\n", status), "one\r\n");
    EXPECT_EQ(status, SafeFileStatus::Opened);
    EXPECT_EQ(Append(log, "two\r\n", status), "two\r\n");
    EXPECT_EQ(testsupport::ReadFileBytes(log), "one\r\ntwo\r\n");
}

// Each link kind, for the append (the logs) and the rewrite (the install-time
// marker): refused with its status and the reason code, nothing opened, and
// whatever the link points at untouched.
TEST(OpenRefusingLinks, RefusesEachLinkKindAndLeavesItsTarget) {
    using testsupport::PlantedLink;
    const struct {
        const char* name;
        SafeFileStatus (*open)(const std::wstring&, CUniqueFileHandle&, DWORD&) noexcept;
    } opens[] = {{"append", &OpenForAppendRefusingLinks}, {"rewrite", &OpenForRewriteRefusingLinks}};
    for (const auto& open : opens) {
        for (const PlantedLink link : testsupport::kPlantedLinks) {
            SCOPED_TRACE(std::string(open.name) + ", " + testsupport::PlantedLinkName(link));
            CScratchFolder folder(L"tavrin safe");
            const std::wstring target = folder / L"system file.txt";
            const std::wstring name = folder / L"setup.log";
            ASSERT_TRUE(testsupport::PlantFileLink(link, name, target, "system\r\n"));
            CUniqueFileHandle file;
            DWORD error = 0;
            EXPECT_EQ(open.open(name, file, error),
                      link == PlantedLink::Hard ? SafeFileStatus::HardLinkRefused : SafeFileStatus::LinkRefused);
            EXPECT_FALSE(file);
            EXPECT_EQ(error, static_cast<DWORD>(ERROR_CANT_ACCESS_FILE));
            testsupport::ExpectLinkUntouched(link, name, target, "system\r\n");
        }
    }
}

TEST(OpenForAppendRefusingLinks, RefusesAFolder) {
    CScratchFolder folder(L"tavrin safe");
    const std::wstring sub = folder / L"setup.log";
    ASSERT_TRUE(::CreateDirectoryW(sub.c_str(), nullptr));
    CUniqueFileHandle file;
    DWORD error = 0;
    const SafeFileStatus status = OpenForAppendRefusingLinks(sub, file, error);
    EXPECT_TRUE(status == SafeFileStatus::NotAFile || status == SafeFileStatus::OpenFailed)
        << static_cast<int>(status);
    EXPECT_FALSE(file);
}

// OpenForAppendRefusingLinks: a plain file is created or appended to; a
// symbolic link, a second hard link or a folder at the path is refused and
// whatever it points at stays untouched.
#include "system/SafeFile.h"

#include "tests/support/HostLinks.h"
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

TEST(OpenForAppendRefusingLinks, RefusesASymbolicLinkAndLeavesItsTarget) {
    CScratchFolder folder(L"tavrin safe");
    const std::wstring target = folder / L"system file.txt";
    const std::wstring link = folder / L"setup.log";
    ASSERT_TRUE(testsupport::WriteFileBytes(target, "system\r\n"));
    ASSERT_TRUE(testsupport::MakeFileLink(link, target));
    CUniqueFileHandle file;
    DWORD error = 0;
    EXPECT_EQ(OpenForAppendRefusingLinks(link, file, error), SafeFileStatus::LinkRefused);
    EXPECT_FALSE(file);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_CANT_ACCESS_FILE));
    EXPECT_EQ(testsupport::ReadFileBytes(target), "system\r\n");
}

TEST(OpenForAppendRefusingLinks, RefusesADanglingSymbolicLinkAndCreatesNoTarget) {
    CScratchFolder folder(L"tavrin safe");
    const std::wstring target = folder / L"not yet.txt";
    const std::wstring link = folder / L"setup.log";
    // Made to an existing file (Wine lists a dangling link nowhere), which then goes.
    ASSERT_TRUE(testsupport::WriteFileBytes(target, "gone\r\n"));
    ASSERT_TRUE(testsupport::MakeFileLink(link, target));
    ASSERT_TRUE(::DeleteFileW(target.c_str()));
    SafeFileStatus status = SafeFileStatus::Opened;
    Append(link, "x", status);
    EXPECT_EQ(status, SafeFileStatus::LinkRefused);
    EXPECT_FALSE(testsupport::Exists(target));
}

TEST(OpenForAppendRefusingLinks, RefusesASecondHardLink) {
    CScratchFolder folder(L"tavrin safe");
    const std::wstring target = folder / L"system file.txt";
    const std::wstring link = folder / L"setup.log";
    ASSERT_TRUE(testsupport::WriteFileBytes(target, "system\r\n"));
    ASSERT_TRUE(::CreateHardLinkW(link.c_str(), target.c_str(), nullptr)) << ::GetLastError();
    SafeFileStatus status = SafeFileStatus::Opened;
    Append(link, "x", status);
    EXPECT_EQ(status, SafeFileStatus::HardLinkRefused);
    EXPECT_EQ(testsupport::ReadFileBytes(target), "system\r\n");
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

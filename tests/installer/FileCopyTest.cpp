// The copy of one file into a new name: bytes, attributes and time carried
// over; a file already there never touched; a failed copy leaves nothing.
#include "installer/FileCopy.h"

#include "system/UniqueHandle.h"
#include "tests/installer/InstallTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ShortcutFiles.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace installtest;
using namespace testsupport;

// Each test gets its own scratch folder, and one buffer in m_buffer is handed to every copy that
// test makes, so later copies start from whatever the earlier ones left in it.
class FileCopyTest : public ::testing::Test {
protected:
    FileCopyTest() : m_scratch(L"FileCopy") {}
    std::wstring Path(const wchar_t* name) const { return m_scratch.Path() + L"\\" + name; }

    // Copies `source` to `target` with its listing's attributes and time.
    bool Copy(const std::wstring& source, const std::wstring& target) {
        WIN32_FIND_DATAW entry{};
        // The source's attributes and last-write time come from its directory listing, so a
        // missing source ends here with false before CopyToNewFile is reached.
        CUniqueFindHandle find(::FindFirstFileW(source.c_str(), &entry));
        if (!find) return false;
        return CopyToNewFile(source, target, entry.dwFileAttributes, entry.ftLastWriteTime, m_buffer);
    }

    // A failed GetFileAttributesExW is not checked: the zeroed data then gives a zero time, which
    // fails the comparison against a set time.
    static FILETIME LastWrite(const std::wstring& path) {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
        return data.ftLastWriteTime;
    }

    CScratchFolder m_scratch;
    std::vector<char> m_buffer;
};

// Each size gets its own source and target name, so no copy lands on a file an earlier pass made.
TEST_F(FileCopyTest, CarriesTheBytesOfFilesAroundTheBufferSize) {
    // Empty, one byte, just under, at and over one 64 KB buffer, and several.
    const size_t sizes[] = {0, 1, 65535, 65536, 65537, 3 * 65536 + 17};
    for (size_t size : sizes) {
        std::string bytes(size, '\0');
        // Mixing the size into the pattern makes files of different lengths differ byte for byte:
        // at i = 1, size 65536 gives (131 + 65536) & 0xFF = 131, while size 65535 gives 130.
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + size) & 0xFF);
        const std::wstring name = std::to_wstring(size);
        const std::wstring source = Path((L"source-" + name).c_str());
        const std::wstring target = Path((L"target-" + name).c_str());
        ASSERT_TRUE(WriteFileBytes(source, bytes));
        ASSERT_TRUE(Copy(source, target)) << size << " bytes: error " << ::GetLastError();
        EXPECT_EQ(ReadFileBytes(target), bytes) << size << " bytes";
    }
}

TEST_F(FileCopyTest, PassesTheReadOnlyAttributeAndTheLastWriteTimeOn) {
    const std::wstring source = Path(L"settings.dat");
    ASSERT_TRUE(WriteFileBytes(source, "kept as shipped"));
    // The handle asks only for FILE_WRITE_ATTRIBUTES, which is enough for SetFileTime on the
    // last-write time alone.
    CUniqueFileHandle handle(::CreateFileW(source.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(handle.valid());
    FILETIME shipped{};
    shipped.dwHighDateTime = 0x01D00000;  // 2014, far from now
    ASSERT_TRUE(::SetFileTime(handle.get(), nullptr, nullptr, &shipped));
    handle.reset();
    // Read-only is set after the time, and the copy must carry both over.
    ASSERT_TRUE(::SetFileAttributesW(source.c_str(), FILE_ATTRIBUTE_READONLY));

    const std::wstring target = Path(L"installed.dat");
    ASSERT_TRUE(Copy(source, target)) << ::GetLastError();
    EXPECT_EQ(ReadFileBytes(target), "kept as shipped");
    EXPECT_NE(::GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    const FILETIME copied = LastWrite(target);
    EXPECT_EQ(copied.dwHighDateTime, shipped.dwHighDateTime);
    EXPECT_EQ(copied.dwLowDateTime, shipped.dwLowDateTime);
    ::SetFileAttributesW(source.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FileCopyTest, AFileAlreadyThereIsRefusedAndLeftAsItWas) {
    const std::wstring source = Path(L"new.txt");
    const std::wstring target = Path(L"old.txt");
    ASSERT_TRUE(WriteFileBytes(source, "the new text, longer than the old"));
    ASSERT_TRUE(WriteFileBytes(target, "old"));
    EXPECT_FALSE(Copy(source, target));
    // The error is read at once after the refused copy, before any other call can overwrite it;
    // either of the two exists codes is accepted.
    const DWORD error = ::GetLastError();
    EXPECT_TRUE(error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) << error;
    EXPECT_EQ(ReadFileBytes(target), "old");
}

TEST_F(FileCopyTest, AMissingSourceCreatesNoTarget) {
    const std::wstring target = Path(L"never.txt");
    // Any time will do: with no source, no attributes or time should ever be applied.
    const FILETIME anyTime{};
    EXPECT_FALSE(CopyToNewFile(Path(L"missing.txt"), target, FILE_ATTRIBUTE_NORMAL, anyTime, m_buffer));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // A failed copy must leave no empty or partial target behind.
    EXPECT_FALSE(Exists(target));
}

}  // namespace

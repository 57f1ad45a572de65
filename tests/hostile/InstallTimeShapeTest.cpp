// "InstallTime.txt" of the wrong shape, read by the uninstaller's day
// counter: a folder in the file's place, a file locked by another program,
// lines past the 1023-byte limit, binary garbage, numbers out of the 32-bit
// range, a very large file. The counter shows "很多" (many) whenever no time
// can be read, says why on standard output, and never reads past a buffer.
#include "tests/hostile/GuardedHeap.h"
#include "tests/support/HostLinks.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestProcess.h"
#include "tests/support/TestRegistry.h"
#include "uninstaller/InstallAge.h"

#include "system/UniqueHandle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

using testsupport::CScratchFolder;

namespace {

// The marker path and what LoadInstallTime printed while reading it.
struct CLoadResult {
    bool known = false;
    std::int32_t time = -1;
    std::string output;
};

class InstallTimeShapes : public ::testing::Test {
protected:
    std::wstring MarkerPath() const { return m_folder.Path() + L"\\InstallTime.txt"; }

    void WriteMarker(const std::string& bytes) {
        CUniqueFileHandle file(::CreateFileW(MarkerPath().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(file.valid());
        DWORD written = 0;
        ASSERT_TRUE(::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
        ASSERT_EQ(written, bytes.size());
    }

    CLoadResult Load() {
        CLoadResult result;
        ::testing::internal::CaptureStdout();
        {
            CGuardedHeapScope guard;
            result.known = LoadInstallTime(m_folder.Path(), result.time);
        }
        std::fflush(stdout);
        result.output = ::testing::internal::GetCapturedStdout();
        return result;
    }

    CScratchFolder m_folder{L"install-time"};
};

}  // namespace

TEST_F(InstallTimeShapes, AFolderNamedLikeTheMarkerIsReportedAndShowsMany) {
    ASSERT_TRUE(::CreateDirectoryW(MarkerPath().c_str(), nullptr));
    const CLoadResult result = Load();
    EXPECT_FALSE(result.known);
    EXPECT_EQ(result.time, -1) << "untouched";
    EXPECT_NE(result.output.find("CreateFileW failed for "), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("InstallTime.txt: error 5"), std::string::npos) << result.output;
    EXPECT_EQ(DayCountTextForFolder(m_folder.Path()), L"很多");
}

TEST_F(InstallTimeShapes, AMissingMarkerIsReportedWithItsErrorCode) {
    const CLoadResult result = Load();
    EXPECT_FALSE(result.known);
    EXPECT_NE(result.output.find("InstallTime.txt: error 2"), std::string::npos) << result.output;
}

TEST_F(InstallTimeShapes, AMarkerLockedByAnotherProgramShowsMany) {
    WriteMarker("installtime 1700000000\r\n");
    CUniqueFileHandle locked(::CreateFileW(MarkerPath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(locked.valid());
    const CLoadResult result = Load();
    EXPECT_FALSE(result.known);
    EXPECT_NE(result.output.find("InstallTime.txt: error 32"), std::string::npos) << result.output;
    locked.reset();
    EXPECT_TRUE(Load().known) << "readable again once the other program lets go";
}

TEST_F(InstallTimeShapes, WrongContentIsReportedAndShowsMany) {
    const std::string cases[] = {
        std::string(5000, 'x') + "\ninstalltime 1700000000\n",  // a line past 1023 bytes first
        "installtime 1700000000" + std::string(1100, ' ') + "\r\n",  // the marker line itself too long
        "installtime 4294967296\r\n",                               // beyond 32 bits
        "installtime 2147483648\r\n",
        "installtime -1\r\n",
        std::string(4096, '\0'),
        "\xff\xfei\0n\0s\0t\0a\0l\0l\0t\0i\0m\0e\0 \0001\0\r\0\n\0",  // UTF-16 with its mark
        "",
    };
    for (const std::string& content : cases) {
        WriteMarker(content);
        const CLoadResult result = Load();
        EXPECT_FALSE(result.known) << content.substr(0, 40);
        EXPECT_EQ(result.time, -1);
        EXPECT_NE(result.output.find("holds no valid \"installtime\" line"), std::string::npos) << result.output;
        EXPECT_EQ(DayCountTextForFolder(m_folder.Path()), L"很多");
    }
}

TEST_F(InstallTimeShapes, AHugeFileIsReadOnlyAsFarAsAMarkerCanReach) {
    // 8 MB of short lines, the marker line at the very end: past the first
    // megabyte nothing is read, so the time stays unknown.
    std::string content;
    while (content.size() < (8u << 20)) content += "padding line\r\n";
    WriteMarker(content + "installtime 1700000000\r\n");
    EXPECT_FALSE(Load().known);
    WriteMarker("installtime 1700000000\r\n" + content);
    const CLoadResult result = Load();
    EXPECT_TRUE(result.known);
    EXPECT_EQ(result.time, 1700000000);
    EXPECT_EQ(result.output, "");
}

// Random bytes and damaged markers: whatever the content, a time that is
// read is a positive 32-bit value that the content spells out after
// "installtime", and reading never leaves the buffers.
TEST_F(InstallTimeShapes, RandomAndDamagedMarkersNeverGiveAnImpossibleTime) {
    std::mt19937 random(0x1A57);
    int known = 0;
    for (int i = 0; i < 400; ++i) {
        std::string content = "installtime " + std::to_string(1 + random() % 2147483647u) + "\r\n";
        const int damages = static_cast<int>(random() % 4);
        for (int d = 0; d < damages; ++d) {
            const size_t at = random() % (content.size() + 1);
            switch (random() % 3) {
            case 0: content.insert(at, 1, static_cast<char>(random() % 256)); break;
            case 1: if (at < content.size()) content.erase(at, 1); break;
            default: content.insert(at, std::string(random() % 1500, static_cast<char>(random() % 256))); break;
            }
        }
        if (i % 10 == 0) {
            content.assign(random() % 3000, '\0');
            for (char& c : content) c = static_cast<char>(random() % 256);
        }
        WriteMarker(content);
        const CLoadResult result = Load();
        if (result.known) {
            ++known;
            EXPECT_GT(result.time, 0);
            EXPECT_NE(content.find(std::to_string(result.time)), std::string::npos);
            EXPECT_NE(content.find("installtime"), std::string::npos);
        } else {
            EXPECT_EQ(result.time, -1);
            EXPECT_FALSE(result.output.empty()) << "an unknown time is always explained";
        }
    }
    EXPECT_GT(known, 0);
    EXPECT_LT(known, 400);
}

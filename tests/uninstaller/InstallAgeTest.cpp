// The day counter: reading "InstallTime.txt" and counting UTC midnights.
#include "uninstaller/InstallAge.h"

#include "tests/support/HostLinks.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestProcess.h"
#include "tests/support/TestRegistry.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// One parse case: name labels the generated test, content is the marker file's bytes, known is
// whether ParseInstallTime must succeed and time is the value it must then give.
struct MarkerCase {
    const char* name;
    std::string content;
    bool known;
    std::int32_t time;
};

class InstallTimeParse : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(InstallTimeParse, FindsTheTimeOrKeepsItUnknown) {
    const MarkerCase& c = GetParam();
    // -12345 is a value no case in the table yields, so the check can tell whether a failed parse
    // wrote to time.
    std::int32_t time = -12345;
    EXPECT_EQ(ParseInstallTime(c.content, time), c.known);
    EXPECT_EQ(time, c.known ? c.time : -12345) << "a failed parse leaves the time untouched";
}

// The table pins the rules: a line whose first word after blanks or tabs is lower-case
// "installtime", then a positive decimal that fits in int32, with text after a blank allowed. The
// last matching line decides, even when its value is bad. A line over 1023 bytes stops the
// reading, so a marker before it is kept and one after it is never seen. LongestAllowedLine: the
// 22 characters of "installtime 1700000000" plus 1001 spaces make exactly 1023.
const MarkerCase kMarkerCases[] = {
    {"InstallerFormat", "installtime 1734000000\r\n", true, 1734000000},
    {"NoLineEnd", "installtime 1734000000", true, 1734000000},
    {"SecondLine", "version 3\ninstalltime 1700000000\n", true, 1700000000},
    {"LaterLineWins", "installtime 5\ninstalltime 7\n", true, 7},
    {"TabsAndBlanks", "  \tinstalltime\t 1600000000   extra\n", true, 1600000000},
    {"LargestInt32", "installtime 2147483647\n", true, 2147483647},
    {"Empty", "", false, 0},
    {"OtherWordOnly", "installed 1734000000\n", false, 0},
    {"CapitalI", "Installtime 1734000000\n", false, 0},
    {"NoValue", "installtime\n", false, 0},
    {"NotANumber", "installtime yesterday\n", false, 0},
    {"DigitsThenLetters", "installtime 12ab\n", false, 0},
    {"Overflow", "installtime 2147483648\n", false, 0},
    {"FarOverflow", "installtime 99999999999999999999999\n", false, 0},
    {"Zero", "installtime 0\n", false, 0},
    {"Negative", "installtime -86400\n", false, 0},
    {"LaterGarbageWins", "installtime 1700000000\ninstalltime xyz\n", false, 0},
    {"OverLongLineStopsReading", "installtime 1" + std::string(1100, '0') + "\n", false, 0},
    {"OverLongLineBeforeTheMarker", std::string(2000, 'x') + "\ninstalltime 1700000000\n", false, 0},
    {"OverLongLineAfterTheMarker", "installtime 1700000000\n" + std::string(2000, 'x') + "\ninstalltime 5\n", true,
     1700000000},
    {"LongestAllowedLine", "installtime 1700000000" + std::string(1023 - 22, ' ') + "\n", true, 1700000000},
    {"NulInsideTheWord", std::string("install\0time 1700000000\n", 24), false, 0},
};

// The lambda uses each case's name as the test name, so a failing case shows as, for example,
// Markers/InstallTimeParse.Overflow.
INSTANTIATE_TEST_SUITE_P(Markers, InstallTimeParse, ::testing::ValuesIn(kMarkerCases),
                         [](const ::testing::TestParamInfo<MarkerCase>& info) { return info.param.name; });

// The count is of UTC day boundaries crossed, not of whole 86400-second spans: two seconds across
// midnight count 1, while 86398 seconds within one day count 0.
TEST(DaysSinceInstall, CountsUtcMidnights) {
    const std::int32_t midnight = 1733961600;  // 2024-12-12 00:00:00 UTC
    EXPECT_EQ(DaysSinceInstall(midnight - 1, midnight + 1), 1) << "one second either side of midnight";
    EXPECT_EQ(DaysSinceInstall(midnight + 1, midnight + 86399), 0) << "same UTC day";
    EXPECT_EQ(DaysSinceInstall(midnight, midnight + 2 * 86400 + 5), 2);
    EXPECT_EQ(DaysSinceInstall(midnight + 3 * 86400, midnight), -3) << "an install in the future counts back";
}

// With no known time the fixed word is returned whatever the times; otherwise the signed day count
// as decimal text, so an install a day ahead of now shows "-1".
TEST(DayCountText, ShowsManyWithoutATime) {
    EXPECT_EQ(DayCountText(false, 0, 1733961600), L"很多");
    EXPECT_EQ(DayCountText(true, 1733961600 - 2 * 86400, 1733961600), L"2");
    EXPECT_EQ(DayCountText(true, 1733961600 + 86400, 1733961600), L"-1");
}

// Going back exactly 2 * 86400 seconds from the current clock always crosses two UTC midnights, so
// the expected text does not depend on the time of day.
TEST(LoadInstallTime, MarkerWrittenTwoDaysAgoShowsTwo) {
    CScratchFolder folder(L"InstallAge");
    const std::int32_t now = CurrentTime32();
    const std::int32_t twoDaysAgo = now - 2 * 86400;
    ASSERT_TRUE(WriteFileBytes(folder.Path() + L"\\InstallTime.txt",
                               "installtime " + std::to_string(twoDaysAgo) + "\r\n"));

    std::int32_t time = 0;
    ASSERT_TRUE(LoadInstallTime(folder.Path(), time));
    EXPECT_EQ(time, twoDaysAgo);
    // Exactly 2 * 86400 seconds always spans two UTC midnights.
    EXPECT_EQ(DayCountTextForFolder(folder.Path()), L"2");
}

TEST(LoadInstallTime, MissingOrGarbageMarkerKeepsMany) {
    CScratchFolder folder(L"InstallAge");
    // 77 must survive each failed load, as time does after a failed parse.
    std::int32_t time = 77;
    EXPECT_FALSE(LoadInstallTime(folder.Path(), time));
    EXPECT_EQ(time, 77);
    EXPECT_EQ(DayCountTextForFolder(folder.Path()), L"很多");

    ASSERT_TRUE(WriteFileBytes(folder.Path() + L"\\InstallTime.txt", "installtime soon\r\n"));
    EXPECT_FALSE(LoadInstallTime(folder.Path(), time));
    EXPECT_EQ(DayCountTextForFolder(folder.Path()), L"很多");

    // 4294967296 does not fit in int32, so the parse fails and the text falls back to the word.
    ASSERT_TRUE(WriteFileBytes(folder.Path() + L"\\InstallTime.txt", "installtime 4294967296\r\n"));
    EXPECT_EQ(DayCountTextForFolder(folder.Path()), L"很多");
}

// The folder name holds non-ASCII characters, so the marker is found only if the load keeps the
// path wide all the way to the file.
TEST(LoadInstallTime, ReadsFromAFolderWithAChineseName) {
    CScratchFolder scratch(L"InstallAge");
    const std::wstring folder = scratch.Path() + L"\\产品 文件夹";
    ASSERT_TRUE(WriteFileBytes(folder + L"\\InstallTime.txt", "installtime 1700000000\r\n"));
    std::int32_t time = 0;
    ASSERT_TRUE(LoadInstallTime(folder, time));
    EXPECT_EQ(time, 1700000000);
}

}  // namespace

// Free-space figure and label of the custom-install page.
#include "installer/DriveInfo.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <string>

namespace {

// The figure as a whole number; -1 when the text is not digits followed by "G".
long long Figure(const std::wstring& text) {
    if (text.size() < 2 || text.back() != L'G') return -1;
    long long value = 0;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (!std::iswdigit(text[i])) return -1;
        value = value * 10 + (text[i] - L'0');
    }
    return value;
}

// The system's own reading of the space free on C: for the calling user,
// taken before and after the call under test: free space moves while other
// tests write, so the figure must lie between the two readings (one unit of
// slack for the single-precision rounding). This is the known answer the
// figure is checked against, found without the code under test.
class CFreeSpaceOfC {
public:
    CFreeSpaceOfC() { m_bRead = Read(m_first); }
    // The second reading; true when both readings were made.
    bool Finish() { return m_bRead && Read(m_second); }
    long long LowestFigure() const { return static_cast<long long>(std::min(m_first, m_second) >> 30) - 1; }
    long long HighestFigure() const { return static_cast<long long>(std::max(m_first, m_second) >> 30) + 1; }

private:
    static bool Read(unsigned long long& bytes) {
        ULARGE_INTEGER available{};
        if (!::GetDiskFreeSpaceExW(L"C:\\", &available, nullptr, nullptr)) return false;
        bytes = available.QuadPart;
        return true;
    }
    bool m_bRead = false;
    unsigned long long m_first = 0;
    unsigned long long m_second = 0;
};

// Checks a free-space text of C: against the system's readings around it.
void ExpectFigureOfC(const std::wstring& text, CFreeSpaceOfC& reading) {
    ASSERT_TRUE(reading.Finish()) << "GetDiskFreeSpaceExW(C:) failed";
    const long long figure = Figure(text);
    EXPECT_GE(figure, reading.LowestFigure());
    EXPECT_LE(figure, reading.HighestFigure());
}

TEST(FreeSpaceText, GivesWholeGibibytesOfTheDrive) {
    CFreeSpaceOfC reading;
    const std::wstring text = FreeSpaceText(L"C:");
    ExpectFigureOfC(text, reading);
}

TEST(FreeSpaceText, UnknownDrivesGiveZero) {
    EXPECT_EQ(FreeSpaceText(L"abc"), L"0G");
    EXPECT_EQ(FreeSpaceText(L""), L"0G");
    EXPECT_EQ(FreeSpaceText(L"Q:\\no such folder\\x"), L"0G");
}

// What the page shows for an install path. `check` says how its free-space
// text is checked: against `freeSpace`, as the figure of C: against the
// system's readings, or not at all (this prefix's D: may be any folder).
enum class FreeSpaceCheck { Fixed, FigureOfC, LabelOnly };
struct CDriveTextsCase {
    const char* name;
    const wchar_t* path;
    const wchar_t* location;
    FreeSpaceCheck check;
    const wchar_t* freeSpace;
};

class DriveInfoTextsTest : public ::testing::TestWithParam<CDriveTextsCase> {};

TEST_P(DriveInfoTextsTest, LabelAndFigureOfThePathsDrive) {
    CFreeSpaceOfC reading;
    const CDriveInfoTexts texts = DriveInfoTexts(GetParam().path);
    EXPECT_EQ(texts.location, GetParam().location);
    switch (GetParam().check) {
        case FreeSpaceCheck::Fixed:
            EXPECT_EQ(texts.freeSpace, GetParam().freeSpace);
            break;
        case FreeSpaceCheck::FigureOfC:
            ExpectFigureOfC(texts.freeSpace, reading);
            break;
        case FreeSpaceCheck::LabelOnly:
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, DriveInfoTextsTest,
    ::testing::Values(
        // The drive is the text before the first backslash.
        CDriveTextsCase{"DriveBeforeTheFirstBackslash", L"C:\\Games\\Net", L"C盘可用空间：", FreeSpaceCheck::FigureOfC,
                        nullptr},
        // A text without backslash is its own drive, and cannot be queried.
        CDriveTextsCase{"TextWithoutBackslashIsItsOwnDrive", L"abc", L"abc盘可用空间：", FreeSpaceCheck::Fixed, L"0G"},
        CDriveTextsCase{"EmptyPathShowsZeroAndTheBareLabel", L"", L"盘可用空间：", FreeSpaceCheck::Fixed, L"0G"},
        CDriveTextsCase{"DriveLetterOfAnotherDrive", L"D:\\Games", L"D盘可用空间：", FreeSpaceCheck::LabelOnly, nullptr}),
    [](const ::testing::TestParamInfo<CDriveTextsCase>& info) { return std::string(info.param.name); });

}  // namespace

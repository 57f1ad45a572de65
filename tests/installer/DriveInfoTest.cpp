// Free-space figure and label of the custom-install page.
#include "installer/DriveInfo.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cwctype>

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

TEST(FreeSpaceText, GivesWholeGibibytesOfTheDrive) {
    ULARGE_INTEGER before{};
    ASSERT_TRUE(::GetDiskFreeSpaceExW(L"C:\\", &before, nullptr, nullptr));
    const long long figure = Figure(FreeSpaceText(L"C:"));
    ULARGE_INTEGER after{};
    ASSERT_TRUE(::GetDiskFreeSpaceExW(L"C:\\", &after, nullptr, nullptr));
    // Free space moves while other tests write; the figure lies between the
    // two readings (one unit of slack for the single-precision rounding).
    const long long low = static_cast<long long>(std::min(before.QuadPart, after.QuadPart) >> 30);
    const long long high = static_cast<long long>(std::max(before.QuadPart, after.QuadPart) >> 30);
    EXPECT_GE(figure, low - 1);
    EXPECT_LE(figure, high + 1);
}

TEST(FreeSpaceText, UnknownDrivesGiveZero) {
    EXPECT_EQ(FreeSpaceText(L"abc"), L"0G");
    EXPECT_EQ(FreeSpaceText(L""), L"0G");
    EXPECT_EQ(FreeSpaceText(L"Q:\\no such folder\\x"), L"0G");
}

TEST(DriveInfoTexts, TakesTheDriveBeforeTheFirstBackslash) {
    const CDriveInfoTexts texts = DriveInfoTexts(L"C:\\Games\\Net");
    EXPECT_EQ(texts.location, L"C盘可用空间：");
    EXPECT_EQ(texts.freeSpace, FreeSpaceText(L"C:"));
}

TEST(DriveInfoTexts, TextWithoutBackslashIsItsOwnDrive) {
    const CDriveInfoTexts texts = DriveInfoTexts(L"abc");
    EXPECT_EQ(texts.freeSpace, L"0G");
    EXPECT_EQ(texts.location, L"abc盘可用空间：");
}

TEST(DriveInfoTexts, EmptyPathShowsZeroAndTheBareLabel) {
    const CDriveInfoTexts texts = DriveInfoTexts(L"");
    EXPECT_EQ(texts.freeSpace, L"0G");
    EXPECT_EQ(texts.location, L"盘可用空间：");
}

TEST(DriveInfoTexts, DriveLetterOfAnotherDrive) {
    EXPECT_EQ(DriveInfoTexts(L"D:\\Games").location, L"D盘可用空间：");
}

}  // namespace

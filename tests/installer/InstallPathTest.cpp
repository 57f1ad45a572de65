// The check of the install folder typed into the edit or picked in the browser.
#include "installer/InstallPath.h"

#include <gtest/gtest.h>

namespace {

// One table row: the text as typed, the check result expected, and, for Ok cases only, the
// canonical form the check must write back; refused rows carry nullptr there.
struct CPathCase {
    const wchar_t* typed;
    InstallPathCheck expected;
    const wchar_t* canonical;  // for Ok
};

class InstallPathTable : public ::testing::TestWithParam<CPathCase> {};

TEST_P(InstallPathTable, ChecksAndCanonicalises) {
    const CPathCase& c = GetParam();
    // A sentinel: it shows whether CheckInstallPath wrote to its out parameter, which a refused
    // path must leave as it was.
    std::wstring canonical = L"untouched";
    EXPECT_EQ(CheckInstallPath(c.typed, canonical), c.expected) << c.typed;
    // Refused rows have no canonical text to compare, so they are checked against the sentinel
    // instead.
    if (c.expected == InstallPathCheck::Ok)
        EXPECT_EQ(canonical, c.canonical) << c.typed;
    else
        EXPECT_EQ(canonical, L"untouched") << c.typed;
}

// The rows show what canonicalising does: it trims blanks around the path, turns forward slashes
// into backslashes, collapses doubled backslashes and drops trailing ones. A bare drive stays as
// "C:". For example, "D:/Games/Net" becomes "D:\Games\Net". A "\\?\" prefix counts as a bad
// character, a server name without a share counts as relative, and so does any ".." part, even
// inside an absolute path.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstallPathTable,
    ::testing::Values(
        CPathCase{L"", InstallPathCheck::Empty, nullptr},
        CPathCase{L"   \t ", InstallPathCheck::Empty, nullptr},
        CPathCase{L"abc", InstallPathCheck::Relative, nullptr},
        CPathCase{L"Program Files\\TavrinIP", InstallPathCheck::Relative, nullptr},
        CPathCase{L"\\Games", InstallPathCheck::Relative, nullptr},
        CPathCase{L"C:Games", InstallPathCheck::Relative, nullptr},
        CPathCase{L"..\\Games", InstallPathCheck::Relative, nullptr},
        CPathCase{L"C:\\Games\\..\\Other", InstallPathCheck::Relative, nullptr},
        CPathCase{L"\\\\server", InstallPathCheck::Relative, nullptr},
        CPathCase{L"\\\\server\\", InstallPathCheck::Relative, nullptr},
        CPathCase{L"\\\\?\\C:\\Games", InstallPathCheck::BadCharacter, nullptr},
        CPathCase{L"C:\\Ga?mes", InstallPathCheck::BadCharacter, nullptr},
        CPathCase{L"C:\\Games\\a:b", InstallPathCheck::BadCharacter, nullptr},
        CPathCase{L"C:\\Games|x", InstallPathCheck::BadCharacter, nullptr},
        CPathCase{L"C:\\Ga\"mes", InstallPathCheck::BadCharacter, nullptr},
        CPathCase{L"C:\\Ga\x0001mes", InstallPathCheck::BadCharacter, nullptr},
        CPathCase{L"C:", InstallPathCheck::Ok, L"C:"},
        CPathCase{L"C:\\", InstallPathCheck::Ok, L"C:"},
        CPathCase{L"d:\\", InstallPathCheck::Ok, L"d:"},
        CPathCase{L"C:\\Program Files (x86)", InstallPathCheck::Ok, L"C:\\Program Files (x86)"},
        CPathCase{L"C:\\Program Files (x86)\\", InstallPathCheck::Ok, L"C:\\Program Files (x86)"},
        CPathCase{L"C:\\Games\\\\", InstallPathCheck::Ok, L"C:\\Games"},
        CPathCase{L"  D:\\Games  ", InstallPathCheck::Ok, L"D:\\Games"},
        CPathCase{L"D:/Games/Net", InstallPathCheck::Ok, L"D:\\Games\\Net"},
        CPathCase{L"D:\\\\Games\\\\Net", InstallPathCheck::Ok, L"D:\\Games\\Net"},
        CPathCase{L"\\\\server\\share", InstallPathCheck::Ok, L"\\\\server\\share"},
        CPathCase{L"\\\\server\\share\\apps\\", InstallPathCheck::Ok, L"\\\\server\\share\\apps"},
        CPathCase{L"C:\\软件\\安装测试", InstallPathCheck::Ok, L"C:\\软件\\安装测试"}));

// The edit's text is taken in full: nothing is cut at 31 or 32 characters.
TEST(InstallPath, KeepsLongPathsWhole) {
    const std::wstring typed = L"C:\\A folder name that is much longer than thirty-one characters\\sub";
    ASSERT_GT(typed.size(), 40u);
    std::wstring canonical;
    // The path has no slashes, doubled or trailing separators to rewrite, so the canonical form
    // must equal the typed text character for character.
    ASSERT_EQ(CheckInstallPath(typed, canonical), InstallPathCheck::Ok);
    EXPECT_EQ(canonical, typed);
}

TEST(InstallPath, RefusesWhatWouldNotFitTheDirectoryLimit) {
    // "C:\" is three characters, so this path is exactly kMaxInstallPathLength long: the longest
    // one accepted. Appending one more letter must give TooLong.
    const std::wstring longest = L"C:\\" + std::wstring(kMaxInstallPathLength - 3, L'a');
    std::wstring canonical;
    EXPECT_EQ(CheckInstallPath(longest, canonical), InstallPathCheck::Ok);
    EXPECT_EQ(canonical.size(), kMaxInstallPathLength);
    EXPECT_EQ(CheckInstallPath(longest + L"b", canonical), InstallPathCheck::TooLong);
    // Trailing backslashes do not count against the limit.
    EXPECT_EQ(CheckInstallPath(longest + L"\\\\", canonical), InstallPathCheck::Ok);
}

TEST(InstallPath, EveryRefusalHasAMessage) {
    // Ok has an empty message, while each refusal below needs text for the user.
    EXPECT_TRUE(InstallPathMessage(InstallPathCheck::Ok).empty());
    for (InstallPathCheck check : {InstallPathCheck::Empty, InstallPathCheck::Relative,
                                   InstallPathCheck::BadCharacter, InstallPathCheck::TooLong})
        EXPECT_FALSE(InstallPathMessage(check).empty());
    // Empty and Relative must not share one text, so the message tells a blank field apart from a
    // path that is not absolute.
    EXPECT_NE(InstallPathMessage(InstallPathCheck::Empty), InstallPathMessage(InstallPathCheck::Relative));
}

}  // namespace

// Code-page conversions. This program runs twice: with Wine's default ANSI
// code page (1252) and with 936 (LC_ALL=zh_CN.UTF-8); the cases check which.
#include "client/TextConversion.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

bool AnsiIs936() { return ::GetACP() == 936; }

}  // namespace

TEST(TextConversion, ReportsTheExpectedCodePage) {
    const char* lcAll = std::getenv("LC_ALL");
    const bool wantChinese = lcAll != nullptr && std::string(lcAll).rfind("zh_CN", 0) == 0;
    EXPECT_EQ(AnsiIs936(), wantChinese) << "GetACP() = " << ::GetACP();
}

TEST(TextConversion, AsciiRoundTrip) {
    std::string ansi;
    ASSERT_TRUE(WideToAnsi(L"C:\\Program Files\\TavrinIP", ansi));
    EXPECT_EQ(ansi, "C:\\Program Files\\TavrinIP");
    std::wstring wide;
    ASSERT_TRUE(AnsiToWide(ansi, wide));
    EXPECT_EQ(wide, L"C:\\Program Files\\TavrinIP");
}

TEST(TextConversion, WideToAnsiStopsAtNul) {
    std::string ansi;
    ASSERT_TRUE(WideToAnsi(std::wstring(L"ab\0cd", 5), ansi));
    EXPECT_EQ(ansi, "ab");
    ASSERT_TRUE(WideToAnsi(L"", ansi));
    EXPECT_EQ(ansi, "");
}

TEST(TextConversion, ChineseThroughAnsi) {
    const std::wstring chinese = L"\x5b89\x88c5";  // 安装
    std::string ansi = "unchanged";
    ASSERT_TRUE(WideToAnsi(chinese, ansi));
    if (AnsiIs936()) {
        EXPECT_EQ(ansi, "\xb0\xb2\xd7\xb0");
        std::wstring back;
        ASSERT_TRUE(AnsiToWide(ansi, back));
        EXPECT_EQ(back, chinese);
    } else {
        EXPECT_EQ(ansi, "??");  // the system default character of code page 1252
    }
}

TEST(TextConversion, AnsiToWideUntilNul) {
    EXPECT_EQ(AnsiToWideUntilNul("00-1A-2B-3C-4D-5E"), L"00-1A-2B-3C-4D-5E");
    EXPECT_EQ(AnsiToWideUntilNul(std::string("ab\0cd", 5)), L"ab");
    EXPECT_EQ(AnsiToWideUntilNul(""), L"");
    if (AnsiIs936()) {
        // One two-byte character converts to one unit; the saved unit stays a blank.
        EXPECT_EQ(AnsiToWideUntilNul("\xb0\xb2"), L"\x5b89 ");
    } else {
        EXPECT_EQ(AnsiToWideUntilNul("\xe9"), L"\xe9");
    }
}

TEST(TextConversion, GbkToUtf8) {
    const std::string empty = GbkToUtf8("");
    EXPECT_EQ(empty, std::string("\0\0", 2));
    EXPECT_STREQ(empty.c_str(), "");

    const std::string ascii = GbkToUtf8("client_num=00-1A&type=1");
    EXPECT_EQ(ascii, std::string("client_num=00-1A&type=1\0\0", 25));

    // GBK bytes are read as code page 936 whatever the system code page is.
    EXPECT_EQ(GbkToUtf8("\xb0\xb2\xd7\xb0"), std::string("\xe5\xae\x89\xe8\xa3\x85\0\0", 8));
    EXPECT_EQ(GbkToUtf8(std::string("ab\0cd", 5)), std::string("ab\0\0", 4));
}

TEST(TextConversion, BodyChainOfWideText) {
    // wide -> ANSI -> read as GBK -> UTF-8: faithful only when the ANSI code page is 936.
    std::string ansi;
    ASSERT_TRUE(WideToAnsi(L"user=\x5f20\x4e09", ansi));  // 张三
    const std::string utf8 = GbkToUtf8(ansi);
    if (AnsiIs936())
        EXPECT_STREQ(utf8.c_str(), "user=\xe5\xbc\xa0\xe4\xb8\x89");
    else
        EXPECT_STREQ(utf8.c_str(), "user=??");
}

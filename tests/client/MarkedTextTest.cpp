// Extraction of the text between the configuration page's markers.
#include "client/MarkedPage.h"

#include <gtest/gtest.h>

// Each case pairs a page with the text expected back. With no start marker the text is taken from
// byte 6, as if a six-character start marker led the page: "xxxxxxyz" then the end marker gives
// "yz", and an end marker that begins before byte 6 gives nothing.
TEST(MarkedText, Cases) {
    struct Case {
        const char* what;
        std::string page;
        std::string text;
    };
    const Case cases[] = {
        {"markers around abc", "5B2D3Eabc3C2D5D", "abc"},
        {"text around the markers", "GIF89a..5B2D3Eabc3C2D5D..tail 3C2D5D", "abc"},
        {"nothing between", "xx5B2D3E3C2D5Dyy", ""},
        {"end marker first", "3C2D5D5B2D3Eabc3C2D5D", ""},
        {"no start marker", "xxxxxxyz3C2D5D", "yz"},
        {"no start marker, end marker too early", "xxxx3C2D5D", ""},
        {"no end marker", "5B2D3Eabc", ""},
        {"empty page", "", ""},
        {"NUL cuts the text", std::string("5B2D3Eab\0cd3C2D5D", 17), "ab"},
        {"lower-case markers are not markers", "5b2d3eabc3c2d5d", ""},
        {"second start marker is text", "5B2D3Ea5B2D3Eb3C2D5D", "a5B2D3Eb"},
    };
    for (const Case& c : cases) EXPECT_EQ(ExtractMarkedText(c.page), c.text) << c.what;
}

TEST(MarkedText, OnlyTheFirst10240BytesAreSearched) {
    // The filler is kMarkedPageLimit - 6 bytes long, so the six-character start marker fills the
    // last bytes inside the limit and the whole end marker lies past it.
    std::string page(kMarkedPageLimit - 6, 'x');
    page += "5B2D3Eabc3C2D5D";  // starts within the limit, ends beyond it
    EXPECT_EQ(ExtractMarkedText(page), "");

    std::string inside = "5B2D3Eabc3C2D5D" + std::string(kMarkedPageLimit, 'x');
    EXPECT_EQ(ExtractMarkedText(inside), "abc");

    // The end marker's last byte is the page's byte 10240: still found.
    std::string edge = "5B2D3Eabc" + std::string(kMarkedPageLimit - 15, 'x') + "3C2D5D";
    ASSERT_EQ(edge.size(), kMarkedPageLimit);
    EXPECT_EQ(ExtractMarkedText(edge), "abc" + std::string(kMarkedPageLimit - 15, 'x'));
}

// The resource file: colours, images, named styles and per-tag defaults reach
// the painted elements in that order of precedence; a bad file is refused
// with its line and leaves the previous resources in place.
#include "tests/support/ToolkitTestSupport.h"

namespace {

// A 2 x 2 24-bit BMP of one colour, written by hand (GDI+ reads it).
std::string SolidBitmap(BYTE red, BYTE green, BYTE blue) {
    // A 14-byte file header plus a 40-byte info header put the pixels at byte 54; each row of 2
    // pixels * 3 bytes is padded to 8, so the file is 54 + 2 * 8 = 70 bytes. The positive height
    // stores rows bottom-up, which does not matter here since every pixel has the same colour.
    std::string file;
    // Writes each field little-endian, as BMP fields are stored.
    auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) file.push_back(static_cast<char>((v >> (8 * i)) & 0xFF)); };
    auto put16 = [&](uint16_t v) { for (int i = 0; i < 2; ++i) file.push_back(static_cast<char>((v >> (8 * i)) & 0xFF)); };
    const uint32_t rowBytes = 8;  // 2 pixels * 3 bytes, padded to 4
    file += "BM";
    put32(54 + rowBytes * 2);
    put32(0);
    put32(54);
    put32(40);
    put32(2);
    put32(2);
    put16(1);
    put16(24);
    // Compression 0 is BI_RGB: plain pixels, no colour masks.
    put32(0);
    put32(rowBytes * 2);
    // 2835 pixels per metre is about 72 DPI, in both directions.
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    for (int row = 0; row < 2; ++row) {
        for (int pixel = 0; pixel < 2; ++pixel) {
            // Each pixel is stored blue, green, red, the reverse of the argument order.
            file.push_back(static_cast<char>(blue));
            file.push_back(static_cast<char>(green));
            file.push_back(static_cast<char>(red));
        }
        // Two zero bytes bring each 6-byte row up to the 8 bytes in rowBytes.
        file += std::string(2, '\0');
    }
    return file;
}

// One entry of each kind: the font lists two faces separated by a semicolon, the image names
// dot.bmp written by SetUp, the style refers to the colour brand by name, and the default gives
// every element tag a blue background.
const char kGoodResource[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<resource>
  <color name="brand" value="#FF0000"/>
  <color name="field" value="#00FF00"/>
  <font name="big" face="Microsoft YaHei;WenQuanYi Micro Hei" size="30" weight="bold"/>
  <image name="dot" file="dot.bmp"/>
  <style name="filled" bg="brand"/>
  <default tag="element" bg="#0000FF"/>
</resource>
)";

// Each element shows one level of precedence: ID_Default gets only the tag's default, ID_Styled
// the style over it, ID_Own the style and its own bg, which wins. #80000000 is read with the alpha
// byte first, giving half-transparent black.
const char kColourLayout[] = R"(<window size="300,200" bg="#FFFFFF">
  <element id="ID_Default" rect="0,0,40,40"/>
  <element id="ID_Styled" rect="50,0,40,40" style="filled"/>
  <element id="ID_Own" rect="100,0,40,40" style="filled" bg="field"/>
  <picture id="ID_Picture" rect="150,0,40,40" image="dot"/>
  <element id="ID_Translucent" rect="200,0,40,40" bg="#80000000"/>
  <text id="ID_Big" rect="0,50,200,40" text="大" font="big"/>
</window>
)";

class ResourceTest : public CToolkitTest {
protected:
    // Each test gets dot.bmp before loading kGoodResource, whose image entry would otherwise be
    // refused as a missing image file.
    void SetUp() override { WriteFile(L"dot.bmp", SolidBitmap(0x12, 0x34, 0x56)); }
};

TEST_F(ResourceTest, DefaultsStylesAndOwnAttributesPaintInThatOrder) {
    ASSERT_TRUE(LoadResource(kGoodResource)) << Narrow(LastError());
    const HWINDOW window = LoadLayout(kColourLayout);
    ASSERT_NE(window, nullptr) << Narrow(LastError());
    EXPECT_EQ(PixelAt(Native(window, L"ID_Default"), 20, 20), RGB(0, 0, 255)) << "the tag's default";
    EXPECT_EQ(PixelAt(Native(window, L"ID_Styled"), 20, 20), RGB(255, 0, 0)) << "the named style over the default";
    EXPECT_EQ(PixelAt(Native(window, L"ID_Own"), 20, 20), RGB(0, 255, 0)) << "the element's own attribute last";
    EXPECT_EQ(PixelAt(Native(window, L"ID_Picture"), 20, 20), RGB(0x12, 0x34, 0x56)) << "the resource image";
}

// The last check reads (199, 2), the top-right corner of the 200-pixel-wide text element, away
// from its glyph.
TEST_F(ResourceTest, ElementsPaintWhatLiesBeneathThem) {
    ASSERT_TRUE(LoadResource(kGoodResource)) << Narrow(LastError());
    const HWINDOW window = LoadLayout(kColourLayout);
    ASSERT_NE(window, nullptr) << Narrow(LastError());
    // Half-transparent black over the window's white.
    const COLORREF blended = PixelAt(Native(window, L"ID_Translucent"), 20, 20);
    // Alpha 0x80 = 128 over white gives 255 * (255 - 128) / 255 = 127 per channel, with 2 of
    // tolerance for rounding.
    EXPECT_NEAR(GetRValue(blended), 127, 2);
    EXPECT_NEAR(GetGValue(blended), 127, 2);
    // A text element without a background shows the window's white around its text.
    EXPECT_EQ(PixelAt(Native(window, L"ID_Big"), 199, 2), RGB(255, 255, 255));
}

TEST_F(ResourceTest, AFontOfTheResourceFileIsUsed) {
    ASSERT_TRUE(LoadResource(kGoodResource)) << Narrow(LastError());
    const HWINDOW window = LoadLayout(kColourLayout);
    ASSERT_NE(window, nullptr) << Narrow(LastError());
    // A 30-pixel bold glyph leaves dark pixels well below the top 15 rows.
    const HWND text = Native(window, L"ID_Big");
    // Scans rows 22 to 39 of the first 40 columns, 18 * 40 = 720 pixels, counting those with red
    // below 100 as ink; more than 10 must be found there.
    int darkBelow = 0;
    for (int y = 22; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            if (GetRValue(PixelAt(text, x, y)) < 100) ++darkBelow;
        }
    }
    EXPECT_GT(darkBelow, 10);
}

// Same fields as CBadLayout, for a refused resource file.
struct CBadResource {
    const char* name;
    const char* text;
    unsigned line;
    const wchar_t* what;
};

const CBadResource kBadResources[] = {
    {"UnknownTag", "<resource>\n  <colour name=\"a\" value=\"#FFFFFF\"/>\n</resource>", 2, L"unknown tag <colour>"},
    {"BadColour", "<resource>\n\n  <color name=\"a\" value=\"white\"/>\n</resource>", 3, L"bad value \"white\" of attribute \"value\""},
    {"UnknownAttribute", "<resource>\n  <font name=\"f\" face=\"x\" colour=\"1\"/>\n</resource>", 2,
     L"unknown attribute \"colour\" on <font>"},
    {"MissingAttribute", "<resource>\n  <image name=\"i\"/>\n</resource>", 2, L"<image> needs the attribute \"file\""},
    {"ImageOutsideTheFolder", "<resource>\n  <image name=\"i\" file=\"..\\secret.png\"/>\n</resource>", 2,
     L"bad value \"..\\secret.png\" of attribute \"file\""},
    {"MissingImageFile", "<resource>\n  <image name=\"i\" file=\"absent.png\"/>\n</resource>", 2, L"image file"},
    {"BadStyleValue", "<resource>\n  <style name=\"s\" radius=\"round\"/>\n</resource>", 2, L"bad value \"round\" of attribute \"radius\""},
    {"DefaultsForAnUnknownTag", "<resource>\n  <default tag=\"slider\" bg=\"#FFFFFF\"/>\n</resource>", 2,
     L"bad value \"slider\" of attribute \"tag\""},
    {"WrongRoot", "<skin/>", 1, L"the root element must be <resource>"},
};

class BadResourceTest : public CToolkitTest, public ::testing::WithParamInterface<CBadResource> {};

// The good resources are loaded first; after the bad file is refused, ID_Styled must still paint
// red, so the style filled and the colour brand from the earlier load stay in use. dot.bmp is
// rewritten just before so that kGoodResource finds its image.
TEST_P(BadResourceTest, IsRefusedWithFileAndLineAndKeepsThePreviousResources) {
    WriteFile(L"dot.bmp", SolidBitmap(0, 0, 0));
    ASSERT_TRUE(LoadResource(kGoodResource)) << Narrow(LastError());
    EXPECT_FALSE(LoadResource(GetParam().text, L"bad.res"));
    const std::wstring expected = Folder() + L"\\bad.res(" + std::to_wstring(GetParam().line) + L"): " + GetParam().what;
    EXPECT_EQ(LastError().rfind(expected, 0), 0u) << "got:      " << Narrow(LastError()) << "\nexpected: " << Narrow(expected);
    const HWINDOW window = LoadLayout(kColourLayout);
    ASSERT_NE(window, nullptr) << Narrow(LastError());
    EXPECT_EQ(PixelAt(Native(window, L"ID_Styled"), 20, 20), RGB(255, 0, 0));
}

// Names each case after its name field.
INSTANTIATE_TEST_SUITE_P(Cases, BadResourceTest, ::testing::ValuesIn(kBadResources),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

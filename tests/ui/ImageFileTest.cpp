// Skin artwork in BMP files, read by the toolkit itself: 24- and 32-bit
// pixels, rows stored bottom-up or top-down, straight alpha through the
// BI_BITFIELDS masks, and files it cannot take refused with their line.
#include "tests/support/ToolkitTestSupport.h"

#include <cstdint>
#include <vector>

namespace {

struct CPixel {
    BYTE red, green, blue, alpha;
};

// A BMP of `rows` (top row first), written by hand: 24 bits, or 32 bits with
// a version 5 header and alpha masks (`withAlphaMasks`) or plain BI_RGB.
std::string BitmapFile(const std::vector<std::vector<CPixel>>& rows, int bitsPerPixel, bool withAlphaMasks,
                       bool topDown) {
    std::string file;
    auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) file.push_back(static_cast<char>((v >> (8 * i)) & 0xFF)); };
    auto put16 = [&](uint16_t v) { for (int i = 0; i < 2; ++i) file.push_back(static_cast<char>((v >> (8 * i)) & 0xFF)); };
    const uint32_t width = static_cast<uint32_t>(rows.front().size());
    const uint32_t height = static_cast<uint32_t>(rows.size());
    const uint32_t rowBytes = (width * (bitsPerPixel / 8) + 3) & ~3u;
    const uint32_t headerBytes = withAlphaMasks ? 124 : 40;
    const uint32_t offset = 14 + headerBytes;
    file += "BM";
    put32(offset + rowBytes * height);
    put32(0);
    put32(offset);
    put32(headerBytes);
    put32(width);
    put32(topDown ? static_cast<uint32_t>(-static_cast<int32_t>(height)) : height);
    put16(1);
    put16(static_cast<uint16_t>(bitsPerPixel));
    put32(withAlphaMasks ? 3 : 0);  // BI_BITFIELDS : BI_RGB
    put32(rowBytes * height);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    if (withAlphaMasks) {
        put32(0x00FF0000);
        put32(0x0000FF00);
        put32(0x000000FF);
        put32(0xFF000000);
        file += std::string(124 - 56, '\0');
    }
    for (uint32_t i = 0; i < height; ++i) {
        const auto& row = rows[topDown ? i : height - 1 - i];
        std::string stored;
        for (const CPixel& pixel : row) {
            stored.push_back(static_cast<char>(pixel.blue));
            stored.push_back(static_cast<char>(pixel.green));
            stored.push_back(static_cast<char>(pixel.red));
            if (bitsPerPixel == 32) stored.push_back(static_cast<char>(pixel.alpha));
        }
        stored.resize(rowBytes, '\0');
        file += stored;
    }
    return file;
}

const char kArtResource[] = R"(<resource>
  <image name="art" file="art.bmp"/>
</resource>
)";

// The image drawn over white at its own size (40 x 40, nothing scaled): the
// top half is one colour, the bottom half another.
const char kArtLayout[] = R"(<window size="100,100" bg="#FFFFFF">
  <picture id="ID_Art" rect="0,0,40,40" image="art"/>
</window>
)";

struct CArtCase {
    const char* name;
    int bitsPerPixel;
    bool withAlphaMasks;
    bool topDown;
    BYTE alpha;          // of both pixels
    BYTE expectedShare;  // how much of the pixel's colour shows over white, of 255
};

const CArtCase kArtCases[] = {
    {"TwentyFourBitsBottomUp", 24, false, false, 0, 255},
    {"TwentyFourBitsTopDown", 24, false, true, 0, 255},
    {"ThirtyTwoBitsWithoutMasksAreOpaque", 32, false, false, 0, 255},
    {"AlphaMasksOpaque", 32, true, true, 255, 255},
    {"AlphaMasksHalfTransparent", 32, true, true, 128, 128},
    {"AlphaMasksBottomUpTransparent", 32, true, false, 0, 0},
};

class ImageFileTest : public CToolkitTest, public ::testing::WithParamInterface<CArtCase> {};

BYTE OverWhite(BYTE colour, BYTE share) { return static_cast<BYTE>((colour * share + 255 * (255 - share)) / 255); }

TEST_P(ImageFileTest, DrawsTheRowsInOrderWithTheirAlpha) {
    const CArtCase& art = GetParam();
    const CPixel top{200, 0, 0, art.alpha};
    const CPixel bottom{0, 0, 200, art.alpha};
    std::vector<std::vector<CPixel>> rows(40);
    for (size_t row = 0; row < rows.size(); ++row) rows[row].assign(40, row < 20 ? top : bottom);
    WriteFile(L"art.bmp", BitmapFile(rows, art.bitsPerPixel, art.withAlphaMasks, art.topDown));
    ASSERT_TRUE(LoadResource(kArtResource)) << Narrow(LastError());
    const HWINDOW window = LoadLayout(kArtLayout);
    ASSERT_NE(window, nullptr) << Narrow(LastError());
    const HWND picture = Native(window, L"ID_Art");
    const COLORREF upper = PixelAt(picture, 20, 4);
    const COLORREF lower = PixelAt(picture, 20, 35);
    EXPECT_NEAR(GetRValue(upper), OverWhite(200, art.expectedShare), 3);
    EXPECT_NEAR(GetBValue(upper), OverWhite(0, art.expectedShare), 3);
    EXPECT_NEAR(GetRValue(lower), OverWhite(0, art.expectedShare), 3);
    EXPECT_NEAR(GetBValue(lower), OverWhite(200, art.expectedShare), 3);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageFileTest, ::testing::ValuesIn(kArtCases),
                         [](const auto& info) { return std::string(info.param.name); });

class BrokenImageFileTest : public CToolkitTest {};

// Cut short, the file is no image for this reader nor for GDI+: the resource
// file is refused at the image's line and names the file.
TEST_F(BrokenImageFileTest, ATruncatedBmpIsRefusedWithItsLine) {
    std::string file = BitmapFile({{{1, 2, 3, 255}, {4, 5, 6, 255}}, {{7, 8, 9, 255}, {10, 11, 12, 255}}}, 32, true,
                                  true);
    file.resize(file.size() - 6);
    WriteFile(L"art.bmp", file);
    EXPECT_FALSE(LoadResource(kArtResource));
    const std::wstring expected = Folder() + L"\\resource.res(2): image file \"" + Folder() + L"\\art.bmp\"";
    EXPECT_EQ(LastError().rfind(expected, 0), 0u) << Narrow(LastError());
}

}  // namespace

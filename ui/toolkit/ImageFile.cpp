// Image files; see ImageFile.h.
#include "ui/toolkit/ImageFile.h"

#include "system/UniqueHandle.h"

#include <cstdint>
#include <cstring>
#include <cwctype>
#include <vector>

namespace xcgui {

namespace {

// Larger artwork is no skin's: such a file is left to GDI+.
constexpr std::int32_t kMaxSide = 4096;
// Caps what is read into memory at 64 MiB, which also keeps the size within the DWORD that
// ReadFile takes.
constexpr std::uint32_t kMaxFileBytes = 64u * 1024u * 1024u;

// Little-endian reads; the caller must have checked that at+3 (or at+1) lies inside the buffer.
std::uint32_t Read32(const std::vector<unsigned char>& bytes, size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

std::uint16_t Read16(const std::vector<unsigned char>& bytes, size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Only the last four characters are compared, case-insensitively, so "ART.BMP" matches and
// "art.bmpx" does not.
bool HasBmpExtension(const std::wstring& path) {
    if (path.size() < 4) return false;
    std::wstring extension = path.substr(path.size() - 4);
    for (wchar_t& c : extension) c = static_cast<wchar_t>(std::towlower(c));
    return extension == L".bmp";
}

bool ReadWholeFile(const std::wstring& path, std::vector<unsigned char>& bytes) {
    CUniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return false;
    LARGE_INTEGER size{};
    // A missing file, a failed size query or a file over the cap is refused before any buffer is
    // allocated.
    if (!::GetFileSizeEx(file.get(), &size) || size.QuadPart < 0 || size.QuadPart > kMaxFileBytes) return false;
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    // An empty file counts as read without calling ReadFile; DecodeBmp then refuses it as too
    // short. A short read refuses the file.
    return bytes.empty() || (::ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) &&
                             read == bytes.size());
}

// The pixels of an uncompressed 24- or 32-bit BMP as 0xAARRGGBB with
// straight (not premultiplied) alpha, top row first. False for anything this reader does not take.
bool DecodeBmp(const std::vector<unsigned char>& bytes, std::int32_t& width, std::int32_t& height,
               std::vector<std::uint32_t>& pixels) {
    constexpr size_t kFileHeaderBytes = 14;
    // 54 bytes at least: the 14-byte file header and a 40-byte info header, the smallest header
    // this reader takes.
    if (bytes.size() < kFileHeaderBytes + 40 || bytes[0] != 'B' || bytes[1] != 'M') return false;
    const std::uint32_t pixelOffset = Read32(bytes, 10);
    const std::uint32_t headerBytes = Read32(bytes, 14);
    // The declared header must fit inside the file, so the mask reads further down stay in bounds.
    if (headerBytes < 40 || kFileHeaderBytes + headerBytes > bytes.size()) return false;
    const std::int32_t rawWidth = static_cast<std::int32_t>(Read32(bytes, 18));
    const std::int32_t rawHeight = static_cast<std::int32_t>(Read32(bytes, 22));
    const std::uint16_t planes = Read16(bytes, 26);
    const std::uint16_t bitsPerPixel = Read16(bytes, 28);
    const std::uint32_t compression = Read32(bytes, 30);
    if (planes != 1 || (bitsPerPixel != 24 && bitsPerPixel != 32)) return false;
    // Negative heights mean top-down rows; bounding them by -kMaxSide also keeps the negation
    // later from overflowing.
    if (rawWidth <= 0 || rawWidth > kMaxSide || rawHeight == 0 || rawHeight < -kMaxSide || rawHeight > kMaxSide) {
        return false;
    }
    bool alpha = false;
    if (compression == BI_BITFIELDS) {
        // Only the usual layout, with an alpha mask from a version 4 header on.
        if (bitsPerPixel != 32 || headerBytes < 56) return false;
        // The four masks follow the 40-byte info header at 54, 58, 62 and 66; a header of at least
        // 56 bytes, checked to lie inside the file, covers all four.
        if (Read32(bytes, 54) != 0x00FF0000u || Read32(bytes, 58) != 0x0000FF00u || Read32(bytes, 62) != 0x000000FFu ||
            Read32(bytes, 66) != 0xFF000000u) {
            return false;
        }
        alpha = true;
    } else if (compression != BI_RGB) {
        return false;
    }
    const bool topDown = rawHeight < 0;
    width = rawWidth;
    height = topDown ? -rawHeight : rawHeight;
    const size_t pixelBytes = bitsPerPixel / 8;
    // Rows are padded to a multiple of 4 bytes: width 5 at 24 bits gives 15+3 = 18, rounded down
    // to 16.
    const size_t rowBytes = (static_cast<size_t>(width) * pixelBytes + 3) & ~static_cast<size_t>(3);
    // Checking the offset first keeps the subtraction from wrapping, and dividing instead of
    // multiplying rows by row bytes keeps the size check from overflowing.
    if (pixelOffset > bytes.size() || (bytes.size() - pixelOffset) / rowBytes < static_cast<size_t>(height)) {
        return false;
    }
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    for (std::int32_t row = 0; row < height; ++row) {
        // Bottom-up files store the last displayed row first, so row 0 of the result comes from
        // stored row height-1.
        const size_t stored = topDown ? static_cast<size_t>(row) : static_cast<size_t>(height - 1 - row);
        const unsigned char* source = bytes.data() + pixelOffset + stored * rowBytes;
        std::uint32_t* target = pixels.data() + static_cast<size_t>(row) * static_cast<size_t>(width);
        for (std::int32_t x = 0; x < width; ++x, source += pixelBytes) {
            // Without BI_BITFIELDS the fourth byte of a 32-bit pixel is ignored and every pixel is
            // opaque; 24-bit pixels never read a fourth byte.
            const std::uint32_t a = alpha ? source[3] : 0xFFu;
            target[x] = (a << 24) | (static_cast<std::uint32_t>(source[2]) << 16) |
                        (static_cast<std::uint32_t>(source[1]) << 8) | source[0];
        }
    }
    return true;
}

}  // namespace

// A BMP that cannot be read or decoded here, or whose bitmap cannot be locked, falls through to
// GDI+ below.
std::unique_ptr<Gdiplus::Bitmap> LoadImageFile(const std::wstring& path) {
    if (HasBmpExtension(path)) {
        std::vector<unsigned char> bytes;
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::vector<std::uint32_t> pixels;
        if (ReadWholeFile(path, bytes) && DecodeBmp(bytes, width, height, pixels)) {
            auto bitmap = std::make_unique<Gdiplus::Bitmap>(width, height, PixelFormat32bppARGB);
            // A bitmap that GDI+ could not create is returned as it is; its status tells the
            // caller.
            if (bitmap->GetLastStatus() != Gdiplus::Ok) return bitmap;
            Gdiplus::Rect all(0, 0, width, height);
            Gdiplus::BitmapData data{};
            if (bitmap->LockBits(&all, Gdiplus::ImageLockModeWrite, PixelFormat32bppARGB, &data) == Gdiplus::Ok) {
                for (std::int32_t row = 0; row < height; ++row) {
                    // Copied row by row because the locked bitmap's stride may differ from width
                    // times 4 bytes.
                    std::memcpy(static_cast<unsigned char*>(data.Scan0) + static_cast<ptrdiff_t>(row) * data.Stride,
                                pixels.data() + static_cast<size_t>(row) * static_cast<size_t>(width),
                                static_cast<size_t>(width) * sizeof(std::uint32_t));
                }
                bitmap->UnlockBits(&data);
                return bitmap;
            }
        }
    }
    return std::make_unique<Gdiplus::Bitmap>(path.c_str());
}

}  // namespace xcgui

// Reading an image file into a GDI+ bitmap. Uncompressed BMP files are read
// here, pixel by pixel; every other file goes through GDI+, which decodes
// through the system's imaging component. Starting that component takes a
// program tens of milliseconds (under Wine it walks every codec in the
// registry) before its first window, so the skins ship their artwork as BMP.
#pragma once

#include <objidl.h>  // GDI+ needs it and WIN32_LEAN_AND_MEAN leaves it out
#include <gdiplus.h>

#include <memory>
#include <string>

namespace xcgui {

// The image at `path`. BMP files of 24 or 32 bits per pixel without
// compression (32 bits with BI_BITFIELDS masks for blue, green, red and
// alpha carry straight alpha; plain 32-bit pixels are opaque, as GDI+ reads
// them) are read here; any other file, BMP or not, by GDI+. The result's
// GetLastStatus() tells whether it could be read.
std::unique_ptr<Gdiplus::Bitmap> LoadImageFile(const std::wstring& path);

}  // namespace xcgui

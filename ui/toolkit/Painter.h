// Drawing primitives of the toolkit on a memory DC: anti-aliased rounded
// shapes, gradients, images and glyph strokes with GDI+, text with GDI.
#pragma once

#include "ui/toolkit/Values.h"

#include "system/UniqueHandle.h"

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

namespace Gdiplus {
class Bitmap;
class Graphics;
}  // namespace Gdiplus

namespace xcgui {

class CPainter {
public:
    explicit CPainter(HDC dc) noexcept : m_hDc(dc) {}
    HDC Dc() const noexcept { return m_hDc; }

    // to: gradient end (same as from for a plain fill); vertical: top to bottom.
    void FillRound(const RECT& rect, int radius, Argb from, Argb to, bool vertical) const;
    void StrokeRound(const RECT& rect, int radius, Argb color, int width) const;
    void Image(Gdiplus::Bitmap* image, const RECT& rect) const;
    void Polyline(const POINT* points, int count, Argb color, float width) const;
    // Text in an opaque colour; flags are DrawText flags.
    void Text(const std::wstring& text, const RECT& rect, HFONT font, Argb color, UINT flags) const;

private:
    HDC m_hDc;
};

// An off-screen 32-bit bitmap selected into a memory DC, for flicker-free
// painting; Blit copies it to the target.
class COffscreen {
public:
    COffscreen(HDC compatible, int width, int height) noexcept;
    ~COffscreen();
    COffscreen(const COffscreen&) = delete;
    COffscreen& operator=(const COffscreen&) = delete;
    bool Ok() const noexcept { return m_dc && m_bitmap; }
    HDC Dc() const noexcept { return m_dc.get(); }
    int Width() const noexcept { return m_nWidth; }
    int Height() const noexcept { return m_nHeight; }
    void Blit(HDC target, int x, int y) const noexcept;

private:
    // Declared in the order of making: the bitmap is selected out before it
    // is deleted, and deleted before its DC.
    CUniqueMemoryDc m_dc;
    CUniqueBitmap m_bitmap;
    std::optional<CSelectedObject> m_selected;
    int m_nWidth = 0;
    int m_nHeight = 0;
};

}  // namespace xcgui

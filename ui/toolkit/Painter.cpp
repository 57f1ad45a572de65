// GDI+ and GDI drawing (see Painter.h).
#include "ui/toolkit/Painter.h"

#include <objidl.h>  // GDI+ needs it and WIN32_LEAN_AND_MEAN leaves it out
#include <gdiplus.h>

#include <algorithm>
#include <vector>

namespace xcgui {
namespace {

// Argb packs alpha, red, green and blue from the high byte down. For example, 0x80FF0000 becomes
// alpha 128, red 255.
Gdiplus::Color ToColor(Argb c) {
    return Gdiplus::Color(static_cast<BYTE>(c >> 24), static_cast<BYTE>(c >> 16), static_cast<BYTE>(c >> 8),
                          static_cast<BYTE>(c));
}

// The radius is clamped to half the shorter side. A 40x20 box with radius 15 gets 10, making its
// short ends semicircles; a radius of 0.5 or less gives a plain rectangle.
void AddRoundRect(Gdiplus::GraphicsPath& path, Gdiplus::REAL x, Gdiplus::REAL y, Gdiplus::REAL w,
                  Gdiplus::REAL h, Gdiplus::REAL radius) {
    radius = std::min({radius, w / 2, h / 2});
    if (radius <= 0.5f) {
        path.AddRectangle(Gdiplus::RectF(x, y, w, h));
        return;
    }
    const Gdiplus::REAL d = radius * 2;
    // Four quarter arcs go clockwise from the top-left corner, with angles in degrees. GDI+ joins
    // consecutive arcs with straight edges, and CloseFigure adds the last edge.
    path.AddArc(x, y, d, d, 180, 90);
    path.AddArc(x + w - d, y, d, d, 270, 90);
    path.AddArc(x + w - d, y + h - d, d, d, 0, 90);
    path.AddArc(x, y + h - d, d, d, 90, 90);
    path.CloseFigure();
}

}  // namespace

void CPainter::FillRound(const RECT& rect, int radius, Argb from, Argb to, bool vertical) const {
    // Nothing is drawn when both colours are fully transparent or the rect is empty.
    if ((AlphaOf(from) == 0 && AlphaOf(to) == 0) || rect.right <= rect.left || rect.bottom <= rect.top) return;
    Gdiplus::Graphics graphics(m_hDc);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    // The half-pixel offset puts integer coordinates on pixel edges, so antialiased fills of
    // integer rects cover whole pixels.
    graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    const auto x = static_cast<Gdiplus::REAL>(rect.left);
    const auto y = static_cast<Gdiplus::REAL>(rect.top);
    const auto w = static_cast<Gdiplus::REAL>(rect.right - rect.left);
    const auto h = static_cast<Gdiplus::REAL>(rect.bottom - rect.top);
    Gdiplus::GraphicsPath path;
    AddRoundRect(path, x, y, w, h, static_cast<Gdiplus::REAL>(radius));
    // Equal ends need no gradient.
    if (from == to) {
        Gdiplus::SolidBrush brush(ToColor(from));
        graphics.FillPath(&brush, &path);
        return;
    }
    // The end point lies one pixel outside so that the last row gets `to`.
    const Gdiplus::PointF start(x, y);
    // The gradient runs top to bottom when vertical, otherwise left to right.
    const Gdiplus::PointF end = vertical ? Gdiplus::PointF(x, y + h + 1) : Gdiplus::PointF(x + w + 1, y);
    Gdiplus::LinearGradientBrush brush(start, end, ToColor(from), ToColor(to));
    graphics.FillPath(&brush, &path);
}

void CPainter::StrokeRound(const RECT& rect, int radius, Argb color, int width) const {
    if (AlphaOf(color) == 0 || width <= 0) return;
    Gdiplus::Graphics graphics(m_hDc);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    // The pen is centred on the path, so the path is inset by half the width to keep the stroke
    // inside rect. Width 2 on 0..100 puts the path at 1..99. The radius shrinks by the same half,
    // so the outer edge follows the fill's corners.
    const Gdiplus::REAL half = width / 2.0f;
    Gdiplus::GraphicsPath path;
    AddRoundRect(path, rect.left + half, rect.top + half, rect.right - rect.left - width,
                 rect.bottom - rect.top - width, std::max(0.0f, radius - half));
    Gdiplus::Pen pen(ToColor(color), static_cast<Gdiplus::REAL>(width));
    graphics.DrawPath(&pen, &path);
}

void CPainter::Image(Gdiplus::Bitmap* image, const RECT& rect) const {
    if (image == nullptr) return;
    Gdiplus::Graphics graphics(m_hDc);
    const INT width = rect.right - rect.left;
    const INT height = rect.bottom - rect.top;
    // An image made for this size is copied pixel for pixel: no resampling blur.
    const bool exact = static_cast<INT>(image->GetWidth()) == width && static_cast<INT>(image->GetHeight()) == height;
    graphics.SetInterpolationMode(exact ? Gdiplus::InterpolationModeNearestNeighbor
                                        : Gdiplus::InterpolationModeHighQualityBicubic);
    graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    // The image is drawn stretched to the rect when its size differs.
    graphics.DrawImage(image, Gdiplus::Rect(rect.left, rect.top, width, height));
}

void CPainter::Polyline(const POINT* points, int count, Argb color, float width) const {
    // Fewer than two points draw nothing.
    if (count < 2) return;
    Gdiplus::Graphics graphics(m_hDc);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    std::vector<Gdiplus::PointF> line;
    for (int i = 0; i < count; ++i) {
        line.emplace_back(static_cast<Gdiplus::REAL>(points[i].x), static_cast<Gdiplus::REAL>(points[i].y));
    }
    Gdiplus::Pen pen(ToColor(color), width);
    // Round caps and joins keep thick lines from showing sharp corners or square ends.
    pen.SetStartCap(Gdiplus::LineCapRound);
    pen.SetEndCap(Gdiplus::LineCapRound);
    pen.SetLineJoin(Gdiplus::LineJoinRound);
    graphics.DrawLines(&pen, line.data(), count);
}

void CPainter::Text(const std::wstring& text, const RECT& rect, HFONT font, Argb color, UINT flags) const {
    // Empty text or a fully transparent colour draws nothing.
    if (text.empty() || AlphaOf(color) == 0) return;
    RECT box = rect;
    // The stock GUI font is used when no font is given. TRANSPARENT leaves the offscreen
    // background visible between glyphs.
    const CSelectedObject selected(m_hDc, font != nullptr ? font : ::GetStockObject(DEFAULT_GUI_FONT));
    ::SetBkMode(m_hDc, TRANSPARENT);
    ::SetTextColor(m_hDc, ToColorRef(color));
    ::DrawTextW(m_hDc, text.c_str(), static_cast<int>(text.size()), &box, flags | DT_NOPREFIX);
}

// Sizes are clamped to at least 1, so an empty client area still yields a bitmap.
COffscreen::COffscreen(HDC compatible, int width, int height) noexcept
    : m_nWidth(std::max(1, width)), m_nHeight(std::max(1, height)) {
    m_dc.reset(::CreateCompatibleDC(compatible));
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = m_nWidth;
    // A negative height makes a top-down DIB, so row 0 is the top, as in window coordinates.
    info.bmiHeader.biHeight = -m_nHeight;
    info.bmiHeader.biPlanes = 1;
    // Each pixel is 32 bits, uncompressed.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    m_bitmap.reset(::CreateDIBSection(compatible, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    // The bitmap is selected into the DC only when both were created.
    if (m_dc && m_bitmap) m_selected.emplace(m_dc.get(), m_bitmap.get());
}

COffscreen::~COffscreen() = default;

// Copies the whole bitmap, at its own clamped size, to (x, y) in target.
void COffscreen::Blit(HDC target, int x, int y) const noexcept {
    ::BitBlt(target, x, y, m_nWidth, m_nHeight, m_dc.get(), 0, 0, SRCCOPY);
}

}  // namespace xcgui

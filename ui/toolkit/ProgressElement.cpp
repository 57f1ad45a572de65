// Progress bars: range, position and the track's inner spaces; the fill is
// drawn inside the track.
#include "ui/toolkit/ProgressElement.h"

#include <commctrl.h>

#include <algorithm>

namespace xcgui {

// The track gets a light default background; the fill colour comes from the style's bar colours in
// PaintSelf.
CProgressElement::CProgressElement() noexcept : CObject(ObjectKind::ProgressBar) { m_style.bg = 0xFFE6E9EE; }

AttributeResult CProgressElement::ApplyAttribute(const CLayoutAttribute& attribute) {
    if (attribute.Is(L"space")) {
        int left = 0;
        int right = 0;
        // Both spaces must parse as a pair and be 0 or more, so a single value or a negative side
        // is refused as a whole and the old spaces stay.
        if (!ParseIntPair(attribute.Value(), &left, &right) || left < 0 || right < 0) {
            return attribute.Refuse(L"left,right");
        }
        m_nSpaceLeft = left;
        m_nSpaceRight = right;
        return AttributeResult::Applied;
    }
    if (attribute.Is(L"range") || attribute.Is(L"pos")) {
        int number = 0;
        if (!ParseInt(attribute.Value(), &number) || number < 0) return attribute.Refuse(L"a number of 0 or more");
        if (attribute.Is(L"range")) {
            // The shared check above lets 0 through for "pos", so "range" needs this extra check,
            // which keeps the divisor in PaintSelf at 1 or more.
            if (number < 1) return attribute.Refuse(L"a range of 1 or more");
            m_nRange = number;
        } else {
            m_nPos = number;
        }
        // Either order in the layout: the position never passes the range.
        m_nPos = std::min(m_nPos, m_nRange);
        return AttributeResult::Applied;
    }
    return CObject::ApplyAttribute(attribute);
}

void CProgressElement::SetRange(int range) noexcept {
    // Any range below 1 becomes 1, and the current position is pulled back inside it: with the
    // position at 80, SetRange(50) leaves it at 50.
    m_nRange = std::max(1, range);
    m_nPos = std::clamp(m_nPos, 0, m_nRange);
    Invalidate();
}

void CProgressElement::SetPos(int position) noexcept {
    // Out-of-range positions are clamped rather than refused: SetPos(-5) gives 0, and SetPos(500)
    // with a range of 100 gives 100.
    m_nPos = std::clamp(position, 0, m_nRange);
    Invalidate();
}

void CProgressElement::SetSpace(int left, int right) noexcept {
    m_nSpaceLeft = std::max(0, left);
    m_nSpaceRight = std::max(0, right);
    Invalidate();
}

void CProgressElement::PaintSelf(const CPainter& painter, const RECT& rect) const {
    CObject::PaintSelf(painter, rect);
    const int spaceLeft = Px(m_nSpaceLeft);
    // The width left for the fill after both spaces are scaled. It never goes below 0, so a track
    // narrower than its spaces draws nothing.
    const int available = std::max(0L, rect.right - rect.left - spaceLeft - Px(m_nSpaceRight));
    // The product is taken in 64 bits so large widths times large positions cannot overflow.
    // Example: a 200-pixel track with 10 pixels of space on each side leaves 180, and a position
    // of 50 out of 100 fills 90.
    const int filled = static_cast<int>(static_cast<long long>(available) * m_nPos / m_nRange);
    if (filled <= 0) return;
    const RECT bar = {rect.left + spaceLeft, rect.top + Px(m_style.nBarInsetY), rect.left + spaceLeft + filled,
                      rect.bottom - Px(m_style.nBarInsetY)};
    // When barColor2 is not set, both ends are barColor and the fill is plain.
    painter.FillRound(bar, Px(m_style.nBarRadius), m_style.barColor, m_style.barColor2.value_or(m_style.barColor),
                      false);
}

bool CProgressElement::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
    // Answers the standard progress-bar queries from the element's own state, so automation reads
    // the same values that are painted.
    case PBM_GETPOS:
        *result = m_nPos;
        return true;
    case PBM_GETRANGE:
        // The low limit is always 0 here. A PBRANGE pointer in lParam, when given, gets both
        // limits.
        if (lParam != 0) {
            auto* range = reinterpret_cast<PBRANGE*>(lParam);
            range->iLow = 0;
            range->iHigh = m_nRange;
        }
        *result = wParam != FALSE ? 0 : m_nRange;
        return true;
    default:
        return false;
    }
}

}  // namespace xcgui

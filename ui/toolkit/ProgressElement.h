// Progress bars: the fill inside the track, and PBM_GETPOS/PBM_GETRANGE for
// automation.
#pragma once

#include "ui/toolkit/Object.h"

namespace xcgui {

class CProgressElement : public CObject {
public:
    CProgressElement() noexcept;
    void SetRange(int range) noexcept;
    void SetPos(int position) noexcept;
    void SetSpace(int left, int right) noexcept;
    int Range() const noexcept { return m_nRange; }
    int Pos() const noexcept { return m_nPos; }
    AttributeResult ApplyAttribute(const CLayoutAttribute& attribute) override;
    // The value a full bar stands for. SetRange and the range attribute keep it at 1 or more.
    int m_nRange = 100;
    // Kept between 0 and m_nRange by every setter.
    int m_nPos = 0;
    // Gaps between the track's ends and the fill, as written. PaintSelf scales them with Px before
    // use.
    int m_nSpaceLeft = 0;
    int m_nSpaceRight = 0;

protected:
    void PaintSelf(const CPainter& painter, const RECT& rect) const override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

}  // namespace xcgui

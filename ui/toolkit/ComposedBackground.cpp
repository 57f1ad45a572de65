// The kept composed background (see ComposedBackground.h).
#include "ui/toolkit/ComposedBackground.h"

#include <algorithm>

namespace xcgui {

const COffscreen* CComposedBackground::Find(int width, int height) const noexcept {
    // Bitmaps are at least one pixel wide and high, as COffscreen makes them.
    if (m_kept && m_kept->Width() == std::max(1, width) && m_kept->Height() == std::max(1, height)) {
        return m_kept.get();
    }
    return nullptr;
}

const COffscreen* CComposedBackground::Keep(std::unique_ptr<COffscreen> painted) noexcept {
    m_kept = std::move(painted);
    return m_kept.get();
}

}  // namespace xcgui

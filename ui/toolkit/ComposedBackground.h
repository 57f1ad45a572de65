// What an object and its ancestors draw at the object's client size, kept so
// that each child copies it beneath itself instead of having the ancestors'
// gradients, images and borders drawn again for every descendant and paint.
// The object drops it when it or an ancestor is invalidated or laid out.
// UI thread.
#pragma once

#include "ui/toolkit/Painter.h"

#include <memory>

namespace xcgui {

class CComposedBackground {
public:
    // The kept bitmap when it has exactly this size; null otherwise.
    const COffscreen* Find(int width, int height) const noexcept;
    // Keeps a freshly painted bitmap in place of the old one.
    const COffscreen* Keep(std::unique_ptr<COffscreen> painted) noexcept;
    void Drop() noexcept { m_kept.reset(); }

private:
    std::unique_ptr<COffscreen> m_kept;
};

}  // namespace xcgui

// The common behaviour of toolkit objects: native window creation, the shared
// window procedure, composed painting and element event dispatch.
#include "ui/toolkit/Object.h"

#include "ui/toolkit/Diagnostics.h"
#include "ui/toolkit/Toolkit.h"
#include "ui/toolkit/WindowObject.h"

#include "system/UniqueHandle.h"

#include <windowsx.h>

#include <algorithm>

namespace xcgui {

// ---- Creation and layout ---------------------------------------------------

int CObject::Dpi() const noexcept { return m_pWindow != nullptr && m_pWindow->m_nDpi > 0 ? m_pWindow->m_nDpi : 96; }

// Each edge goes through Px on its own, and MulDiv rounds to nearest. At 144 DPI a rect from 10 to
// 30 becomes 15 to 45, and a sibling that starts at 30 also starts at 45, so the two still touch.
RECT CObject::ScaledLayoutRect() const noexcept {
    return {Px(m_rcLayout.left), Px(m_rcLayout.top), Px(m_rcLayout.right), Px(m_rcLayout.bottom)};
}

// Every object is a child window. WS_CLIPSIBLINGS and WS_CLIPCHILDREN keep siblings and children
// out of each other's painting, and the layout's visible and enabled flags become the initial
// window state.
DWORD CObject::NativeStyle() const {
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    if (m_bInitiallyVisible) style |= WS_VISIBLE;
    if (!m_bInitiallyEnabled) style |= WS_DISABLED;
    return style;
}

// For the window kind no window is created here; its existing m_hWnd is used for the id property
// and as the parent of its children.
bool CObject::CreateNative(HWND parent, HINSTANCE instance) {
    if (m_kind != ObjectKind::Window) {
        const RECT placed = ScaledLayoutRect();
        // Passing `this` as the creation parameter lets Proc store the object at WM_NCCREATE and
        // set m_hWnd, so m_hWnd is valid once CreateWindowExW returns.
        const HWND created = ::CreateWindowExW(
            0, kElementClass, m_strText.c_str(), NativeStyle(), placed.left, placed.top,
            placed.right - placed.left, placed.bottom - placed.top, parent, nullptr, instance, this);
        // Recording the placement lets ApplyLayout skip a move to the same rectangle.
        m_rcPlaced = placed;
        if (created == nullptr) {
            // Returning false here means this object's children get no windows, and the failure
            // propagates up through the recursion at the child loop.
            ReportError(ApiFailure(L"CreateWindowExW", ::GetLastError()) + L" (element \"" + m_strId + L"\")");
            return false;
        }
    }
    if (!m_strId.empty()) {
        // A global atom is visible across processes. Its number, stored as the kXcIdProperty
        // window property, lets the id be read from the window handle; OnNativeDestroyed removes
        // both.
        m_atomId = ::GlobalAddAtomW(m_strId.c_str());
        // The report names whichever of the two calls failed. A nonzero m_atomId is still deleted
        // in OnNativeDestroyed.
        if (m_atomId == 0 || !::SetPropW(m_hWnd, kXcIdProperty, reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(m_atomId)))) {
            ReportError(ApiFailure(m_atomId == 0 ? L"GlobalAddAtomW" : L"SetPropW", ::GetLastError()) +
                        L" (element \"" + m_strId + L"\")");
            return false;
        }
    }
    // Runs once this object's window and id exist, before any child window is created.
    OnNativeCreated();
    for (auto& child : m_children) {
        // Creation stops at the first child that fails; later siblings get no window.
        if (!child->CreateNative(m_hWnd, instance)) return false;
        // Later siblings lie above earlier ones, as they are written in the layout.
        ::SetWindowPos(child->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
    return true;
}

// Only this object's kept background is dropped here; each child drops its own when the recursion
// below reaches it.
void CObject::ApplyLayout() {
    // Sizes and places change: what lies beneath each object too.
    m_composedBackground.Drop();
    // The top-level window is never moved by layout.
    if (m_kind != ObjectKind::Window && m_hWnd != nullptr) {
        const RECT placed = ScaledLayoutRect();
        // FALSE asks the window system not to repaint on the move.
        if (!::EqualRect(&placed, &m_rcPlaced)) {
            ::MoveWindow(m_hWnd, placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top,
                         FALSE);
            m_rcPlaced = placed;
        }
    }
    for (auto& child : m_children) child->ApplyLayout();
    // Runs after the children are placed, since the DPI or the box may have changed. CheckTextFits
    // itself skips measuring when nothing it depends on changed.
    CheckTextFits();
}

// Every recognised name returns at once; any other name falls through to the style attributes.
AttributeResult CObject::ApplyAttribute(const CLayoutAttribute& attribute) {
    if (attribute.Is(L"style")) return AttributeResult::Applied;  // the builder applies named styles first
    if (attribute.Is(L"id")) return attribute.ReadId(&m_strId);
    if (attribute.Is(L"rect")) {
        int v[4] = {};
        // The value is x,y,width,height, and negative sizes are refused. For example,
        // "10,20,100,30" becomes left 10, top 20, right 110, bottom 50.
        if (!ParseIntQuad(attribute.Value(), v) || v[2] < 0 || v[3] < 0) return attribute.Refuse(L"x,y,width,height");
        m_rcLayout = {v[0], v[1], v[0] + v[2], v[1] + v[3]};
        // Until this is set, MissingAttribute reports "rect".
        m_bRectGiven = true;
        return AttributeResult::Applied;
    }
    if (attribute.Is(L"visible")) return attribute.ReadFlag(&m_bInitiallyVisible);
    if (attribute.Is(L"enabled")) return attribute.ReadFlag(&m_bInitiallyEnabled);
    if (attribute.Is(L"drag")) return attribute.ReadFlag(&m_bDrag);
    return attribute.ApplyStyle(m_style);
}

// Pre-order: a parent is visited before its children, and children in layout order.
void CObject::ForEach(const std::function<void(CObject&)>& visit) {
    visit(*this);
    for (auto& child : m_children) child->ForEach(visit);
}

// ---- Events ---------------------------------------------------------------

void CObject::AddEvent(int eventId, xc_event* record) { m_events.emplace_back(eventId, record); }

// Returns a copy in registration order, so a handler that adds records does not disturb a walk
// over the result.
std::vector<xc_event*> CObject::EventsFor(int eventId) const {
    std::vector<xc_event*> records;
    for (const auto& [id, record] : m_events) {
        if (id == eventId) records.push_back(record);
    }
    return records;
}

// Marks the whole subtree, so DispatchElementEvent refuses every descendant as well.
void CObject::MarkDead() noexcept {
    m_bDead = true;
    for (auto& child : m_children) child->MarkDead();
}

// Children are released first. Swapping the list out first means m_events is already empty while
// Release runs program code, and records added meanwhile are not released by this loop.
void CObject::ReleaseEvents() noexcept {
    for (auto& child : m_children) child->ReleaseEvents();
    std::vector<std::pair<int, xc_event*>> records;
    records.swap(m_events);
    for (auto& entry : records) {
        if (entry.second != nullptr) entry.second->Release();
    }
}

// Dead objects and non-elements (the window and shape texts) take no events and report unhandled.
bool DispatchElementEvent(CObject& element, XcEvent event, intptr_t p1, intptr_t p2) {
    if (element.IsDead() || !element.IsElement()) return false;
    // A handler may register more events: walk a copy. Records stay valid
    // while handlers run, since objects are only freed by the message loop.
    for (xc_event* record : element.EventsFor(static_cast<int>(event))) {
        // A handler may mark the element dead, in which case the remaining records are skipped.
        if (element.IsDead()) break;
        if (record == nullptr || record->binding == nullptr) continue;
        int handled = 0;
        // The loop stops at the first record whose handler sets handled to nonzero.
        record->binding->HandleEleEvent(record->mode, element.Handle(), element.Handle(), 0, p1, p2, &handled);
        if (handled != 0) return true;
    }
    return false;
}

// ---- Native window --------------------------------------------------------

std::wstring CObject::CurrentText() const {
    // Before the native window exists, the layout's initial text is the answer.
    if (m_hWnd == nullptr) return m_strText;
    const int length = ::GetWindowTextLengthW(m_hWnd);
    // One extra character leaves room for the terminator. The result is then cut to the count
    // actually copied, since GetWindowTextLengthW may report more.
    std::wstring text(static_cast<size_t>(std::max(0, length)) + 1, L'\0');
    const int copied = ::GetWindowTextW(m_hWnd, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(std::max(0, copied)));
    return text;
}

// Fonts come from the shared resources, keyed by the style's font name and the current DPI.
HFONT CObject::Font() const { return CToolkit::Get().Resources().Font(m_style.strFont, Dpi()); }

// Kept backgrounds are dropped even when there is no window. RDW_ALLCHILDREN repaints the
// descendants, which then rebuild from the dropped backgrounds.
void CObject::Invalidate(bool immediate) const noexcept {
    // Whatever changed may be part of what the descendants copy beneath them.
    DropComposedBackgrounds();
    if (m_hWnd == nullptr) return;
    ::RedrawWindow(m_hWnd, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ALLCHILDREN | (immediate ? RDW_UPDATENOW : 0));
}

void CObject::PaintBox(const CPainter& painter, const RECT& rect, Argb bg, std::optional<Argb> bg2,
                       Argb border) const {
    // With no bg2 both ends are bg, so FillRound uses a solid brush. The gradient runs vertically
    // unless the style asks for horizontal.
    painter.FillRound(rect, Px(m_style.nRadius), bg, bg2.value_or(bg), !m_style.bGradientHorizontal);
    if (!m_style.strImage.empty()) {
        // Scaled once per drawn size and kept: painting only copies it.
        painter.Image(CToolkit::Get().Resources().ImageAt(m_style.strImage, rect.right - rect.left,
                                                          rect.bottom - rect.top), rect);
    }
    // A scaled border is never thinner than one pixel.
    if (m_style.nBorderWidth > 0) {
        painter.StrokeRound(rect, Px(m_style.nRadius), border, std::max(1, Px(m_style.nBorderWidth)));
    }
}

// Focus counts when it is on this window or any window inside it.
bool CObject::ShowsFocus() const noexcept {
    if (m_hWnd == nullptr || m_pWindow == nullptr || !m_pWindow->m_bFocusVisible) return false;
    const HWND focus = ::GetFocus();
    return focus != nullptr && (focus == m_hWnd || ::IsChild(m_hWnd, focus));
}

void CObject::PaintFocusRing(const CPainter& painter, const RECT& rect) const {
    if (!ShowsFocus()) return;
    // At 96 DPI, a rect 0,0,100,30 gives a ring at 2,2,98,28, two pixels wide. The radius shrinks
    // by the inset so the ring follows the box's corners.
    const int inset = Px(2);
    const RECT ring = {rect.left + inset, rect.top + inset, rect.right - inset, rect.bottom - inset};
    painter.StrokeRound(ring, std::max(0, Px(m_style.nRadius) - inset), m_style.focusRing, std::max(1, Px(2)));
}

// By default there is no text, so CheckTextFits does nothing.
bool CObject::TextBox(std::wstring*, RECT*, bool*) const { return false; }

void CObject::CheckTextFits() const {
    if (m_hWnd == nullptr) return;
    std::wstring text;
    RECT box = {};
    bool wrap = false;
    if (!TextBox(&text, &box, &wrap) || text.empty()) return;
    const int dpi = Dpi();
    // The same text, box, DPI and wrap mode are neither measured nor warned about again, so a
    // warning appears once per change.
    if (dpi == m_nFitDpi && wrap == m_bFitWrap && ::EqualRect(&box, &m_rcFitBox) && text == m_strFitText) return;
    m_strFitText = text;
    m_rcFitBox = box;
    m_nFitDpi = dpi;
    m_bFitWrap = wrap;
    // With wrapping, DT_CALCRECT keeps the given width (at least 1) and grows the height. Without
    // it, the single line is measured from width 0 outward.
    RECT needed = {0, 0, wrap ? std::max(1L, box.right - box.left) : 0, 0};
    {
        // A DC of this element's window, used only to measure with the object's font.
        const CWindowDc screen(m_hWnd);
        if (!screen) return;
        const CSelectedObject font(screen.get(), Font());
        ::DrawTextW(screen.get(), text.c_str(), static_cast<int>(text.size()), &needed,
                    DT_CALCRECT | DT_NOPREFIX | (wrap ? DT_WORDBREAK : DT_SINGLELINE));
    }
    const LONG width = needed.right - needed.left;
    const LONG height = needed.bottom - needed.top;
    // A text needing 120x16 in a 100x20 box fails on width and is reported.
    if (width <= box.right - box.left && height <= box.bottom - box.top) return;
    const std::wstring layout = m_pWindow != nullptr ? m_pWindow->m_strLayoutFile : std::wstring();
    // The warning carries the layout file and the declaring line so the layout can be corrected.
    ReportWarning(AtLine(layout, m_nLine,
                         L"text \"" + text + L"\" does not fit its element at " + std::to_wstring(Dpi()) +
                             L" dpi: needs " + std::to_wstring(width) + L"x" + std::to_wstring(height) + L", has " +
                             std::to_wstring(box.right - box.left) + L"x" + std::to_wstring(box.bottom - box.top)));
}

// By default a screen reader reads the current window text.
std::wstring CObject::AccessibleName() const { return CurrentText(); }

// Padding is in layout pixels, ordered left, top, right, bottom.
void CObject::PaintTextIn(const CPainter& painter, const RECT& rect, const std::wstring& text, Argb color) const {
    RECT box = {rect.left + Px(m_style.padding[0]), rect.top + Px(m_style.padding[1]),
                rect.right - Px(m_style.padding[2]), rect.bottom - Px(m_style.padding[3])};
    UINT flags = m_style.align == TextAlign::Center ? DT_CENTER : m_style.align == TextAlign::Right ? DT_RIGHT : DT_LEFT;
    // DT_VCENTER and DT_BOTTOM only work with DT_SINGLELINE. Wrapped text is therefore measured
    // first, and its box top is moved by hand.
    if (m_style.bWrap) {
        RECT measured = box;
        {
            const CSelectedObject font(painter.Dc(), Font());
            ::DrawTextW(painter.Dc(), text.c_str(), static_cast<int>(text.size()), &measured,
                        flags | DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX);
        }
        const int height = measured.bottom - measured.top;
        if (m_style.valign == TextVAlign::Center) {
            // A 40-pixel box with 16 pixels of text moves the top down by 12. When the text is
            // taller, the top stays where it is.
            box.top += std::max(0L, (box.bottom - box.top - height) / 2);
        } else if (m_style.valign == TextVAlign::Bottom) {
            // The top is never moved above the padded box.
            box.top = std::max(box.top, box.bottom - height);
        }
        painter.Text(text, box, Font(), color, flags | DT_WORDBREAK);
        return;
    }
    // A single line that is too long ends in an ellipsis instead of spilling over.
    flags |= DT_SINGLELINE | DT_END_ELLIPSIS;
    flags |= m_style.valign == TextVAlign::Center ? DT_VCENTER : m_style.valign == TextVAlign::Bottom ? DT_BOTTOM : DT_TOP;
    painter.Text(text, box, Font(), color, flags);
}

// The default look is the box in the style's colours; kinds that draw more override this.
void CObject::PaintSelf(const CPainter& painter, const RECT& rect) const {
    PaintBox(painter, rect, m_style.bg, m_style.bg2, m_style.border);
}

void CObject::DropComposedBackgrounds() const noexcept {
    m_composedBackground.Drop();
    for (const auto& child : m_children) child->DropComposedBackgrounds();
}

// Reuses the kept bitmap while the client size matches. Otherwise it rebuilds: first what lies
// beneath, taken from the nearest windowed ancestor's own kept bitmap, then this object. Each
// level thus reuses the level above.
const COffscreen* CObject::ComposedBackground(HDC compatible) const {
    if (m_hWnd == nullptr) return nullptr;
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    // A size change makes the kept bitmap miss, so resizing rebuilds it.
    if (const COffscreen* kept = m_composedBackground.Find(client.right, client.bottom)) return kept;
    m_composedBackground.Drop();
    auto background = std::make_unique<COffscreen>(compatible, client.right, client.bottom);
    // Nothing is kept on failure, and callers fall back to painting directly.
    if (!background->Ok()) return nullptr;
    PaintBeneath(background->Dc(), client);
    PaintSelf(CPainter(background->Dc()), client);
    // Keep takes ownership and returns the kept bitmap.
    return m_composedBackground.Keep(std::move(background));
}

// Walks up to the nearest ancestor that has a native window.
void CObject::PaintBeneath(HDC dc, const RECT& client) const {
    // Objects without a native window are left out, as in PaintAncestors.
    const CObject* below = m_pParent;
    while (below != nullptr && below->m_hWnd == nullptr) below = below->m_pParent;
    if (below == nullptr) return;
    const COffscreen* background = below->ComposedBackground(dc);
    // Without a kept background, the ancestors paint themselves directly into this object's
    // coordinates.
    if (background == nullptr) {
        PaintAncestors(CPainter(dc));
        return;
    }
    // This window's origin in the ancestor's client coordinates selects the part of the ancestor's
    // background lying beneath it.
    POINT origin = {0, 0};
    ::MapWindowPoints(m_hWnd, below->m_hWnd, &origin, 1);
    ::BitBlt(dc, 0, 0, client.right, client.bottom, background->Dc(), origin.x, origin.y, SRCCOPY);
}

// Ancestors are painted root first, so each one covers those beneath it. Each client rect is
// mapped into this object's coordinates, so it may start at negative values.
void CObject::PaintAncestors(const CPainter& painter) const {
    std::vector<const CObject*> ancestors;
    for (const CObject* up = m_pParent; up != nullptr; up = up->m_pParent) ancestors.push_back(up);
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
        const CObject* ancestor = *it;
        if (ancestor->m_hWnd == nullptr) continue;
        RECT area;
        ::GetClientRect(ancestor->m_hWnd, &area);
        ::MapWindowPoints(ancestor->m_hWnd, m_hWnd, reinterpret_cast<POINT*>(&area), 2);
        ancestor->PaintSelf(painter, area);
    }
}

// The kept background already holds this object's own PaintSelf, so a parent just copies it. That
// same bitmap is what its children copy from.
void CObject::PaintComposed(HDC target) const {
    // An object with children looks as what it keeps for them.
    if (!m_children.empty()) {
        if (const COffscreen* own = ComposedBackground(target)) {
            own->Blit(target, 0, 0);
            return;
        }
    }
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    // The whole picture is drawn off screen and copied in one BitBlt, so partial drawing never
    // shows.
    COffscreen offscreen(target, client.right, client.bottom);
    if (!offscreen.Ok()) return;
    // Elements show what lies beneath them, which makes them look
    // transparent over gradients and images without layered windows; the
    // ancestors' part is copied from their kept background.
    PaintBeneath(offscreen.Dc(), client);
    PaintSelf(CPainter(offscreen.Dc()), client);
    offscreen.Blit(target, 0, 0);
}

bool CObject::HandleCommon(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
    // Returning nonzero reports the background as erased. WM_PAINT covers the whole client from an
    // offscreen bitmap anyway.
    case WM_ERASEBKGND:
        *result = 1;
        return true;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        const HDC dc = ::BeginPaint(m_hWnd, &paint);
        // EndPaint is still called when BeginPaint gave no DC.
        if (dc != nullptr) PaintComposed(dc);
        ::EndPaint(m_hWnd, &paint);
        *result = 0;
        return true;
    }
    // wParam carries the DC to draw into.
    case WM_PRINTCLIENT:
        PaintComposed(reinterpret_cast<HDC>(wParam));
        *result = 0;
        return true;
    // HTTRANSPARENT sends the mouse to the window beneath. By default only draggable objects are
    // interactive.
    case WM_NCHITTEST:
        if (!Interactive()) {
            *result = HTTRANSPARENT;
            return true;
        }
        return false;
    case WM_LBUTTONDOWN:
        // Releasing capture, then sending WM_NCLBUTTONDOWN with HTCAPTION, starts the system's
        // move of the top-level window.
        if (m_bDrag && m_pWindow != nullptr && m_pWindow->Hwnd() != nullptr) {
            // Let the top-level window move as when its title area is dragged.
            ::ReleaseCapture();
            ::SendMessageW(m_pWindow->Hwnd(), WM_NCLBUTTONDOWN, HTCAPTION, 0);
            *result = 0;
            return true;
        }
        return false;
    // Zero means no object was supplied, and default handling follows.
    case WM_GETOBJECT:
        *result = AnswerGetObject(*this, wParam, lParam);
        return *result != 0;
    case WM_KEYDOWN:
        // Keys reach whichever object has the focus: the element may use
        // them (Space, Enter), then the window navigates (Tab, Esc, Enter).
        if (OnKey(static_cast<UINT>(wParam))) {
            *result = 0;
            return true;
        }
        // Only keys the element did not use reach the window's navigation.
        if (m_pWindow != nullptr && m_pWindow->HandleNavigationKey(static_cast<UINT>(wParam))) {
            *result = 0;
            return true;
        }
        return false;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // The focus ring appears or disappears, so a repaint is needed. Returning false still lets
        // default handling run.
        if (IsFocusable()) Invalidate();
        return false;
    case WM_SETCURSOR:
        // The hand cursor is used only over the client area of an enabled element. Returning TRUE
        // stops the default cursor being set.
        if (m_style.bHandCursor && ::IsWindowEnabled(m_hWnd) && LOWORD(lParam) == HTCLIENT) {
            ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
            *result = TRUE;
            return true;
        }
        return false;
    default:
        return false;
    }
}

// By default a kind handles nothing itself, so HandleCommon runs.
bool CObject::OnMessage(UINT, WPARAM, LPARAM, LRESULT*) { return false; }

// The property is removed before the atom is deleted. Clearing m_hWnd makes later calls such as
// Invalidate and CurrentText treat the object as windowless.
void CObject::OnNativeDestroyed() noexcept {
    if (m_atomId != 0) {
        ::RemovePropW(m_hWnd, kXcIdProperty);
        ::GlobalDeleteAtom(m_atomId);
        m_atomId = 0;
    }
    m_hWnd = nullptr;
}

// WM_NCCREATE is the first message that carries the creation parameter. Messages before it find no
// object and get default handling.
LRESULT CALLBACK CObject::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    try {
        if (message == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
            auto* object = static_cast<CObject*>(create->lpCreateParams);
            ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
            if (object != nullptr) object->m_hWnd = hwnd;
        }
        auto* object = reinterpret_cast<CObject*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (object != nullptr) {
            // The stored pointer is cleared first, so no later message for this handle reaches the
            // object.
            if (message == WM_NCDESTROY) {
                ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
                object->OnNativeDestroyed();
                return ::DefWindowProcW(hwnd, message, wParam, lParam);
            }
            LRESULT result = 0;
            // Kind-specific handling comes first; HandleCommon runs only when it declines.
            if (object->OnMessage(message, wParam, lParam, &result)) return result;
            if (object->HandleCommon(message, wParam, lParam, &result)) return result;
        }
    } catch (...) {
        // Nothing may cross the window procedure; the default handling follows.
    }
    // Reached for unhandled messages, for windows without an object, and after any exception.
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace xcgui

// The rich edit element: a box drawn by the toolkit around a borderless
// system EDIT control, with placeholder text, typed-text colour, multi-line
// and wrap switches, and the change event 161.
#include "ui/toolkit/RichEditElement.h"

#include "ui/toolkit/Diagnostics.h"
#include "ui/toolkit/Toolkit.h"
#include "ui/toolkit/WindowObject.h"

#include <commctrl.h>

#include <algorithm>

namespace xcgui {
namespace {
// Hosts a borderless system EDIT control as a child of the element's own native window: the
// element paints the box and its border, and the inner control takes the typing. OnNativeCreated
// builds the inner control through CreateInner, which runs again whenever the multi-line, wrap or
// vertical scroll bar switch needs new style bits, carrying the current content over. PlaceInner
// keeps the control inside the padding on layout, size and DPI changes. A subclass procedure,
// added and removed under this one id, draws the placeholder, sends navigation keys to the window
// and answers screen readers, while OnMessage gets the control's notifications and colour requests
// as its parent. m_bSetting marks text changes made by code, so that an EN_CHANGE they cause
// raises no change event.
constexpr UINT_PTR kInnerSubclassId = 1;
}

// Starts from an opaque white fill and a grey border with CStyle's default border width;
// padding[0] and padding[2] are the left and right sides in CStyle's order, scaled by Px when
// used.
CRichEditElement::CRichEditElement() noexcept : CInteractiveElement(ObjectKind::RichEdit) {
    m_style.bg = 0xFFFFFFFF;
    m_style.border = 0xFFC9CED6;
    m_style.nBorderWidth = CStyle().nBorderWidth;
    m_style.padding[0] = m_style.padding[2] = 8;
}

// Handles the edit's own attributes and passes every other name to the base class; the text is
// only stored here and reaches the control when CreateInner runs at native creation.
AttributeResult CRichEditElement::ApplyAttribute(const CLayoutAttribute& attribute) {
    if (attribute.Is(L"text")) {
        m_strText = attribute.Value();
        return AttributeResult::Applied;
    }
    if (attribute.Is(L"placeholder")) {
        m_strPlaceholder = attribute.Value();
        return AttributeResult::Applied;
    }
    if (attribute.Is(L"label")) {
        // Checked against the whole layout once it is built (ResolveReferences).
        m_strLabelId = attribute.Value();
        return AttributeResult::Applied;
    }
    // The edit's own "wrap" (of typed lines) comes before the look's "wrap".
    if (attribute.Is(L"multiline")) return attribute.ReadFlag(&m_bMultiLine);
    if (attribute.Is(L"wrap")) return attribute.ReadFlag(&m_bAutoWrap);
    if (attribute.Is(L"vscroll")) return attribute.ReadFlag(&m_bScrollBarV);
    return CInteractiveElement::ApplyAttribute(attribute);
}

// Succeeds when no label is named or there is no window yet; otherwise the id must name an element
// other than this one, and on failure the pointer is cleared and a message goes to *problem.
bool CRichEditElement::ResolveReferences(std::wstring* problem) {
    if (m_strLabelId.empty() || m_pWindow == nullptr) return true;
    m_pLabel = m_pWindow->FindById(m_strLabelId);
    if (m_pLabel != nullptr && m_pLabel != this) return true;
    m_pLabel = nullptr;
    *problem = L"the label \"" + m_strLabelId + L"\" of <edit> names no other element";
    return false;
}

// Uses the disabled colour only when a native window exists and is disabled, and falls back to bg
// when no disabled colour is set.
Argb CRichEditElement::EditBackground() const {
    const bool enabled = m_hWnd == nullptr || ::IsWindowEnabled(m_hWnd);
    const Argb bg = enabled ? m_style.bg : m_style.bgDisabled.value_or(m_style.bg);
    // The system control paints an opaque background.
    return AlphaOf(bg) == 255 ? bg : BlendOver(bg, 0xFFFFFFFF);
}

// The inner control needs the outer window's handle as its parent, so it is created only from this
// hook.
void CRichEditElement::OnNativeCreated() { CreateInner(m_strText); }

// Replaces any existing inner control with a new one holding text; every switch that changes the
// control's creation style comes through here.
void CRichEditElement::CreateInner(const std::wstring& text) {
    if (m_hWnd == nullptr) return;
    // The subclass is taken off before destruction, so the old control's last messages no longer
    // reach InnerProc while m_hInner is being replaced.
    if (m_hInner != nullptr) {
        ::RemoveWindowSubclass(m_hInner, &CRichEditElement::InnerProc, kInnerSubclassId);
        ::DestroyWindow(m_hInner);
        m_hInner = nullptr;
    }
    DWORD style = WS_CHILD | WS_VISIBLE;
    // Multi-line: Enter inserts a line and the view follows the caret down; ES_AUTOHSCROLL is
    // added only with wrapping off, because a multi-line EDIT with it does not wrap at the edge.
    if (m_bMultiLine) {
        style |= ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL;
        if (!m_bAutoWrap) style |= ES_AUTOHSCROLL;
        if (m_bScrollBarV) style |= WS_VSCROLL;
    } else {
        style |= ES_AUTOHSCROLL;
    }
    // The new control copies the outer window's enabled state, since WM_ENABLE only passes on
    // later changes.
    if (!::IsWindowEnabled(m_hWnd)) style |= WS_DISABLED;
    // Set around creation so that a change notification caused by the initial text raises no
    // change event.
    m_bSetting = true;
    // Created at zero size with child id 1; the real rectangle comes from PlaceInner once the font
    // is set.
    m_hInner = ::CreateWindowExW(0, L"EDIT", text.c_str(), style, 0, 0, 0, 0, m_hWnd,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(1)), CToolkit::Get().Instance(), nullptr);
    m_bSetting = false;
    // On failure the element stays without an inner control, and the content, placement and colour
    // calls then return early.
    if (m_hInner == nullptr) {
        ReportError(ApiFailure(L"CreateWindowExW(EDIT)", ::GetLastError()) + L" (element \"" + m_strId + L"\")");
        return;
    }
    ::SendMessageW(m_hInner, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), FALSE);
    ::SendMessageW(m_hInner, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
    ::SetWindowSubclass(m_hInner, &CRichEditElement::InnerProc, kInnerSubclassId, reinterpret_cast<DWORD_PTR>(this));
    // Until this call the control is zero by zero.
    PlaceInner();
}

// Fits the control to the client area less the scaled padding. A single-line control gets one text
// line's height plus 2, capped at the padded height, and is centred in the whole client area.
// Example: client height 40 and tmHeight 16 give height 18 and top (0 + 40 - 18) / 2 = 11. Widths
// and heights are clamped to zero when the padding is wider than the box.
void CRichEditElement::PlaceInner() const {
    if (m_hInner == nullptr) return;
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    RECT area = {client.left + Px(m_style.padding[0]), client.top + Px(m_style.padding[1]),
                 client.right - Px(m_style.padding[2]), client.bottom - Px(m_style.padding[3])};
    if (!m_bMultiLine) {
        // One line, centred vertically in the box.
        TEXTMETRICW metrics = {};
        {
            // The DC is released when this block ends, before MoveWindow; without a DC the metrics
            // stay zero and the height becomes 2.
            const CWindowDc dc(m_hInner);
            const CSelectedObject font(dc.get(), Font());
            if (dc) ::GetTextMetricsW(dc.get(), &metrics);
        }
        const int height = std::min<int>(area.bottom - area.top, metrics.tmHeight + 2);
        area.top = (client.top + client.bottom - height) / 2;
        area.bottom = area.top + height;
    }
    ::MoveWindow(m_hInner, area.left, area.top, std::max(0L, area.right - area.left),
                 std::max(0L, area.bottom - area.top), TRUE);
}

// Lays the element out through CObject, then brings the inner control in line with the new client
// rectangle.
void CRichEditElement::ApplyLayout() {
    CObject::ApplyLayout();
    PlaceInner();
}

// The scaled font changes with DPI, so font and zero margins are sent again, leaving the padding
// as the only inset, and the control is placed again.
void CRichEditElement::OnDpiChanged() {
    if (m_hInner == nullptr) return;
    ::SendMessageW(m_hInner, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), FALSE);
    ::SendMessageW(m_hInner, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
    PlaceInner();
}

// The label's text is read each time, so a change to the label changes the name; with neither
// label nor placeholder the name is empty.
std::wstring CRichEditElement::AccessibleName() const {
    // The text beside the box, or else the placeholder, says what belongs in
    // the box; the content is its value.
    if (m_pLabel != nullptr) return m_pLabel->CurrentText();
    return m_strPlaceholder;
}

// Does nothing without an inner control, even when an event is asked for. m_bSetting keeps
// EN_CHANGE in OnMessage from raising the event, so it is raised at most once, here, and only when
// m_bChangeEvent is set.
void CRichEditElement::SetContent(const std::wstring& text, bool raiseEvent) {
    if (m_hInner == nullptr) return;
    m_bSetting = true;
    ::SetWindowTextW(m_hInner, text.c_str());
    m_bSetting = false;
    ::InvalidateRect(m_hInner, nullptr, TRUE);
    if (raiseEvent && m_bChangeEvent) DispatchElementEvent(*this, XcEvent::RichEditChange, 0, 0);
}

// Sizes a buffer for the length plus the terminator, then trims it to the count actually copied,
// so an empty control or a failed read gives an empty string.
std::wstring CRichEditElement::Content() const {
    if (m_hInner == nullptr) return {};
    const int length = ::GetWindowTextLengthW(m_hInner);
    std::wstring text(static_cast<size_t>(std::max(0, length)) + 1, L'\0');
    const int copied = ::GetWindowTextW(m_hInner, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(std::max(0, copied)));
    return text;
}

// The repaint lets PaintPlaceholder show the new text while the control is empty.
void CRichEditElement::SetPlaceholder(const std::wstring& text) {
    m_strPlaceholder = text;
    if (m_hInner != nullptr) ::InvalidateRect(m_hInner, nullptr, TRUE);
}

// The multi-line style is fixed when an EDIT is created, so the control is rebuilt with its
// current text.
void CRichEditElement::SetMultiLine(bool enable) {
    if (m_bMultiLine == enable) return;
    m_bMultiLine = enable;
    CreateInner(Content());
}

// Wrap and the scroll bar only matter to a multi-line control, so a single-line one is kept and
// the flag waits for the next rebuild.
void CRichEditElement::SetAutoWrap(bool enable) {
    if (m_bAutoWrap == enable) return;
    m_bAutoWrap = enable;
    if (m_bMultiLine) CreateInner(Content());
}

void CRichEditElement::SetVerticalScrollBar(bool show) {
    if (m_bScrollBarV == show) return;
    m_bScrollBarV = show;
    if (m_bMultiLine) CreateInner(Content());
}

// Only stored and repainted; PaintPlaceholder reads the colour each time it draws.
void CRichEditElement::SetPlaceholderColor(Argb color) {
    m_style.placeholderColor = color;
    if (m_hInner != nullptr) ::InvalidateRect(m_hInner, nullptr, TRUE);
}

// The typed-text colour is read in the WM_CTLCOLOREDIT answer, so the repaint makes the typed text
// take it.
void CRichEditElement::SetInputColor(Argb color) {
    m_style.textColor = color;
    if (m_hInner != nullptr) ::InvalidateRect(m_hInner, nullptr, TRUE);
}

// Border precedence is disabled, then focus, then hover, each falling back to the plain border
// when unset; the fill is EditBackground, the same colour the inner control paints, so box and
// control meet without a seam.
void CRichEditElement::PaintSelf(const CPainter& painter, const RECT& rect) const {
    const bool enabled = ::IsWindowEnabled(m_hWnd) != FALSE;
    Argb border = m_style.border;
    if (!enabled) {
        border = m_style.borderDisabled.value_or(border);
    } else if (m_bFocused) {
        border = m_style.borderFocus.value_or(border);
    } else if (m_bHover) {
        border = m_style.borderHover.value_or(border);
    }
    PaintBox(painter, rect, EditBackground(), std::nullopt, border);
}

// Draws over the control after its own paint, only when there is a placeholder and no typed text,
// inside the control's formatting rectangle where typed text would start. GDI text has no alpha,
// so the colour is blended over the edit background first; single-line text is cut with an
// ellipsis, multi-line text wraps.
void CRichEditElement::PaintPlaceholder(HWND inner) const {
    if (m_strPlaceholder.empty() || ::GetWindowTextLengthW(inner) != 0) return;
    RECT area = {};
    ::SendMessageW(inner, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
    const CWindowDc dc(inner);
    // Without a device context the placeholder is not drawn on this paint.
    if (!dc) return;
    const CSelectedObject font(dc.get(), Font());
    ::SetBkMode(dc.get(), TRANSPARENT);
    ::SetTextColor(dc.get(), ToColorRef(BlendOver(m_style.placeholderColor, EditBackground())));
    const UINT flags = m_bMultiLine ? DT_WORDBREAK | DT_NOPREFIX : DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
    ::DrawTextW(dc.get(), m_strPlaceholder.c_str(), static_cast<int>(m_strPlaceholder.size()), &area, flags);
}

// Subclass procedure of the inner control; self is the element given to SetWindowSubclass. Each
// message not returned early ends in DefSubclassProc.
LRESULT CALLBACK CRichEditElement::InnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                              DWORD_PTR self) noexcept {
    auto* edit = reinterpret_cast<CRichEditElement*>(self);
    try {
        switch (message) {
        // The control paints first, so the placeholder lands on top of its background.
        case WM_PAINT: {
            const LRESULT result = ::DefSubclassProc(hwnd, message, wParam, lParam);
            edit->PaintPlaceholder(hwnd);
            return result;
        }
        case WM_KEYDOWN: {
            const UINT key = static_cast<UINT>(wParam);
            // GetKeyState's high bit, tested through the sign, means Ctrl is down as this message
            // is handled.
            const bool control = ::GetKeyState(VK_CONTROL) < 0;
            // Ctrl+A selects all: start 0 and end -1 cover the whole text.
            if (control && key == 'A') {
                ::SendMessageW(hwnd, EM_SETSEL, 0, -1);
                return 0;
            }
            // Tab and Esc always navigate; Enter too, unless it makes a new line.
            if ((key == VK_TAB || key == VK_ESCAPE || (key == VK_RETURN && !edit->m_bMultiLine)) &&
                edit->m_pWindow != nullptr && edit->m_pWindow->HandleNavigationKey(key)) {
                return 0;
            }
            // Keys the window did not take go on to the control.
            break;
        }
        case WM_CHAR:
            // The characters of the keys above (and Ctrl+A's) are not text:
            // the system edit would beep or insert them.
            if (wParam == L'\t' || wParam == 0x1B || wParam == 0x01 || (wParam == L'\r' && !edit->m_bMultiLine)) return 0;
            break;
        // Only the client object is answered through the element; other object ids get the
        // control's default handling.
        case WM_GETOBJECT:
            // Screen readers meet the edit through its element.
            if (static_cast<LONG>(lParam) == OBJID_CLIENT) return AnswerGetObject(*edit, wParam, lParam);
            break;
        // Reached when the control dies without CreateInner, for example with the outer window;
        // m_hInner is cleared only while it still names this control.
        case WM_NCDESTROY:
            ::RemoveWindowSubclass(hwnd, &CRichEditElement::InnerProc, kInnerSubclassId);
            if (edit->m_hInner == hwnd) edit->m_hInner = nullptr;
            break;
        default:
            break;
        }
    } catch (...) {
        // Nothing may cross the window procedure.
    }
    // Default handling for every message not returned above, including one whose case threw.
    return ::DefSubclassProc(hwnd, message, wParam, lParam);
}

// Messages to the outer window: text messages are redirected to the inner control, its
// notifications and colour requests come here because it is the control's parent, and focus and
// clicks are passed on to it. A true return means *result holds the answer.
bool CRichEditElement::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
    case WM_SETTEXT:
        // Text set on the outer window goes into the control and raises the change event when it
        // is enabled; a null pointer clears the text.
        SetContent(lParam != 0 ? reinterpret_cast<const wchar_t*>(lParam) : L"", true);
        *result = TRUE;
        return true;
    // Copies straight into the caller's buffer of wParam characters; a zero-size buffer or a
    // missing control answers 0.
    case WM_GETTEXT:
        *result = m_hInner != nullptr && wParam > 0
                      ? ::GetWindowTextW(m_hInner, reinterpret_cast<wchar_t*>(lParam), static_cast<int>(wParam))
                      : 0;
        return true;
    case WM_GETTEXTLENGTH:
        *result = m_hInner != nullptr ? ::GetWindowTextLengthW(m_hInner) : 0;
        return true;
    case WM_COMMAND:
        // Only notifications from the current inner control are taken; others return false.
        if (reinterpret_cast<HWND>(lParam) == m_hInner && m_hInner != nullptr) {
            switch (HIWORD(wParam)) {
            // The repaint hides or shows the placeholder as text appears or empties; the event is
            // skipped while code is setting the text.
            case EN_CHANGE:
                ::InvalidateRect(m_hInner, nullptr, TRUE);
                if (!m_bSetting && m_bChangeEvent) DispatchElementEvent(*this, XcEvent::RichEditChange, 0, 0);
                break;
            // Focus is followed from the control so that PaintSelf can use the focus border.
            case EN_SETFOCUS:
                m_bFocused = true;
                Invalidate();
                break;
            case EN_KILLFOCUS:
                m_bFocused = false;
                Invalidate();
                break;
            default:
                break;
            }
            *result = 0;
            return true;
        }
        return false;
    case WM_CTLCOLOREDIT:
    // A disabled or read-only EDIT asks with WM_CTLCOLORSTATIC, so both requests get the same
    // answer.
    case WM_CTLCOLORSTATIC: {
        const Argb bg = EditBackground();
        // The brush is kept until WM_ENABLE resets it, so it is made once per enabled state, in
        // EditBackground's colour.
        if (!m_background) m_background.reset(::CreateSolidBrush(ToColorRef(bg)));
        const HDC dc = reinterpret_cast<HDC>(wParam);
        const bool enabled = ::IsWindowEnabled(m_hWnd) != FALSE;
        // Disabled text uses textDisabled, or else the placeholder colour; the colour is blended
        // over bg because a COLORREF has no alpha.
        const Argb text = enabled ? m_style.textColor : m_style.textDisabled.value_or(m_style.placeholderColor);
        ::SetTextColor(dc, ToColorRef(BlendOver(text, bg)));
        ::SetBkColor(dc, ToColorRef(bg));
        *result = reinterpret_cast<LRESULT>(m_background.get());
        return true;
    }
    // Keeps the control fitted to the new size; false lets the base class see the resize too.
    case WM_SIZE:
        PlaceInner();
        return false;
    case WM_ENABLE:
        // The colour follows the state: made again on the next paint.
        m_background.reset();
        // The inner control is enabled or disabled with the box, so it stops taking input along
        // with it.
        if (m_hInner != nullptr) ::EnableWindow(m_hInner, static_cast<BOOL>(wParam));
        Invalidate();
        return false;
    case WM_SETFOCUS:
    case WM_LBUTTONDOWN:
        // Focus or a click on the box's padding moves focus into the control; a mouse click also
        // turns off the window's visible focus indication.
        if (message == WM_LBUTTONDOWN && m_pWindow != nullptr) m_pWindow->m_bFocusVisible = false;
        if (m_hInner != nullptr) ::SetFocus(m_hInner);
        *result = 0;
        return true;
    // The release is answered here like the press above, so neither reaches the base class.
    case WM_LBUTTONUP:
        *result = 0;
        return true;
    default:
        return CInteractiveElement::OnMessage(message, wParam, lParam, result);
    }
}

// The inner control dies with its parent, so the handle is dropped before the base class cleans
// up.
void CRichEditElement::OnNativeDestroyed() noexcept {
    m_hInner = nullptr;
    CObject::OnNativeDestroyed();
}

}  // namespace xcgui

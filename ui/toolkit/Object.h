// What every toolkit object has: the top-level window (WindowObject.h) and each
// element kind (one header each) derive from CObject. Every object owns one
// native window (a child window for elements), so other processes can reach it
// with standard messages. Objects are owned by their parent; the top-level
// window is owned by the toolkit (Toolkit.h). UI thread only.
#pragma once

#include "ui/XCGUI.h"
#include "ui/toolkit/ComposedBackground.h"
#include "ui/toolkit/LayoutAttribute.h"
#include "ui/toolkit/Painter.h"
#include "ui/toolkit/Style.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace xcgui {

enum class ObjectKind {
    Window = 0, Element = 1, Button = 2, CheckButton = 3, ShapeText = 4, RichEdit = 5, ProgressBar = 6, Picture = 7
};

class CWindowObject;

class CObject {
public:
    // Elements draw no border unless their kind says so (the window and
    // edits do).
    explicit CObject(ObjectKind kind) noexcept : m_kind(kind) { m_style.nBorderWidth = 0; }
    virtual ~CObject() = default;
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    ObjectKind Kind() const noexcept { return m_kind; }
    // Elements take element events; the window and shape texts do not.
    bool IsElement() const noexcept { return m_kind != ObjectKind::Window && m_kind != ObjectKind::ShapeText; }
    HXCGUI Handle() noexcept { return reinterpret_cast<HXCGUI>(this); }
    HWND Hwnd() const noexcept { return m_hWnd; }
    bool IsDead() const noexcept { return m_bDead; }
    // Push buttons, check buttons and edits take the keyboard focus.
    bool IsFocusable() const noexcept {
        return m_kind == ObjectKind::Button || m_kind == ObjectKind::CheckButton || m_kind == ObjectKind::RichEdit;
    }

    // ---- Scale ----
    // Layouts and skins are written for 96 DPI; everything drawn or placed
    // goes through Px at the window's current DPI.
    int Dpi() const noexcept;
    int Px(int layoutPixels) const noexcept { return ::MulDiv(layoutPixels, Dpi(), 96); }
    float PxF(float layoutPixels) const noexcept { return layoutPixels * static_cast<float>(Dpi()) / 96.0f; }
    // The layout rectangle at the window's DPI. Edges are scaled, not sizes,
    // so that elements that touch at 96 DPI still touch.
    RECT ScaledLayoutRect() const noexcept;

    // ---- Built by the layout reader ----
    std::wstring m_strId;
    std::wstring m_strText;  // initial text
    unsigned m_nLine = 0;    // line of the layout file that declared it, for diagnostics
    bool m_bDefault = false;  // Enter activates it when the focus is on no button
    RECT m_rcLayout = {};    // relative to the parent's client area
    bool m_bInitiallyVisible = true;
    bool m_bInitiallyEnabled = true;
    bool m_bDrag = false;  // dragging it moves the top-level window
    bool m_bRectGiven = false;  // the layout placed it
    CStyle m_style;
    CObject* m_pParent = nullptr;
    CWindowObject* m_pWindow = nullptr;
    std::vector<std::unique_ptr<CObject>> m_children;

    // Applies one layout attribute this kind knows, or hands it to the base
    // kind; CObject takes the attributes every element has and the look
    // attributes. Kinds that take a text override it for "text".
    virtual AttributeResult ApplyAttribute(const CLayoutAttribute& attribute);
    // The attribute the layout must give and did not, or empty.
    virtual std::wstring MissingAttribute() const { return m_bRectGiven ? std::wstring() : L"rect"; }
    // Once the whole layout is built: finds what the attributes name (other
    // elements). False, with the problem, when a name leads nowhere.
    virtual bool ResolveReferences(std::wstring* problem) { (void)problem; return true; }

    // Creates the native window of this object and of its children.
    bool CreateNative(HWND parent, HINSTANCE instance);
    // Moves the native windows back to their layout rectangles.
    virtual void ApplyLayout();
    void ForEach(const std::function<void(CObject&)>& visit);

    // ---- Events ----
    void AddEvent(int eventId, xc_event* record);  // takes ownership
    std::vector<xc_event*> EventsFor(int eventId) const;
    // Marks this subtree dead: no more events, handles already unregistered.
    void MarkDead() noexcept;
    // Releases every record of this subtree (program code runs: Release).
    void ReleaseEvents() noexcept;

    // ---- Native window ----
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    std::wstring CurrentText() const;
    HFONT Font() const;
    void Invalidate(bool immediate = false) const noexcept;
    // Paints the ancestors' own content beneath this object, then this
    // object, into target (client coordinates of this object).
    void PaintComposed(HDC target) const;
    // What this object and its ancestors draw, at this object's client size:
    // the background every child copies beneath itself. Made on a child's
    // first paint and kept, so that the ancestors' gradients, images and
    // borders are drawn once rather than once per descendant and paint;
    // dropped when this object or an ancestor is invalidated or laid out.
    // Null when no bitmap could be made. UI thread.
    const COffscreen* ComposedBackground(HDC compatible) const;
    // Drops this object's and its descendants' composed backgrounds.
    void DropComposedBackgrounds() const noexcept;
    // The text this object shows and the box it must fit in, at the current
    // DPI; false for objects without a text of their own.
    virtual bool TextBox(std::wstring* text, RECT* box, bool* wrap) const;
    // Warns (with the layout line) when the shown text does not fit its box.
    void CheckTextFits() const;
    // Keyboard: what a focused element does with a key before the window's
    // navigation sees it (true: used).
    virtual bool OnKey(UINT virtualKey) { (void)virtualKey; return false; }
    // The name a screen reader gives the element.
    virtual std::wstring AccessibleName() const;
    // Follows a DPI change: fonts handed to system controls, placements.
    virtual void OnDpiChanged() {}

protected:
    virtual DWORD NativeStyle() const;
    virtual void OnNativeCreated() {}
    // Hit-test-transparent objects let the mouse through to their parent.
    virtual bool Interactive() const { return m_bDrag; }
    virtual void PaintSelf(const CPainter& painter, const RECT& rect) const;
    // Returns true when it handled the message (*result is the answer).
    virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual void OnNativeDestroyed() noexcept;

    // Background, border and image of the box, in the given colours.
    void PaintBox(const CPainter& painter, const RECT& rect, Argb bg, std::optional<Argb> bg2, Argb border) const;
    void PaintTextIn(const CPainter& painter, const RECT& rect, const std::wstring& text, Argb color) const;
    // The focus ring of the skin, when this element has the keyboard focus
    // and the window shows focus (after keyboard use).
    void PaintFocusRing(const CPainter& painter, const RECT& rect) const;
    bool ShowsFocus() const noexcept;

    HWND m_hWnd = nullptr;

private:
    bool HandleCommon(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Copies into `dc` (this object's client coordinates) what its ancestors
    // draw at its place.
    void PaintBeneath(HDC dc, const RECT& client) const;
    // The same, each ancestor painted in turn: when no background is kept.
    void PaintAncestors(const CPainter& painter) const;

    ObjectKind m_kind;
    ATOM m_atomId = 0;
    bool m_bDead = false;
    std::vector<std::pair<int, xc_event*>> m_events;
    mutable CComposedBackground m_composedBackground;  // see ComposedBackground()
    // Where the native window was last placed: a layout pass that finds it
    // there already moves nothing (each move is a round trip to the window
    // system, and the programs ask for two passes before the first paint).
    RECT m_rcPlaced = {};
    // What the last fit check measured: the same text in the same box at the
    // same DPI is not measured again.
    mutable std::wstring m_strFitText;
    mutable RECT m_rcFitBox = {};
    mutable int m_nFitDpi = 0;
    mutable bool m_bFitWrap = false;
};

// Dispatches an element event to the records registered for it, in order of
// registration, until one sets the handled flag. Returns that flag.
bool DispatchElementEvent(CObject& element, XcEvent event, intptr_t p1, intptr_t p2);

// The DPI of a window (GetDpiForWindow where the system has it, the screen's
// otherwise).
int DpiOfWindow(HWND window) noexcept;

// WM_GETOBJECT: the element's own IAccessible (Accessible.cpp).
LRESULT AnswerGetObject(CObject& object, WPARAM wParam, LPARAM lParam) noexcept;

}  // namespace xcgui

// Toolkit objects: the top-level window and its elements. Every object owns
// one native window (a child window for elements), so other processes can
// reach it with standard messages. Objects are owned by their parent; the
// top-level window is owned by the toolkit (Toolkit.h). UI thread only.
#pragma once

#include "ui/XCGUI.h"
#include "ui/toolkit/Painter.h"
#include "ui/toolkit/Style.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace xcgui {

enum class ObjectKind { Window, Element, Button, CheckButton, ShapeText, RichEdit, ProgressBar, Picture };

class CWindowObject;

class CObject {
public:
    explicit CObject(ObjectKind kind) noexcept : m_kind(kind) {}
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
    CStyle m_style;
    CObject* m_pParent = nullptr;
    CWindowObject* m_pWindow = nullptr;
    std::vector<std::unique_ptr<CObject>> m_children;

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
    mutable std::unique_ptr<COffscreen> m_composedBackground;  // see ComposedBackground
};

// Push buttons and check buttons share hover, press and the mouse events.
class CInteractiveElement : public CObject {
public:
    using CObject::CObject;

protected:
    bool Interactive() const override { return true; }
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    bool OnKey(UINT virtualKey) override;

public:
    virtual void OnClick() {}

protected:
    bool m_bHover = false;
    bool m_bPressed = false;
};

enum class ButtonAction { None, Close, Minimize };

class CButtonElement : public CInteractiveElement {
public:
    explicit CButtonElement(ObjectKind kind = ObjectKind::Button) noexcept : CInteractiveElement(kind) {}
    ButtonAction m_action = ButtonAction::None;
    bool TextBox(std::wstring* text, RECT* box, bool* wrap) const override;
    std::wstring AccessibleName() const override;

protected:
    void PaintSelf(const CPainter& painter, const RECT& rect) const override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnClick() override;
    Argb StateBackground(bool checked) const;
    Argb StateBorder(bool checked) const;
    Argb StateText() const;
};

class CCheckElement : public CButtonElement {
public:
    CCheckElement() noexcept : CButtonElement(ObjectKind::CheckButton) {}
    bool IsChecked() const noexcept { return m_bChecked; }
    void SetChecked(bool checked) noexcept;
    // Changes the state like a user's click: event 35 when it changed.
    void ChangeByUser(bool checked);
    bool m_bChecked = false;
    bool TextBox(std::wstring* text, RECT* box, bool* wrap) const override;

protected:
    void PaintSelf(const CPainter& painter, const RECT& rect) const override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnClick() override;
};

class CContainerElement : public CObject {
public:
    CContainerElement() noexcept : CObject(ObjectKind::Element) {}
};

class CPictureElement : public CObject {
public:
    CPictureElement() noexcept : CObject(ObjectKind::Picture) {}
};

class CShapeTextElement : public CObject {
public:
    CShapeTextElement() noexcept : CObject(ObjectKind::ShapeText) {}
    bool TextBox(std::wstring* text, RECT* box, bool* wrap) const override;

protected:
    void PaintSelf(const CPainter& painter, const RECT& rect) const override;
};

class CProgressElement : public CObject {
public:
    CProgressElement() noexcept : CObject(ObjectKind::ProgressBar) {}
    void SetRange(int range) noexcept;
    void SetPos(int position) noexcept;
    void SetSpace(int left, int right) noexcept;
    int Range() const noexcept { return m_nRange; }
    int Pos() const noexcept { return m_nPos; }
    int m_nRange = 100;
    int m_nPos = 0;
    int m_nSpaceLeft = 0;
    int m_nSpaceRight = 0;

protected:
    void PaintSelf(const CPainter& painter, const RECT& rect) const override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

class CRichEditElement : public CInteractiveElement {
public:
    CRichEditElement() noexcept : CInteractiveElement(ObjectKind::RichEdit) {}
    ~CRichEditElement() override;

    // Sets the content; raises event 161 when raiseEvent and it is enabled.
    void SetContent(const std::wstring& text, bool raiseEvent);
    std::wstring Content() const;
    void SetPlaceholder(const std::wstring& text);
    void SetMultiLine(bool enable);
    void SetAutoWrap(bool enable);
    void SetVerticalScrollBar(bool show);
    void SetPlaceholderColor(Argb color);
    void SetInputColor(Argb color);
    void ApplyLayout() override;
    void OnDpiChanged() override;
    std::wstring AccessibleName() const override;
    HWND InnerWindow() const noexcept { return m_hInner; }
    // Typing goes to the system control; the box itself only navigates.
    bool OnKey(UINT) override { return false; }

    std::wstring m_strPlaceholder;
    bool m_bChangeEvent = false;
    bool m_bMultiLine = false;
    bool m_bAutoWrap = true;
    bool m_bScrollBarV = false;

protected:
    void OnNativeCreated() override;
    void OnNativeDestroyed() noexcept override;
    void PaintSelf(const CPainter& painter, const RECT& rect) const override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    static LRESULT CALLBACK InnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR id, DWORD_PTR self) noexcept;
    void CreateInner(const std::wstring& text);
    void PlaceInner() const;
    void PaintPlaceholder(HWND inner) const;
    Argb EditBackground() const;

    HWND m_hInner = nullptr;
    HBRUSH m_hBackground = nullptr;
    bool m_bSetting = false;
    bool m_bFocused = false;
};

class CWindowObject : public CObject {
public:
    CWindowObject() noexcept : CObject(ObjectKind::Window) { m_pWindow = this; }
    std::wstring m_strTitle;
    int m_nCaptionHeight = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nDpi = 96;
    std::wstring m_strLayoutFile;  // for diagnostics
    bool m_bFocusVisible = false;  // the keyboard was used: focused elements show their ring

    bool CreateTopLevel(HWND owner, HINSTANCE instance);
    CObject* FindById(const std::wstring& id);
    // Tab, Esc and Enter, whichever element (or none) has the focus. True
    // when the key was used.
    bool HandleNavigationKey(UINT virtualKey);
    // Focus moves: the next enabled, visible focusable element in layout
    // order (wrapping), or back with backwards.
    void MoveFocus(bool backwards);
    // The focused element of this window, or null.
    CObject* FocusedElement();
    // Sets the DPI and lays out again: placements, fonts, images.
    void ApplyDpi(int dpi);
    // Dispatches a registered window message. Returns true when a handler
    // set the handled flag; *result is that handler's result.
    bool DispatchMessageEvent(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

protected:
    DWORD NativeStyle() const override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnNativeDestroyed() noexcept override;
    bool Interactive() const override { return true; }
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

// What screen readers see of the toolkit's elements: every element answers
// WM_GETOBJECT with a small IAccessible of its own (the system's standard
// proxies know nothing of our window classes, and Wine has none at all).
//
// The object holds only the element's native handle and facts that never
// change (its role); everything else is read at each call through window
// calls and messages that any thread may make, because COM may call it on
// another thread than the window's, and it may outlive the element.
#include "ui/toolkit/Object.h"

#include <commctrl.h>
#include <oleacc.h>

#include <wrl/client.h>

#include <string>

namespace xcgui {
namespace {

// Maps the element's kind to the MSAA role that get_accRole reports. The role is taken once, when
// the object is made, and it decides which branches get_accValue, get_accState,
// get_accDefaultAction and accDoDefaultAction take. A kind outside the switch falls back to the
// client role, and get_accParent then treats the object as a window's client area.
LONG RoleOf(const CObject& object) {
    switch (object.Kind()) {
    case ObjectKind::Window:
        return ROLE_SYSTEM_CLIENT;
    case ObjectKind::Button:
        return ROLE_SYSTEM_PUSHBUTTON;
    case ObjectKind::CheckButton:
        return ROLE_SYSTEM_CHECKBUTTON;
    case ObjectKind::RichEdit:
        return ROLE_SYSTEM_TEXT;
    case ObjectKind::ProgressBar:
        return ROLE_SYSTEM_PROGRESSBAR;
    case ObjectKind::ShapeText:
        return ROLE_SYSTEM_STATICTEXT;
    case ObjectKind::Picture:
        return ROLE_SYSTEM_GRAPHIC;
    case ObjectKind::Element:
        return ROLE_SYSTEM_GROUPING;
    }
    return ROLE_SYSTEM_CLIENT;
}

// True only for a 32-bit integer child id equal to CHILDID_SELF. Every per-child getter here
// answers only for the object itself, so any other id, including a positive child index, is
// refused with E_INVALIDARG.
bool IsSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

// Hands a string to the client as a newly allocated BSTR that the caller frees. The out pointer is
// cleared first, so it is null on every failure path. An empty string gives S_FALSE with a null
// BSTR, the MSAA answer for "no such property", so every empty answer in this class returns
// S_FALSE.
HRESULT ReturnText(const std::wstring& text, BSTR* out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (text.empty()) return S_FALSE;
    *out = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Reads the window text in two bounded round trips: the length first, then the text into a buffer
// one character wider. A timeout or failure in either step yields an empty string, which
// ReturnText turns into S_FALSE.
std::wstring WindowText(HWND window) {
    // Sent with a bound: a hung window must not hang the screen reader.
    DWORD_PTR length = 0;
    if (!::SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length)) return {};
    // The extra character is room for the terminator that WM_GETTEXT writes: a reported length of
    // 5 gives a 6-character buffer, into which at most 5 characters are copied.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!::SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                               SMTO_ABORTIFHUNG, 2000, &copied)) {
        return {};
    }
    // Trims to the count the window says it copied, which can be shorter than the first length if
    // the text changed between the two messages.
    text.resize(static_cast<size_t>(copied));
    return text;
}

// The object given to clients for one element. It is reference counted with interlocked operations
// because clients may hold and release it from any thread. It keeps the handle and the facts
// captured at creation; every other answer is queried live, so a destroyed window makes those
// queries fail into the empty, false or E_FAIL branches.
class CAccessible final : public IAccessible {
public:
    // fixedName is used only when nameIsFixed is true; otherwise get_accName reads the window text
    // at each call.
    CAccessible(HWND window, LONG role, bool focusable, bool isDefault, std::wstring fixedName, bool nameIsFixed)
        : m_hWnd(window), m_nRole(role), m_bFocusable(focusable), m_bDefault(isDefault),
          m_strFixedName(std::move(fixedName)), m_bNameIsFixed(nameIsFixed) {}

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        // One object serves as IUnknown, IDispatch and IAccessible, always through the same
        // IAccessible pointer, so identity comparisons between the three agree.
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IAccessible) {
            *out = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        // Any other interface is refused, with the out pointer cleared as COM requires.
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&m_nRefs)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = ::InterlockedDecrement(&m_nRefs);
        // The last release deletes the object. The destructor is private, so this is the only way
        // it is destroyed. The returned count is the one after the decrement, taken before the
        // delete.
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    // IDispatch: clients of IAccessible call the vtable; no type library.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        // Reporting zero type infos tells IDispatch clients not to ask for one; the remaining
        // IDispatch methods are not implemented.
        if (count == nullptr) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        if (parent == nullptr) return E_POINTER;
        *parent = nullptr;
        // For a top-level window GA_PARENT yields the desktop, which the next test catches.
        const HWND up = ::GetAncestor(m_hWnd, GA_PARENT);
        // An object with the client role, or one whose parent is missing or is the desktop,
        // answers with its own window's frame object. Any other element answers with the client
        // object of its containing window, which that window provides through its own
        // WM_GETOBJECT.
        if (m_nRole == ROLE_SYSTEM_CLIENT || up == nullptr || up == ::GetDesktopWindow()) {
            // The client area's parent is its window's frame object.
            return ::AccessibleObjectFromWindow(m_hWnd, static_cast<DWORD>(OBJID_WINDOW), IID_IDispatch,
                                                reinterpret_cast<void**>(parent));
        }
        return ::AccessibleObjectFromWindow(up, static_cast<DWORD>(OBJID_CLIENT), IID_IDispatch,
                                            reinterpret_cast<void**>(parent));
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
        if (count == nullptr) return E_POINTER;
        *count = static_cast<LONG>(ElementChildren(-1, nullptr));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        // Children are numbered from 1, as MSAA numbers them. 0 is CHILDID_SELF, and negative or
        // non-integer ids are refused.
        if (child.vt != VT_I4 || child.lVal < 1) return E_INVALIDARG;
        HWND found = nullptr;
        ElementChildren(child.lVal, &found);
        // An index past the last element child leaves found null. With 3 element children, an id
        // of 4 fails here.
        if (found == nullptr) return E_INVALIDARG;
        // A child is returned as its own window's client object, so its properties come from that
        // window's accessible object, not from this one.
        return ::AccessibleObjectFromWindow(found, static_cast<DWORD>(OBJID_CLIENT), IID_IDispatch,
                                            reinterpret_cast<void**>(out));
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        if (!IsSelf(child)) return E_INVALIDARG;
        // Objects made with a fixed name return the text captured at creation. All others return
        // the live window text; an empty name gives S_FALSE.
        return ReturnText(m_bNameIsFixed ? m_strFixedName : WindowText(m_hWnd), name);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        if (!IsSelf(child)) return E_INVALIDARG;
        // For the text role, the value is the current text, read the same way as a name that is
        // not fixed.
        if (m_nRole == ROLE_SYSTEM_TEXT) return ReturnText(WindowText(m_hWnd), value);
        if (m_nRole == ROLE_SYSTEM_PROGRESSBAR) {
            DWORD_PTR position = 0;
            DWORD_PTR range = 0;
            // Whole-percent value from the position and the range answer, truncated: position 37
            // with range 200 gives 18%. Both messages must succeed, and the range must be nonzero
            // so the division is defined.
            if (::SendMessageTimeoutW(m_hWnd, PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 2000, &position) &&
                ::SendMessageTimeoutW(m_hWnd, PBM_GETRANGE, FALSE, 0, SMTO_ABORTIFHUNG, 2000, &range) && range > 0) {
                return ReturnText(std::to_wstring(position * 100 / range) + L"%", value);
            }
        }
        // Other roles, and a progress bar whose queries fail, have no value, so this returns
        // S_FALSE with a null string.
        return ReturnText(L"", value);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
        if (!IsSelf(child)) return E_INVALIDARG;
        return ReturnText(L"", text);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        if (role == nullptr) return E_POINTER;
        if (!IsSelf(child)) return E_INVALIDARG;
        ::VariantInit(role);
        role->vt = VT_I4;
        role->lVal = m_nRole;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        if (state == nullptr) return E_POINTER;
        if (!IsSelf(child)) return E_INVALIDARG;
        // The state is rebuilt at each call from the live window state and the constant flags
        // captured at creation.
        LONG bits = 0;
        if (!::IsWindowVisible(m_hWnd)) bits |= STATE_SYSTEM_INVISIBLE;
        if (!::IsWindowEnabled(m_hWnd)) bits |= STATE_SYSTEM_UNAVAILABLE;
        if (m_bFocusable) bits |= STATE_SYSTEM_FOCUSABLE;
        // Also true when focus is in a descendant window of the element; see HasFocus.
        if (HasFocus()) bits |= STATE_SYSTEM_FOCUSED;
        if (m_bDefault) bits |= STATE_SYSTEM_DEFAULT;
        if (m_nRole == ROLE_SYSTEM_CHECKBUTTON) {
            DWORD_PTR checked = 0;
            if (::SendMessageTimeoutW(m_hWnd, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000, &checked) &&
                checked == BST_CHECKED) {
                bits |= STATE_SYSTEM_CHECKED;
            }
        }
        // Static text and progress bars are marked read-only; the text role is not.
        if (m_nRole == ROLE_SYSTEM_STATICTEXT || m_nRole == ROLE_SYSTEM_PROGRESSBAR) bits |= STATE_SYSTEM_READONLY;
        ::VariantInit(state);
        state->vt = VT_I4;
        state->lVal = bits;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
        if (!IsSelf(child)) return E_INVALIDARG;
        return ReturnText(L"", help);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, LONG* topic) override {
        // Either out pointer may be null. Whichever is given is cleared, and S_FALSE says there is
        // no help topic.
        if (file != nullptr) *file = nullptr;
        if (topic != nullptr) *topic = 0;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
        if (!IsSelf(child)) return E_INVALIDARG;
        return ReturnText(L"", shortcut);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
        if (focus == nullptr) return E_POINTER;
        ::VariantInit(focus);
        // Reports only the object itself. Because HasFocus counts descendant windows, focus inside
        // a child element is still reported as CHILDID_SELF. When focus is elsewhere the result is
        // S_FALSE with an empty variant.
        if (!HasFocus()) return S_FALSE;
        focus->vt = VT_I4;
        focus->lVal = CHILDID_SELF;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
        if (selection == nullptr) return E_POINTER;
        ::VariantInit(selection);
        // No selection is ever reported.
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        if (!IsSelf(child)) return E_INVALIDARG;
        // Only push and check buttons have a default action name, and these are the only two roles
        // accDoDefaultAction acts for.
        if (m_nRole == ROLE_SYSTEM_PUSHBUTTON) return ReturnText(L"按下", action);
        if (m_nRole == ROLE_SYSTEM_CHECKBUTTON) return ReturnText(L"切换", action);
        return ReturnText(L"", action);
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG, VARIANT) override { return DISP_E_MEMBERNOTFOUND; }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child) override {
        if (left == nullptr || top == nullptr || width == nullptr || height == nullptr) return E_POINTER;
        if (!IsSelf(child)) return E_INVALIDARG;
        RECT rect = {};
        // The rectangle is in screen coordinates, as MSAA expects. It fails with E_FAIL once the
        // window is gone.
        if (!::GetWindowRect(m_hWnd, &rect)) return E_FAIL;
        *left = rect.left;
        *top = rect.top;
        *width = rect.right - rect.left;
        *height = rect.bottom - rect.top;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG, VARIANT, VARIANT* end) override {
        // Navigation is unsupported; the end variant is cleared when one is given.
        if (end != nullptr) ::VariantInit(end);
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* hit) override {
        if (hit == nullptr) return E_POINTER;
        ::VariantInit(hit);
        RECT rect = {};
        const POINT point = {x, y};
        // A hit returns the object itself and never a child element. PtInRect excludes the right
        // and bottom edges, so x equal to rect.right misses and yields S_FALSE with an empty
        // variant.
        if (!::GetWindowRect(m_hWnd, &rect) || !::PtInRect(&rect, point)) return S_FALSE;
        hit->vt = VT_I4;
        hit->lVal = CHILDID_SELF;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        if (!IsSelf(child)) return E_INVALIDARG;
        // Other roles have no action to perform.
        if (m_nRole != ROLE_SYSTEM_PUSHBUTTON && m_nRole != ROLE_SYSTEM_CHECKBUTTON) return DISP_E_MEMBERNOTFOUND;
        // Posted: the click's handler may open a modal box; the caller must not wait on it.
        return ::PostMessageW(m_hWnd, BM_CLICK, 0, 0) ? S_OK : E_FAIL;
    }
    // Names and values cannot be set through this interface.
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return DISP_E_MEMBERNOTFOUND; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return DISP_E_MEMBERNOTFOUND; }

private:
    // Private, so the object can only be destroyed through Release.
    ~CAccessible() = default;

    // Asks the focus window of the thread that owns the element. Unlike GetFocus, which sees only
    // the calling thread's focus, this works from whichever thread COM calls on. It is true when
    // focus is on the element or on any window inside it, such as an edit's inner control.
    bool HasFocus() const {
        GUITHREADINFO info = {};
        info.cbSize = sizeof(info);
        if (!::GetGUIThreadInfo(::GetWindowThreadProcessId(m_hWnd, nullptr), &info) || info.hwndFocus == nullptr) {
            return false;
        }
        return info.hwndFocus == m_hWnd || ::IsChild(m_hWnd, info.hwndFocus);
    }

    // Direct child windows that are elements (an edit's system control is
    // part of its element, not a child of its own). Counts them; with
    // index >= 1 stores the index-th in *found.
    size_t ElementChildren(LONG index, HWND* found) const {
        size_t count = 0;
        for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
            // Names longer than the 32-character buffer are truncated, and a truncated name never
            // matches.
            wchar_t className[32] = {};
            ::GetClassNameW(child, className, 32);
            // Only windows whose class name is exactly XCGUI.Element are counted; any other child
            // window is skipped without adding to the count.
            if (std::wstring(className) != L"XCGUI.Element") continue;
            ++count;
            // When the index is found the walk stops, so the returned count then equals the index,
            // not the total. Only calls with a null found pointer get the full count.
            if (found != nullptr && static_cast<LONG>(count) == index) {
                *found = child;
                break;
            }
        }
        return count;
    }

    // Starts at 1 for the creator's reference, which AnswerGetObject adopts with Attach instead of
    // adding another.
    LONG m_nRefs = 1;
    // Not owned: the window can be destroyed while clients still hold this object.
    HWND m_hWnd;
    // Fixed at creation from RoleOf; never re-read from the element.
    LONG m_nRole;
    bool m_bFocusable;
    bool m_bDefault;
    std::wstring m_strFixedName;
    // Chooses between m_strFixedName and the live window text in get_accName.
    bool m_bNameIsFixed;
};

}  // namespace

// Answers WM_GETOBJECT only for the client object of an element that has a window. Every other
// object id, and an element without a handle, returns 0 so the system answers with its default. It
// is noexcept: all work is inside the try, and any exception also returns 0.
LRESULT AnswerGetObject(CObject& object, WPARAM wParam, LPARAM lParam) noexcept {
    // The object id is compared as a 32-bit LONG because OBJID_CLIENT is negative and lParam is
    // wider on 64-bit builds.
    if (static_cast<LONG>(lParam) != OBJID_CLIENT || object.Hwnd() == nullptr) return 0;
    try {
        // Names that are not the window text (icon-only controls, an edit's
        // placeholder) are taken now, on the window's thread.
        const bool fixedName = object.Kind() == ObjectKind::RichEdit ||
                               (object.Kind() == ObjectKind::Button && object.AccessibleName() != object.CurrentText());
        // Made with one reference, which this owner gives up on return:
        // LresultFromObject takes a reference of its own.
        Microsoft::WRL::ComPtr<CAccessible> accessible;
        // Focusability, the default flag and the role are captured here, once. Changes made to
        // them afterwards reach only objects created by later requests.
        accessible.Attach(new CAccessible(object.Hwnd(), RoleOf(object), object.IsFocusable(), object.m_bDefault,
                                          fixedName ? object.AccessibleName() : std::wstring(), fixedName));
        const LRESULT answer = ::LresultFromObject(IID_IAccessible, wParam, accessible.Get());
        // A non-positive answer is an error HRESULT, which is turned into 0 so the default object
        // is used instead.
        return answer > 0 ? answer : 0;
    } catch (...) {
        return 0;
    }
}

}  // namespace xcgui

// The exported operations of XCGUI.dll. Each one validates its handles, runs
// on the UI thread (XWnd_GetHWND excepted) and lets no exception out.
#include "ui/XCGUI.h"

#include "ui/toolkit/CheckElement.h"
#include "ui/toolkit/Diagnostics.h"
#include "ui/toolkit/ProgressElement.h"
#include "ui/toolkit/RichEditElement.h"
#include "ui/toolkit/Toolkit.h"

#include <algorithm>

using namespace xcgui;

namespace {

// Looks the handle up and checks its kind before casting, so the static_cast only runs on an
// object whose kind matches T; a stale handle or one of another kind gives null.
template <typename T>
T* As(HXCGUI handle, ObjectKind kind) {
    CObject* object = CToolkit::Get().Lookup(handle);
    return object != nullptr && object->Kind() == kind ? static_cast<T*>(object) : nullptr;
}

// Any registered object except a window counts here, so the XEle_ calls accept every element kind
// alike.
CObject* AnyElement(HXCGUI handle) {
    CObject* object = CToolkit::Get().Lookup(handle);
    return object != nullptr && object->Kind() != ObjectKind::Window ? object : nullptr;
}

CWindowObject* Window(HWINDOW handle) { return As<CWindowObject>(handle, ObjectKind::Window); }
CRichEditElement* Edit(HELE handle) { return As<CRichEditElement>(handle, ObjectKind::RichEdit); }
CProgressElement* Bar(HELE handle) { return As<CProgressElement>(handle, ObjectKind::ProgressBar); }

// Returns the characters copied, without the terminator, and always terminates: with size 4 and
// "hello" it writes "hel" and returns 3; a null buffer or a size of 0 or less writes nothing and
// returns 0.
int CopyOut(const std::wstring& text, wchar_t* buffer, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    const int count = std::min(static_cast<int>(text.size()), size - 1);
    std::copy_n(text.data(), count, buffer);
    buffer[count] = L'\0';
    return count;
}

// Catches every exception at the DLL boundary and returns the caller-given failure value in its
// place, typed like the body's result.
template <typename Body>
auto Guarded(Body body, decltype(body()) failure) noexcept -> decltype(body()) {
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

template <typename Body>
void GuardedVoid(Body body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

}  // namespace

XCGUI_API BOOL XInitXCGUI(BOOL) {
    return Guarded([]() -> BOOL { return CToolkit::Get().Init() ? TRUE : FALSE; }, FALSE);
}

XCGUI_API void XC_EnableDebugFile(BOOL enable) {
    GuardedVoid([&] { EnableDebugFile(enable != FALSE); });
}

// The loop only runs once XInitXCGUI has succeeded; before that the call returns at once.
XCGUI_API void XRunXCGUI() {
    GuardedVoid([] {
        if (CToolkit::Get().IsInitialised()) CToolkit::Get().RunLoop();
    });
}

XCGUI_API void XExitXCGUI() {
    GuardedVoid([] { CToolkit::Get().Exit(); });
}

// The new resources are loaded into a separate object and replace the current set only after a
// successful load, so a failed load leaves the previous resources in use; the last load error is
// cleared first so it describes this call alone.
XCGUI_API BOOL XC_LoadResource(const wchar_t* file, const wchar_t* folder) {
    return Guarded([&]() -> BOOL {
        if (!CToolkit::Get().IsInitialised() || file == nullptr) return FALSE;
        ClearLastLoadError();
        auto resources = std::make_unique<CResources>();
        if (!resources->Load(file, folder != nullptr ? folder : L"")) return FALSE;
        CToolkit::Get().ReplaceResources(std::move(resources));
        return TRUE;
    }, FALSE);
}

// A parent that is not a window handle, or null, simply gives no owner; the result is the new
// window's toolkit handle, not its HWND.
XCGUI_API HWINDOW XC_LoadLayout(const wchar_t* file, HXCGUI parent) {
    return Guarded([&]() -> HWINDOW {
        if (!CToolkit::Get().IsInitialised()) {
            ReportError(L"XC_LoadLayout called before XInitXCGUI");
            return nullptr;
        }
        if (file == nullptr) return nullptr;
        ClearLastLoadError();
        CWindowObject* owner = Window(parent);
        CWindowObject* window = BuildWindowFromLayout(file, owner != nullptr ? owner->Hwnd() : nullptr);
        return window != nullptr ? window->Handle() : nullptr;
    }, nullptr);
}

// The layout is recomputed first and the window then repainted, so the repaint shows the new
// positions.
XCGUI_API void XWnd_AdjustLayout(HWINDOW window) {
    GuardedVoid([&] {
        if (CWindowObject* w = Window(window)) {
            w->ApplyLayout();
            w->Invalidate();
        }
    });
}

// The same operation under a second exported name.
XCGUI_API void XWnd_AdjustLayoutObject(HWINDOW window) { XWnd_AdjustLayout(window); }

XCGUI_API BOOL XWnd_ShowWindow(HWINDOW window, int showCommand) {
    // Showing paints at once: the elements' painting runs inside this call.
    return Guarded([&]() -> BOOL {
        CWindowObject* w = Window(window);
        if (w == nullptr) return FALSE;
        // ShowWindow reports whether the window was visible before, not whether the call worked,
        // and that is what the caller gets back.
        const BOOL wasVisible = ::ShowWindow(w->Hwnd(), showCommand);
        // UpdateWindow sends WM_PAINT directly when the update region is not empty, which is why
        // the painting happens inside this call.
        if (showCommand != SW_HIDE) ::UpdateWindow(w->Hwnd());
        return wasVisible;
    }, FALSE);
}

XCGUI_API HWND XWnd_GetHWND(HWINDOW window) {
    // Any thread: reads the registry under its lock, touches no object state.
    return Guarded([&]() -> HWND { return CToolkit::Get().NativeWindowOf(window); }, nullptr);
}

XCGUI_API void XWnd_RedrawWnd(HWINDOW window, BOOL immediate) {
    GuardedVoid([&] {
        if (CWindowObject* w = Window(window)) w->Invalidate(immediate != FALSE);
    });
}

XCGUI_API void XWnd_CloseWindow(HWINDOW window) {
    // Posted: the handler that asks for it (and its element) must outlive the call.
    GuardedVoid([&] {
        if (CWindowObject* w = Window(window)) ::PostMessageW(w->Hwnd(), WM_CLOSE, 0, 0);
    });
}

// A null or empty id name returns null without searching.
XCGUI_API HXCGUI XC_GetObjectByIDName(HWINDOW window, const wchar_t* idName) {
    return Guarded([&]() -> HXCGUI {
        CWindowObject* w = Window(window);
        if (w == nullptr || idName == nullptr || *idName == L'\0') return nullptr;
        CObject* found = w->FindById(idName);
        return found != nullptr ? found->Handle() : nullptr;
    }, nullptr);
}

XCGUI_API BOOL XC_IsHELE(HXCGUI handle) {
    return Guarded([&]() -> BOOL {
        CObject* object = CToolkit::Get().Lookup(handle);
        return object != nullptr && object->IsElement() ? TRUE : FALSE;
    }, FALSE);
}

// Both the handle and the record are checked, and a record with no binding is refused, before the
// event is stored on the element.
XCGUI_API BOOL _XEle_RegEvent(HELE element, int eventId, xc_event* record) {
    return Guarded([&]() -> BOOL {
        CObject* object = CToolkit::Get().Lookup(element);
        if (object == nullptr || !object->IsElement() || record == nullptr || record->binding == nullptr) return FALSE;
        object->AddEvent(eventId, record);
        return TRUE;
    }, FALSE);
}

// Window events are keyed by the Win32 message number, stored as an int event id.
XCGUI_API BOOL _XWnd_RegEvent(HWINDOW window, UINT message, xc_event* record) {
    return Guarded([&]() -> BOOL {
        CWindowObject* w = Window(window);
        if (w == nullptr || record == nullptr || record->binding == nullptr) return FALSE;
        w->AddEvent(static_cast<int>(message), record);
        return TRUE;
    }, FALSE);
}

namespace {

// Before an element that holds the keyboard focus is hidden or disabled, the
// focus goes to its window: keys keep arriving there (Tab, Esc, Enter), not
// at a window that no longer takes them or at no window at all.
void ReleaseFocusFrom(CObject& object) {
    const HWND focus = ::GetFocus();
    // Nothing to do when no window has the focus or the element belongs to no window.
    if (focus == nullptr || object.m_pWindow == nullptr) return;
    // IsChild also catches focus held by a native window inside the element, such as the control
    // of an edit, not only by the element's own HWND.
    if (focus == object.Hwnd() || ::IsChild(object.Hwnd(), focus)) ::SetFocus(object.m_pWindow->Hwnd());
}

}  // namespace

// The focus is moved before EnableWindow, while the element still holds it.
XCGUI_API void XEle_Enable(HELE element, BOOL enable) {
    GuardedVoid([&] {
        if (CObject* object = AnyElement(element)) {
            if (!enable) ReleaseFocusFrom(*object);
            ::EnableWindow(object->Hwnd(), enable != FALSE);
        }
    });
}

XCGUI_API BOOL XEle_IsEnable(HELE element) {
    return Guarded([&]() -> BOOL {
        CObject* object = AnyElement(element);
        return object != nullptr && ::IsWindowEnabled(object->Hwnd()) ? TRUE : FALSE;
    }, FALSE);
}

// Showing uses SW_SHOWNA so an element that appears does not activate its window.
XCGUI_API void XEle_ShowEle(HELE element, BOOL show) {
    GuardedVoid([&] {
        if (CObject* object = AnyElement(element)) {
            if (!show) ReleaseFocusFrom(*object);
            ::ShowWindow(object->Hwnd(), show ? SW_SHOWNA : SW_HIDE);
        }
    });
}

// Reads the element's own WS_VISIBLE bit, so an element whose parent is hidden still reports TRUE,
// unlike IsWindowVisible.
XCGUI_API BOOL XEle_IsShow(HELE element) {
    return Guarded([&]() -> BOOL {
        CObject* object = AnyElement(element);
        return object != nullptr && (::GetWindowLongW(object->Hwnd(), GWL_STYLE) & WS_VISIBLE) != 0 ? TRUE : FALSE;
    }, FALSE);
}

XCGUI_API void XEle_RedrawEle(HELE element, BOOL immediate) {
    GuardedVoid([&] {
        if (CObject* object = AnyElement(element)) object->Invalidate(immediate != FALSE);
    });
}

// Only a check button answers; a push button or any other handle gives FALSE.
XCGUI_API BOOL XBtn_IsCheck(HELE button) {
    return Guarded([&]() -> BOOL {
        auto* check = As<CCheckElement>(button, ObjectKind::CheckButton);
        return check != nullptr && check->IsChecked() ? TRUE : FALSE;
    }, FALSE);
}

XCGUI_API void XBtn_SetCheck(HELE button, BOOL check) {
    GuardedVoid([&] {
        if (auto* box = As<CCheckElement>(button, ObjectKind::CheckButton)) box->SetChecked(check != FALSE);
    });
}

XCGUI_API void XShapeText_SetText(HXCGUI shapeText, const wchar_t* text) {
    // The fit check builds strings and reports: it may throw.
    GuardedVoid([&] {
        if (CObject* object = AnyElement(shapeText)) {
            if (object->Kind() == ObjectKind::RichEdit) return;  // edits have XRichEdit_SetText
            ::SetWindowTextW(object->Hwnd(), text != nullptr ? text : L"");
            // The repaint is asked for before the fit check, so the new text shows even when that
            // check throws.
            object->Invalidate();
            object->CheckTextFits();
        }
    });
}

XCGUI_API int XShapeText_GetText(HXCGUI shapeText, wchar_t* buffer, int size) {
    return Guarded([&]() -> int {
        CObject* object = AnyElement(shapeText);
        // An unknown handle still terminates the buffer, writing an empty string and returning 0.
        return object != nullptr ? CopyOut(object->CurrentText(), buffer, size) : CopyOut(L"", buffer, size);
    }, 0);
}

XCGUI_API void XRichEdit_SetText(HELE edit, const wchar_t* text) {
    GuardedVoid([&] {
        if (CRichEditElement* e = Edit(edit)) e->SetContent(text != nullptr ? text : L"", true);
    });
}

XCGUI_API void XRichEdit_SetDefaultText(HELE edit, const wchar_t* text) {
    GuardedVoid([&] {
        if (CRichEditElement* e = Edit(edit)) e->SetPlaceholder(text != nullptr ? text : L"");
    });
}

XCGUI_API int XRichEdit_GetText(HELE edit, wchar_t* buffer, int size) {
    return Guarded([&]() -> int {
        CRichEditElement* e = Edit(edit);
        return CopyOut(e != nullptr ? e->Content() : std::wstring(), buffer, size);
    }, 0);
}

XCGUI_API void XRichEdit_EnableEvent_XE_RICHEDIT_CHANGE(HELE edit, BOOL enable) {
    GuardedVoid([&] {
        // The flag is set directly on the edit; nothing else happens until the edit next changes.
        if (CRichEditElement* e = Edit(edit)) e->m_bChangeEvent = enable != FALSE;
    });
}

XCGUI_API void XRichEdit_EnableMultiLine(HELE edit, BOOL enable) {
    GuardedVoid([&] {
        if (CRichEditElement* e = Edit(edit)) e->SetMultiLine(enable != FALSE);
    });
}

XCGUI_API void XRichEdit_EnableAutoWrap(HELE edit, BOOL enable) {
    GuardedVoid([&] {
        if (CRichEditElement* e = Edit(edit)) e->SetAutoWrap(enable != FALSE);
    });
}

// Despite its prefix, this call only acts on edits; any other handle is ignored.
XCGUI_API void XSView_ShowSBarV(HELE edit, BOOL show) {
    GuardedVoid([&] {
        if (CRichEditElement* e = Edit(edit)) e->SetVerticalScrollBar(show != FALSE);
    });
}

XCGUI_API void XRichEdit_SetDefaultTextColor(HELE edit, COLORREF color, BYTE alpha) {
    GuardedVoid([&] {
        // The separate alpha byte and the COLORREF are combined into one ARGB value.
        if (CRichEditElement* e = Edit(edit)) e->SetPlaceholderColor(MakeArgb(alpha, color));
    });
}

XCGUI_API void XRichEdit_SetCurrentInputTextColor(HELE edit, COLORREF color, BYTE alpha) {
    GuardedVoid([&] {
        if (CRichEditElement* e = Edit(edit)) e->SetInputColor(MakeArgb(alpha, color));
    });
}

XCGUI_API void XProgBar_SetRange(HELE bar, int range) {
    GuardedVoid([&] {
        if (CProgressElement* b = Bar(bar)) b->SetRange(range);
    });
}

XCGUI_API void XProgBar_SetSpaceTwo(HELE bar, int left, int right) {
    GuardedVoid([&] {
        if (CProgressElement* b = Bar(bar)) b->SetSpace(left, right);
    });
}

XCGUI_API void XProgBar_SetPos(HELE bar, int position) {
    GuardedVoid([&] {
        if (CProgressElement* b = Bar(bar)) b->SetPos(position);
    });
}

XCGUI_API int XProgBar_GetPos(HELE bar) {
    return Guarded([&]() -> int {
        CProgressElement* b = Bar(bar);
        // A handle that is not a progress bar reads as position 0, the same as a bar at its start.
        return b != nullptr ? b->Pos() : 0;
    }, 0);
}

// Returns the text of the last load error, truncated to the buffer as CopyOut does.
XCGUI_API int XC_GetLastLoadError(wchar_t* buffer, int size) {
    return Guarded([&]() -> int { return CopyOut(LastLoadError(), buffer, size); }, 0);
}

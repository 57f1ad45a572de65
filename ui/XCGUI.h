// Public interface of our UI toolkit, XCGUI.dll: skinned Win32 windows built
// from an XML layout and a resource file, element lookup by ID name, element
// events and window messages delivered to registered handler records.
//
// Threads: every operation belongs to the UI thread that called XInitXCGUI,
// except XWnd_GetHWND, which any thread may call on a live window.
// Handles are 32-bit values that the toolkit validates on every call: a call
// with a null, stale or wrong-kind handle does nothing and returns 0/FALSE.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#ifdef XCGUI_BUILDING_DLL
#define XCGUI_API extern "C" __declspec(dllexport)
#else
#define XCGUI_API extern "C" __declspec(dllimport)
#endif

struct XcHandle_;
using HXCGUI = XcHandle_*;  // any toolkit object: window, element or shape text
using HELE = HXCGUI;        // element: page container, button, check, edit, progress bar
using HWINDOW = HXCGUI;     // top-level skinned window

// The Win32 class of every top-level skinned window (XWnd_GetHWND's window).
inline constexpr wchar_t kXcWindowClassName[] = L"XCGUI.Window";

// Element event numbers delivered to records registered with _XEle_RegEvent.
// Values never change: layouts and programs rely on them.
enum class XcEvent : int {
    MouseStay = 6,        // the mouse entered the element: handler (int* handled)
    MouseLeave = 8,       // the mouse left it: p1 = element it went to (or 0)
    RButtonDown = 11,     // right button down: p1 = MK_* flags, p2 = POINT* (element client coordinates)
    ButtonClick = 34,     // push button clicked (mouse or BM_CLICK)
    ButtonCheck = 35,     // check button changed: p1 = new state (0/1)
    RichEditChange = 161  // rich edit content changed (only after XRichEdit_EnableEvent_XE_RICHEDIT_CHANGE)
};

// The binding contract between the toolkit and the programs' member-function
// handlers. The toolkit calls these objects by virtual slot, so the order of
// the first five operations is fixed.
class bind_event_cpp {
public:
    virtual int IsSame(bind_event_cpp* other) = 0;
    virtual void* GetTarget() = 0;
    virtual void* GetMethod(int* size) = 0;
    virtual int HandleEleEvent(int mode, HELE element, HELE eventElement, int ignored,
                               intptr_t p1, intptr_t p2, int* handled) = 0;
    virtual int HandleWndEvent(int mode, HWINDOW window, int ignored,
                               intptr_t p1, intptr_t p2, int* handled) = 0;
    // Declared after the five fixed slots so that their order stays as the
    // toolkit expects; it makes deleting a binding through this base defined.
    virtual ~bind_event_cpp() = default;
};

// The registration record the toolkit keeps. Its layout is read directly by
// the toolkit: vtable pointer (one slot, Release), then 32-bit fields.
// Release frees binding, then extra, then the record itself; it is defined by
// the program side (ui/EventBinding.cpp), which allocated the record.
class xc_event {
public:
    explicit xc_event(int registrationMode) noexcept : mode(registrationMode) {}
    virtual void Release() noexcept;

    int mode = 0;                       // leading handle arguments of the handler: 0, 1 or 2
    bind_event_cpp* binding = nullptr;  // owned
    bind_event_cpp* extra = nullptr;    // owned; null in this system
    char name[260] = {};                // handler name as written at the registration site
};
static_assert(sizeof(void*) == 4, "the toolkit is 32-bit only");
static_assert(sizeof(xc_event) == 4 + 4 + 4 + 4 + 260, "xc_event layout is fixed");
// The toolkit reads the fields at these offsets, after the vtable pointer.
// offsetof of a class with a virtual function is conditionally supported;
// GCC, the only compiler of both sides, gives the layout it lays out.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(xc_event, mode) == 4, "xc_event: mode follows the vtable pointer");
static_assert(offsetof(xc_event, binding) == 8, "xc_event: binding at 8");
static_assert(offsetof(xc_event, extra) == 12, "xc_event: extra at 12");
static_assert(offsetof(xc_event, name) == 16, "xc_event: name at 16");
#pragma GCC diagnostic pop

// ---- Lifetime -------------------------------------------------------------
XCGUI_API BOOL XInitXCGUI(BOOL reserved);      // also starts GDI+; counted, may be called again
XCGUI_API void XC_EnableDebugFile(BOOL enable);  // TRUE: diagnostics also go to XCGUI.log beside the program
XCGUI_API void XRunXCGUI();                    // message loop; returns at once when no window exists
XCGUI_API void XExitXCGUI();                   // destroys what is left and releases every record

// ---- Layout ---------------------------------------------------------------
// Reads colours, fonts, images, named styles and per-tag defaults. A file that
// cannot be read or holds an error keeps the previous resources; FALSE.
XCGUI_API BOOL XC_LoadResource(const wchar_t* file, const wchar_t* folder);
// Builds a hidden main window from the layout. Missing or invalid layout, an
// unknown tag or a bad attribute: 0, with a diagnostic naming file and line.
XCGUI_API HWINDOW XC_LoadLayout(const wchar_t* file, HXCGUI parent);
XCGUI_API void XWnd_AdjustLayout(HWINDOW window);
XCGUI_API void XWnd_AdjustLayoutObject(HWINDOW window);
XCGUI_API BOOL XWnd_ShowWindow(HWINDOW window, int showCommand);
XCGUI_API HWND XWnd_GetHWND(HWINDOW window);
XCGUI_API void XWnd_RedrawWnd(HWINDOW window, BOOL immediate);
// Closes the window after the current message has been handled; when the
// last window is gone XRunXCGUI returns.
XCGUI_API void XWnd_CloseWindow(HWINDOW window);

// ---- Lookup and events ----------------------------------------------------
XCGUI_API HXCGUI XC_GetObjectByIDName(HWINDOW window, const wchar_t* idName);
XCGUI_API BOOL XC_IsHELE(HXCGUI handle);
// On TRUE the toolkit owns the record and calls its Release when the element
// or window goes away; on FALSE the caller still owns it.
XCGUI_API BOOL _XEle_RegEvent(HELE element, int eventId, xc_event* record);
XCGUI_API BOOL _XWnd_RegEvent(HWINDOW window, UINT message, xc_event* record);

// ---- Elements -------------------------------------------------------------
XCGUI_API void XEle_Enable(HELE element, BOOL enable);
XCGUI_API BOOL XEle_IsEnable(HELE element);
XCGUI_API void XEle_ShowEle(HELE element, BOOL show);
XCGUI_API BOOL XEle_IsShow(HELE element);  // the element's own visibility flag
XCGUI_API void XEle_RedrawEle(HELE element, BOOL immediate);
XCGUI_API BOOL XBtn_IsCheck(HELE button);
XCGUI_API void XBtn_SetCheck(HELE button, BOOL check);  // no event

// ---- Text -----------------------------------------------------------------
XCGUI_API void XShapeText_SetText(HXCGUI shapeText, const wchar_t* text);
// Copies at most size - 1 units and a NUL; returns the number copied.
XCGUI_API int XShapeText_GetText(HXCGUI shapeText, wchar_t* buffer, int size);

// ---- Rich edit ------------------------------------------------------------
XCGUI_API void XRichEdit_SetText(HELE edit, const wchar_t* text);  // raises 161 when enabled
XCGUI_API void XRichEdit_SetDefaultText(HELE edit, const wchar_t* text);
XCGUI_API int XRichEdit_GetText(HELE edit, wchar_t* buffer, int size);  // as XShapeText_GetText
XCGUI_API void XRichEdit_EnableEvent_XE_RICHEDIT_CHANGE(HELE edit, BOOL enable);
XCGUI_API void XRichEdit_EnableMultiLine(HELE edit, BOOL enable);
XCGUI_API void XRichEdit_EnableAutoWrap(HELE edit, BOOL enable);
XCGUI_API void XSView_ShowSBarV(HELE edit, BOOL show);
XCGUI_API void XRichEdit_SetDefaultTextColor(HELE edit, COLORREF color, BYTE alpha);
XCGUI_API void XRichEdit_SetCurrentInputTextColor(HELE edit, COLORREF color, BYTE alpha);

// ---- Progress bar ---------------------------------------------------------
XCGUI_API void XProgBar_SetRange(HELE bar, int range);          // range >= 1
XCGUI_API void XProgBar_SetSpaceTwo(HELE bar, int left, int right);  // fill inset at both ends
XCGUI_API void XProgBar_SetPos(HELE bar, int position);         // clamped to 0..range
XCGUI_API int XProgBar_GetPos(HELE bar);

// ---- Diagnostics ----------------------------------------------------------
// The text of the last load error ("<file>(<line>): ..."), for logs and tests.
XCGUI_API int XC_GetLastLoadError(wchar_t* buffer, int size);

// The automation contract (see README): every element with an ID name is a
// child window of the main window carrying this property, a global atom
// whose name is the ID name.
inline constexpr wchar_t kXcIdProperty[] = L"XCGUI.Id";

// A window moved to a screen of another DPI: WM_DPICHANGED lays it out again
// at the new DPI into the rectangle the system suggests, and the images are
// scaled once per drawn size.
#include "tests/support/ToolkitTestSupport.h"

#include "system/UniqueHandle.h"

namespace {

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

const char kLayout[] = R"(<window size="300,200">
  <element id="ID_Panel" rect="10,20,200,100">
    <button id="ID_Button" rect="5,6,100,30" text="b"/>
  </element>
  <edit id="ID_Edit" rect="0,130,200,30"/>
</window>
)";

class DpiChangeTest : public CToolkitTest {};

RECT RectIn(HWND window, HWND element) {
    RECT rect;
    ::GetWindowRect(element, &rect);
    ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

int EditFontHeight(HWND edit) {
    const HWND inner = ::GetWindow(edit, GW_CHILD);
    const auto font = reinterpret_cast<HFONT>(::SendMessageW(inner, WM_GETFONT, 0, 0));
    LOGFONTW described = {};
    ::GetObjectW(font, sizeof(described), &described);
    return described.lfHeight < 0 ? -described.lfHeight : described.lfHeight;
}

TEST_F(DpiChangeTest, WmDpiChangedLaysTheWindowOutAgainAtTheNewDpiInTheSuggestedRectangle) {
    const HWINDOW window = LoadLayout(kLayout);
    ASSERT_NE(window, nullptr) << Narrow(LastError());
    const HWND hwnd = XWnd_GetHWND(window);
    const int startDpi = ::GetDeviceCaps(CWindowDc(nullptr).get(), LOGPIXELSX);
    const HWND button = Native(window, L"ID_Button");
    const HWND edit = Native(window, L"ID_Edit");
    const RECT before = RectIn(hwnd, button);
    EXPECT_EQ(before.left, ::MulDiv(15, startDpi, 96));
    const int fontBefore = EditFontHeight(edit);

    const int dpi = startDpi * 2;
    RECT suggested = {100, 50, 100 + ::MulDiv(300, dpi, 96), 50 + ::MulDiv(200, dpi, 96)};
    ::SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));

    RECT placed;
    ::GetWindowRect(hwnd, &placed);
    EXPECT_EQ(placed.left, suggested.left);
    EXPECT_EQ(placed.right - placed.left, suggested.right - suggested.left);
    EXPECT_EQ(placed.bottom - placed.top, suggested.bottom - suggested.top);
    const RECT after = RectIn(hwnd, button);
    EXPECT_EQ(after.left, ::MulDiv(15, dpi, 96));
    EXPECT_EQ(after.top, ::MulDiv(26, dpi, 96));
    EXPECT_EQ(after.right - after.left, ::MulDiv(100, dpi, 96));
    EXPECT_EQ(RectIn(hwnd, edit).bottom, ::MulDiv(160, dpi, 96));
    // The edit's system control got the font made for the new DPI.
    EXPECT_GE(EditFontHeight(edit), fontBefore * 2 - 1);
}

}  // namespace

// The layout builder: a good layout becomes a hidden window whose elements
// are child windows carrying their IDs; a bad one is refused as a whole with
// a diagnostic naming the file and the line.
#include "tests/support/ToolkitTestSupport.h"

#include <commctrl.h>

using automation::ElementId;
using automation::GetText;

namespace {

// Covers each element kind once, with an XML declaration and a comment before the root, and
// non-ASCII title and texts that the tests read back through GetText. In the raw string the edit
// text C:\Games holds a single backslash, so the check later writes it as L"C:\\Games". ID_Page2
// is hidden while the button inside it keeps its own visibility, so the tests can tell an
// element's flag apart from its native window's visibility.
const char kGoodLayout[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- every element kind -->
<window size="400,300" caption-height="30" title="测试窗口">
  <element id="ID_Page1" rect="0,30,400,270">
    <button id="ID_Button" rect="10,10,100,30" text="按钮"/>
    <check id="ID_Check" rect="10,50,100,24" text="同意" checked="true"/>
    <text id="ID_Text" rect="10,80,200,20" text="文字"/>
    <edit id="ID_Edit" rect="10,110,200,30" text="C:\Games" placeholder="路径"/>
    <progress id="ID_Bar" rect="10,150,200,20" range="50" pos="20" space="3,4"/>
    <picture id="ID_Picture" rect="220,10,40,40"/>
    <button id="ID_Disabled" rect="220,60,100,30" text="x" enabled="false"/>
  </element>
  <element id="ID_Page2" rect="0,30,400,270" visible="false">
    <button id="ID_OnHiddenPage" rect="10,10,100,30" text="隐藏"/>
  </element>
</window>
)";

// Adds nothing to CToolkitTest; each test loads its layout and reads errors through the helpers of
// that base class.
class LayoutBuilderTest : public CToolkitTest {};

TEST_F(LayoutBuilderTest, AGoodLayoutBuildsAHiddenWindowWithEveryElementAsAChildWindow) {
    const HWINDOW window = LoadLayout(kGoodLayout);
    ASSERT_NE(window, nullptr) << Narrow(LastError());
    const HWND main = XWnd_GetHWND(window);
    ASSERT_NE(main, nullptr);
    // The layout is loaded without being shown; a test that needs visible or painted children must
    // call XWnd_ShowWindow first, as AttributesSetTheInitialStates does.
    EXPECT_FALSE(::IsWindowVisible(main)) << "shown only by XWnd_ShowWindow";
    EXPECT_EQ(GetText(main), L"测试窗口");
    RECT rect;
    ::GetWindowRect(main, &rect);
    // GetWindowRect measures the outer rectangle, so the size attribute "400,300" is the whole
    // window, frame included, not only its client area.
    EXPECT_EQ(rect.right - rect.left, 400);
    EXPECT_EQ(rect.bottom - rect.top, 300);

    // The list includes the hidden page and the button on it: hidden elements still get a child
    // window and an ID. IsChild holds for descendants at any depth, so elements nested in a page
    // pass as well as the pages themselves.
    for (const wchar_t* id : {L"ID_Page1", L"ID_Button", L"ID_Check", L"ID_Text", L"ID_Edit", L"ID_Bar",
                              L"ID_Picture", L"ID_Disabled", L"ID_Page2", L"ID_OnHiddenPage"}) {
        const HXCGUI handle = XC_GetObjectByIDName(window, id);
        ASSERT_NE(handle, nullptr) << Narrow(id);
        const HWND element = Native(window, id);
        ASSERT_NE(element, nullptr) << Narrow(id);
        EXPECT_TRUE(::IsChild(main, element));
        // The id given in the layout must be readable from the native window itself, not only
        // through the toolkit handle.
        EXPECT_EQ(ElementId(element), id);
    }
    // An unknown id and a null id both give nullptr rather than failing the lookup.
    EXPECT_EQ(XC_GetObjectByIDName(window, L"ID_Missing"), nullptr);
    EXPECT_EQ(XC_GetObjectByIDName(window, nullptr), nullptr);
}

TEST_F(LayoutBuilderTest, AttributesSetTheInitialStates) {
    const HWINDOW window = LoadLayout(kGoodLayout);
    ASSERT_NE(window, nullptr) << Narrow(LastError());
    // Shown first because IsWindowVisible is false for every child of a hidden top-level window,
    // which would make the visibility checks below meaningless.
    XWnd_ShowWindow(window, SW_SHOW);
    EXPECT_TRUE(XBtn_IsCheck(XC_GetObjectByIDName(window, L"ID_Check")));
    EXPECT_EQ(::SendMessageW(Native(window, L"ID_Check"), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_FALSE(XEle_IsEnable(XC_GetObjectByIDName(window, L"ID_Disabled")));
    EXPECT_FALSE(::IsWindowEnabled(Native(window, L"ID_Disabled")));
    EXPECT_FALSE(XEle_IsShow(XC_GetObjectByIDName(window, L"ID_Page2")));
    // XEle_IsShow reports the element's own flag, true here, while IsWindowVisible also takes
    // every ancestor into account and so is false under the hidden ID_Page2.
    EXPECT_TRUE(XEle_IsShow(XC_GetObjectByIDName(window, L"ID_OnHiddenPage"))) << "its own flag";
    EXPECT_FALSE(::IsWindowVisible(Native(window, L"ID_OnHiddenPage"))) << "but on a hidden page";
    EXPECT_TRUE(::IsWindowVisible(Native(window, L"ID_Button")));
    EXPECT_EQ(GetText(Native(window, L"ID_Text")), L"文字");
    EXPECT_EQ(GetText(Native(window, L"ID_Button")), L"按钮");
    EXPECT_EQ(GetText(Native(window, L"ID_Edit")), L"C:\\Games");
    // PBM_GETRANGE with wParam FALSE returns the upper limit, so the 50 checked next is the range
    // attribute; pos="20" lies inside 0..50.
    EXPECT_EQ(::SendMessageW(Native(window, L"ID_Bar"), PBM_GETPOS, 0, 0), 20);
    EXPECT_EQ(::SendMessageW(Native(window, L"ID_Bar"), PBM_GETRANGE, FALSE, 0), 50);
}

// XC_IsHELE holds for element kinds, pages included, and is false for shape texts, the window
// handle, null and a made-up pointer value such as 0x1234, so it must look at what the handle is
// rather than only whether it is non-null.
TEST_F(LayoutBuilderTest, OnlyElementsAreHeles) {
    const HWINDOW window = LoadLayout(kGoodLayout);
    ASSERT_NE(window, nullptr) << Narrow(LastError());
    for (const wchar_t* id : {L"ID_Page1", L"ID_Button", L"ID_Check", L"ID_Edit", L"ID_Bar", L"ID_Picture"}) {
        EXPECT_TRUE(XC_IsHELE(XC_GetObjectByIDName(window, id))) << Narrow(id);
    }
    EXPECT_FALSE(XC_IsHELE(XC_GetObjectByIDName(window, L"ID_Text"))) << "shape texts take no element events";
    EXPECT_FALSE(XC_IsHELE(window));
    EXPECT_FALSE(XC_IsHELE(nullptr));
    EXPECT_FALSE(XC_IsHELE(reinterpret_cast<HXCGUI>(0x1234)));
}

// Calls XC_LoadLayout directly with a path that does not exist: no window comes back, the error
// names the full path, and no toolkit window is left over.
TEST_F(LayoutBuilderTest, AMissingFileGivesNoWindowAndNamesTheFile) {
    const std::wstring path = Folder() + L"\\absent.xml";
    EXPECT_EQ(XC_LoadLayout(path.c_str(), nullptr), nullptr);
    EXPECT_NE(LastError().find(path), std::wstring::npos) << Narrow(LastError());
    EXPECT_EQ(CountToolkitWindows(), 0);
}

// The style, colour and font named here exist in no resource, yet the layout still builds; only a
// malformed layout is refused.
TEST_F(LayoutBuilderTest, UnknownStyleAndColourNamesAreWarningsNotErrors) {
    // A missing resource file must not cost the window (the layout decides).
    const HWINDOW window = LoadLayout(R"(<window size="200,100">
  <button id="ID_B" rect="0,0,50,20" style="nowhere" bg="no-such-colour" font="no-such-font"/>
</window>)");
    EXPECT_NE(window, nullptr) << Narrow(LastError());
}

// One refused layout: name becomes the test's name, text is the layout source, line is the 1-based
// line of the offending tag, and what is the message that follows "file(line): ".
struct CBadLayout {
    const char* name;
    const char* text;
    unsigned line;
    const wchar_t* what;
};

const CBadLayout kBadLayouts[] = {
    {"UnknownTag", "<window size=\"300,200\">\n  <buton rect=\"0,0,1,1\"/>\n</window>", 2, L"unknown tag <buton>"},
    {"UnknownAttribute", "<window size=\"300,200\">\n  <element rect=\"0,0,9,9\">\n    <button rect=\"0,0,1,1\" colour=\"#FFFFFF\"/>\n  </element>\n</window>",
     3, L"unknown attribute \"colour\" on <button>"},
    {"AttributeOfAnotherTag", "<window size=\"300,200\">\n  <text rect=\"0,0,1,1\" checked=\"true\"/>\n</window>", 2,
     L"unknown attribute \"checked\" on <text>"},
    {"ShortRect", "<window size=\"300,200\">\n\n  <button rect=\"1,2,3\"/>\n</window>", 3,
     L"bad value \"1,2,3\" of attribute \"rect\""},
    {"NegativeSize", "<window size=\"300,200\">\n  <button rect=\"1,2,-3,4\"/>\n</window>", 2,
     L"bad value \"1,2,-3,4\" of attribute \"rect\""},
    {"BadColour", "<window size=\"300,200\">\n  <button rect=\"0,0,1,1\" bg=\"#12\"/>\n</window>", 2,
     L"bad value \"#12\" of attribute \"bg\""},
    {"BadBoolean", "<window size=\"300,200\">\n  <element rect=\"0,0,1,1\" visible=\"yes\"/>\n</window>", 2,
     L"bad value \"yes\" of attribute \"visible\""},
    {"BadAction", "<window size=\"300,200\">\n  <button rect=\"0,0,1,1\" action=\"explode\"/>\n</window>", 2,
     L"bad value \"explode\" of attribute \"action\""},
    {"BadId", "<window size=\"300,200\">\n  <button id=\"ID A\" rect=\"0,0,1,1\"/>\n</window>", 2,
     L"bad value \"ID A\" of attribute \"id\""},
    {"DuplicateId", "<window size=\"300,200\">\n  <button id=\"ID_A\" rect=\"0,0,1,1\"/>\n  <text id=\"ID_A\" rect=\"0,0,1,1\"/>\n</window>",
     3, L"duplicate id \"ID_A\""},
    {"MissingRect", "<window size=\"300,200\">\n  <text id=\"ID_T\"/>\n</window>", 2, L"<text> needs the attribute \"rect\""},
    {"MissingSize", "<window title=\"x\">\n</window>", 1, L"<window> needs the attribute \"size\""},
    {"RootIsNotAWindow", "<element rect=\"0,0,1,1\"/>", 1, L"the root element must be <window>"},
    {"NestedWindow", "<window size=\"300,200\">\n  <window size=\"300,200\"/>\n</window>", 2, L"<window> can only be the root element"},
    {"ChildOfAButton", "<window size=\"300,200\">\n  <button rect=\"0,0,1,1\">\n    <text rect=\"0,0,1,1\"/>\n  </button>\n</window>",
     3, L"<button> cannot hold <text>"},
    {"TextContent", "<window size=\"300,200\">\n  <text rect=\"0,0,1,1\">hello</text>\n</window>", 2,
     L"unexpected text content"},
    {"MalformedXml", "<window size=\"300,200\">\n  <element rect=\"0,0,1,1\">\n</window>\n", 3, L"malformed XML"},
    {"LabelNamesNoElement", "<window size=\"300,200\">\n  <text id=\"ID_L\" rect=\"0,0,1,1\" text=\"x\"/>\n  <edit rect=\"0,0,1,1\" label=\"ID_Gone\"/>\n</window>",
     3, L"the label \"ID_Gone\" of <edit> names no other element"},
    {"LabelNamesItsEdit", "<window size=\"300,200\">\n\n  <edit id=\"ID_E\" rect=\"0,0,1,1\" label=\"ID_E\"/>\n</window>", 3,
     L"the label \"ID_E\" of <edit> names no other element"},
    {"LabelOnAButton", "<window size=\"300,200\">\n  <text id=\"ID_L\" rect=\"0,0,1,1\"/>\n  <button rect=\"0,0,1,1\" label=\"ID_L\"/>\n</window>",
     3, L"unknown attribute \"label\" on <button>"},
    {"DocumentTypeRefused", "<?xml version=\"1.0\"?>\n<!DOCTYPE window [<!ENTITY e \"x\">]>\n<window size=\"300,200\"/>", 2,
     L"malformed XML"},
};

class BadLayoutTest : public CToolkitTest, public ::testing::WithParamInterface<CBadLayout> {};

// The window count taken before the load lets the last check show that a refused layout leaves
// nothing behind. rfind(expected, 0) == 0 tests only that the error starts with the path, the line
// and the message, so further text after it is allowed.
TEST_P(BadLayoutTest, IsRefusedWithFileAndLine) {
    const int windowsBefore = CountToolkitWindows();
    EXPECT_EQ(LoadLayout(GetParam().text, L"bad.xml"), nullptr);
    const std::wstring expected = Folder() + L"\\bad.xml(" + std::to_wstring(GetParam().line) + L"): " + GetParam().what;
    EXPECT_EQ(LastError().rfind(expected, 0), 0u) << "got:      " << Narrow(LastError()) << "\nexpected: " << Narrow(expected);
    EXPECT_EQ(CountToolkitWindows(), windowsBefore) << "no window, not even a partial one";
}

// Each case is named after its name field, which must therefore be unique and a valid test name
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, BadLayoutTest, ::testing::ValuesIn(kBadLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

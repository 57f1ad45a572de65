// The names a screen reader reads for elements, in-process through the same
// IAccessible the toolkit answers other processes with: an edit is named
// after the text its layout gives as its label, and follows that text when
// the program changes it; an edit without a label is named by its
// placeholder. (A label that names no element: LayoutBuilderTest.)
#include "tests/support/ToolkitTestSupport.h"

#include <oleacc.h>

namespace {

// The label is written after its edit: it is found once the whole layout
// is built.
const char kLayout[] = R"(<window size="400,300">
  <edit id="ID_Bare" rect="10,120,200,30"/>
  <edit id="ID_Route" rect="10,40,200,30" text="C:\Games" label="ID_RouteLabel"/>
  <text id="ID_RouteLabel" rect="10,10,200,20" text="安装位置"/>
  <edit id="ID_Reason" rect="10,80,200,30" placeholder="其他理由"/>
</window>
)";

// The name and value of an element's own IAccessible; ok false when none
// could be read.
struct CNameReading {
    bool ok = false;
    std::wstring name;
    std::wstring value;
};

CNameReading ReadName(HWND element) {
    CNameReading reading;
    IAccessible* accessible = nullptr;
    if (FAILED(::AccessibleObjectFromWindow(element, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                            reinterpret_cast<void**>(&accessible))) ||
        accessible == nullptr) {
        return reading;
    }
    VARIANT self;
    ::VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    BSTR value = nullptr;
    reading.ok = SUCCEEDED(accessible->get_accName(self, &name)) && SUCCEEDED(accessible->get_accValue(self, &value));
    if (name != nullptr) reading.name.assign(name, ::SysStringLen(name));
    if (value != nullptr) reading.value.assign(value, ::SysStringLen(value));
    ::SysFreeString(name);
    ::SysFreeString(value);
    accessible->Release();
    return reading;
}

class AccessibleNameTest : public CToolkitTest {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    void TearDown() override {
        CToolkitTest::TearDown();
        ::CoUninitialize();
    }
};

TEST_F(AccessibleNameTest, AnEditIsNamedByItsLabelOrElseItsPlaceholder) {
    const HWINDOW window = LoadLayout(kLayout);
    ASSERT_NE(window, nullptr) << Narrow(LastError());
    struct CExpectedName {
        const wchar_t* id;
        const wchar_t* name;
        const wchar_t* value;
    };
    const CExpectedName table[] = {
        {L"ID_Route", L"安装位置", L"C:\\Games"},
        {L"ID_Reason", L"其他理由", L""},
        {L"ID_Bare", L"", L""},
    };
    for (const CExpectedName& expected : table) {
        const CNameReading reading = ReadName(Native(window, expected.id));
        ASSERT_TRUE(reading.ok) << Narrow(expected.id);
        EXPECT_EQ(reading.name, expected.name) << Narrow(expected.id);
        EXPECT_EQ(reading.value, expected.value) << Narrow(expected.id) << ": the content is the value, not the name";
    }
}

TEST_F(AccessibleNameTest, TheNameFollowsTheLabelsText) {
    const HWINDOW window = LoadLayout(kLayout);
    ASSERT_NE(window, nullptr) << Narrow(LastError());
    XShapeText_SetText(XC_GetObjectByIDName(window, L"ID_RouteLabel"), L"安装到");
    const CNameReading reading = ReadName(Native(window, L"ID_Route"));
    ASSERT_TRUE(reading.ok);
    EXPECT_EQ(reading.name, L"安装到");
}

}  // namespace

// The names a screen reader reads for elements, in-process through the same
// IAccessible the toolkit answers other processes with: an edit is named
// after the text its layout gives as its label, and follows that text when
// the program changes it; an edit without a label is named by its
// placeholder. (A label that names no element: LayoutBuilderTest.)
#include "tests/support/AccessibleReading.h"
#include "tests/support/ToolkitTestSupport.h"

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
        const testsupport::CAccessibleReading reading = testsupport::ReadAccessible(Native(window, expected.id));
        ASSERT_TRUE(reading.ok && reading.hasValue) << Narrow(expected.id);
        EXPECT_EQ(reading.name, expected.name) << Narrow(expected.id);
        EXPECT_EQ(reading.value, expected.value) << Narrow(expected.id) << ": the content is the value, not the name";
    }
}

TEST_F(AccessibleNameTest, TheNameFollowsTheLabelsText) {
    const HWINDOW window = LoadLayout(kLayout);
    ASSERT_NE(window, nullptr) << Narrow(LastError());
    XShapeText_SetText(XC_GetObjectByIDName(window, L"ID_RouteLabel"), L"安装到");
    const testsupport::CAccessibleReading reading = testsupport::ReadAccessible(Native(window, L"ID_Route"));
    ASSERT_TRUE(reading.ok && reading.hasValue);
    EXPECT_EQ(reading.name, L"安装到");
}

}  // namespace

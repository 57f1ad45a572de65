// Layout and resource files of the wrong shape, loaded by the toolkit in
// process: empty, not XML, binary, a folder in the file's place, nested far
// deeper than any layout, enormous attribute values. Each is refused with a
// diagnostic that names the file (or built, where it is a valid layout), the
// process survives, and a good layout still loads afterwards.
#include "tests/support/ToolkitTestSupport.h"

#include <random>
#include <string>

namespace {

std::string Nested(size_t depth) {
    std::string text = "<window size=\"300,200\">\n";
    for (size_t i = 0; i < depth; ++i) text += "<element rect=\"0,0,300,200\">";
    for (size_t i = 0; i < depth; ++i) text += "</element>";
    return text + "\n</window>\n";
}

std::string Garbage(size_t length, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(length, '\0');
    for (char& c : bytes) c = static_cast<char>(random() % 256);
    return bytes;
}

constexpr char kGoodLayout[] =
    "<window size=\"300,200\">\n  <button id=\"ID_Ok\" rect=\"10,10,80,30\"/>\n</window>\n";

struct CBadFile {
    const char* name;
    std::string text;
    const wchar_t* what;  // expected in the diagnostic after the file name (any text when empty)
};

}  // namespace

class LayoutShapes : public CToolkitTest, public ::testing::WithParamInterface<CBadFile> {
protected:
    // After every refusal the toolkit still builds a good layout.
    void ExpectGoodLayoutStillLoads() {
        const HWINDOW window = LoadLayout(kGoodLayout, L"good.xml");
        ASSERT_NE(window, nullptr) << Narrow(LastError());
        EXPECT_NE(Native(window, L"ID_Ok"), nullptr);
    }
};

TEST_P(LayoutShapes, AreRefusedWithTheFileNamed) {
    const int windowsBefore = CountToolkitWindows();
    EXPECT_EQ(LoadLayout(GetParam().text, L"shape.xml"), nullptr);
    const std::wstring error = LastError();
    EXPECT_EQ(error.rfind(Folder() + L"\\shape.xml", 0), 0u) << Narrow(error);
    EXPECT_NE(error.find(GetParam().what), std::wstring::npos) << Narrow(error);
    EXPECT_EQ(CountToolkitWindows(), windowsBefore);
    ExpectGoodLayoutStillLoads();
}

INSTANTIATE_TEST_SUITE_P(
    Files, LayoutShapes,
    ::testing::Values(CBadFile{"Empty", "", L""},
                      CBadFile{"OnlyBlanks", "  \r\n\t\n", L""},
                      CBadFile{"PlainText", "this is not a layout\n", L""},
                      CBadFile{"Binary", Garbage(4096, 7), L""},
                      CBadFile{"BinaryAfterARoot", "<window size=\"300,200\">" + Garbage(512, 9), L"malformed XML"},
                      CBadFile{"NulBytesInARoot", std::string("<window size=\"300,200\">\0\0\0</window>", 32), L""},
                      CBadFile{"UnknownRoot", "<html><body/></html>", L"(1): unknown tag <html>"},
                      CBadFile{"UnknownElementsOnly", "<window size=\"300,200\">\n<a/><b/><c/>\n</window>",
                               L"(2): unknown tag <a>"},
                      CBadFile{"TwoRoots", "<window size=\"300,200\"/>\n<window size=\"300,200\"/>", L"(2): "},
                      CBadFile{"HugeAttribute",
                               "<window size=\"300,200\">\n<button rect=\"0,0,1,1\" id=\"" +
                                   std::string(1 << 16, 'A') + " \"/>\n</window>",
                               L"(2): bad value"}),
    [](const auto& info) { return std::string(info.param.name); });

using LayoutFiles = LayoutShapes;

TEST_F(LayoutFiles, AFolderInTheLayoutsPlaceIsRefused) {
    const std::wstring path = Folder() + L"\\folder.xml";
    ASSERT_TRUE(::CreateDirectoryW(path.c_str(), nullptr));
    EXPECT_EQ(XC_LoadLayout(path.c_str(), nullptr), nullptr);
    EXPECT_EQ(LastError().rfind(path, 0), 0u) << Narrow(LastError());
    ExpectGoodLayoutStillLoads();
}

// Far deeper than any layout: the reader, the builder and the tree's own
// clean-up must neither recurse off the stack nor hang.
TEST_F(LayoutFiles, NestingFarDeeperThanAnyLayoutIsRefused) {
    for (size_t depth : {300u, 5000u, 100000u}) {
        EXPECT_EQ(LoadLayout(Nested(depth), L"deep.xml"), nullptr) << depth;
        EXPECT_EQ(LastError().rfind(Folder() + L"\\deep.xml", 0), 0u) << Narrow(LastError());
    }
    ExpectGoodLayoutStillLoads();
}

TEST_F(LayoutFiles, ModestNestingStillBuilds) {
    const HWINDOW window = LoadLayout(Nested(20), L"nested.xml");
    EXPECT_NE(window, nullptr) << Narrow(LastError());
}

TEST_F(LayoutFiles, Utf16LayoutWithItsByteOrderMarkIsRead) {
    std::string utf16 = "\xFF\xFE";
    for (const char* c = kGoodLayout; *c; ++c) {
        utf16 += *c;
        utf16 += '\0';
    }
    const HWINDOW window = LoadLayout(utf16, L"utf16.xml");
    ASSERT_NE(window, nullptr) << Narrow(LastError());
    EXPECT_NE(Native(window, L"ID_Ok"), nullptr);
}

// The resource file: a missing, empty, binary or folder one is refused with
// its name; the layout then draws with the toolkit's defaults.
TEST_F(LayoutFiles, BrokenResourceFilesAreRefusedAndTheLayoutStillBuilds) {
    const std::wstring missing = Folder() + L"\\absent.res";
    EXPECT_FALSE(XC_LoadResource(missing.c_str(), Folder().c_str()));
    EXPECT_EQ(LastError().rfind(missing, 0), 0u) << Narrow(LastError());

    const std::wstring folder = Folder() + L"\\folder.res";
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    EXPECT_FALSE(XC_LoadResource(folder.c_str(), Folder().c_str()));
    EXPECT_EQ(LastError().rfind(folder, 0), 0u) << Narrow(LastError());

    for (const std::string& text : {std::string(), Garbage(2048, 11), std::string("<resource>") + Garbage(64, 13)}) {
        EXPECT_FALSE(LoadResource(text, L"broken.res"));
        EXPECT_EQ(LastError().rfind(Folder() + L"\\broken.res", 0), 0u) << Narrow(LastError());
    }
    ExpectGoodLayoutStillLoads();
}

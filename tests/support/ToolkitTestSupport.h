// A fixture for in-process toolkit tests: the toolkit initialised once per
// suite, layouts and resource files written into a scratch folder, every
// window closed (and the loop run until they are freed) after each test.
#pragma once

#include "tests/support/Automation.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestText.h"
#include "ui/XCGUI.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class CToolkitTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void TearDown() override;

    // Writes text (UTF-8) as name into the scratch folder; returns its path.
    std::wstring WriteFile(const std::wstring& name, const std::string& text);
    // Writes and loads a layout; the window is closed after the test.
    HWINDOW LoadLayout(const std::string& text, const std::wstring& name = L"layout.xml");
    BOOL LoadResource(const std::string& text, const std::wstring& name = L"resource.res");
    std::wstring LastError() const;
    // The native child window of an element, found by its ID.
    HWND Native(HWINDOW window, const wchar_t* id) const;
    // Closes every window of this test and runs the loop until they are freed.
    void CloseAll();
    // Dispatches queued messages for a while (posted closes, timers).
    static void Pump(DWORD milliseconds);
    // The colour an element paints at (x, y) of its client area.
    static COLORREF PixelAt(HWND element, int x, int y);
    // Top-level toolkit windows of this process.
    static int CountToolkitWindows();

    const std::wstring& Folder() const { return m_folder.Path(); }

private:
    testsupport::CScratchFolder m_folder{L"tavrin toolkit"};
    std::vector<HWINDOW> m_windows;
};

using testsupport::Narrow;

// The in-process toolkit fixture (see ToolkitTestSupport.h).
#include "tests/support/ToolkitTestSupport.h"

#include "tests/support/TestFiles.h"

#include "system/UniqueHandle.h"

// If the toolkit cannot start, the assertion fails the suite's set-up.
void CToolkitTest::SetUpTestSuite() { ASSERT_TRUE(XInitXCGUI(FALSE)); }

void CToolkitTest::TearDownTestSuite() { XExitXCGUI(); }

// Every test ends by closing its windows, so none is left over for the next test.
void CToolkitTest::TearDown() { CloseAll(); }

std::wstring CToolkitTest::WriteFile(const std::wstring& name, const std::string& text) {
    const std::wstring path = m_folder.Path() + L"\\" + name;
    // EXPECT rather than ASSERT: the path is returned either way, so a failed write shows up both
    // here and as a load failure.
    EXPECT_TRUE(testsupport::WriteFileBytes(path, text));
    return path;
}

HWINDOW CToolkitTest::LoadLayout(const std::string& text, const std::wstring& name) {
    const HWINDOW window = XC_LoadLayout(WriteFile(name, text).c_str(), nullptr);
    // Only windows that loaded are recorded for CloseAll.
    if (window != nullptr) m_windows.push_back(window);
    return window;
}

BOOL CToolkitTest::LoadResource(const std::string& text, const std::wstring& name) {
    return XC_LoadResource(WriteFile(name, text).c_str(), m_folder.Path().c_str());
}

std::wstring CToolkitTest::LastError() const {
    wchar_t text[1024] = {};
    // The text is cut to fit 1024 characters; the zeroed buffer returns empty if nothing is
    // written.
    XC_GetLastLoadError(text, 1024);
    return text;
}

HWND CToolkitTest::Native(HWINDOW window, const wchar_t* id) const {
    return automation::FindElement(XWnd_GetHWND(window), id);
}

void CToolkitTest::CloseAll() {
    for (HWINDOW window : m_windows) XWnd_CloseWindow(window);
    m_windows.clear();
    // Returns once no toolkit window is left, after freeing the closed ones.
    XRunXCGUI();
    // A quit message left behind would end the next modal loop at once.
    MSG message;
    while (::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

void CToolkitTest::Pump(DWORD milliseconds) {
    // The deadline is checked after each pass, so even Pump(0) empties the queue once.
    const ULONGLONG end = ::GetTickCount64() + milliseconds;
    MSG message;
    do {
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // A quit message is dropped rather than dispatched, and pumping goes on until the
            // deadline.
            if (message.message == WM_QUIT) continue;
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        ::Sleep(5);
    } while (::GetTickCount64() < end);
}

COLORREF CToolkitTest::PixelAt(HWND element, int x, int y) {
    RECT client;
    ::GetClientRect(element, &client);
    const CWindowDc screen(nullptr);
    const CUniqueMemoryDc memory(::CreateCompatibleDC(screen.get()));
    // The bitmap matches the screen format and the element's client size. WM_PRINTCLIENT makes the
    // element paint into it, so no part of the screen is read. A point outside the bitmap returns
    // CLR_INVALID.
    const CUniqueBitmap bitmap(::CreateCompatibleBitmap(screen.get(), client.right, client.bottom));
    const CSelectedObject selected(memory.get(), bitmap.get());
    ::SendMessageW(element, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory.get()), PRF_CLIENT);
    return ::GetPixel(memory.get(), x, y);
}

namespace {

BOOL CALLBACK CountToolkitWindow(HWND window, LPARAM parameter) {
    wchar_t className[64] = {};
    ::GetClassNameW(window, className, 64);
    // The class name must match exactly. Every window is counted as it arrives, and returning TRUE
    // keeps the enumeration going.
    if (std::wstring(className) == L"XCGUI.Window") ++*reinterpret_cast<int*>(parameter);
    return TRUE;
}

}  // namespace

int CToolkitTest::CountToolkitWindows() {
    int count = 0;
    ::EnumThreadWindows(::GetCurrentThreadId(), &CountToolkitWindow, reinterpret_cast<LPARAM>(&count));
    return count;
}

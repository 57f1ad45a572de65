// The floor of the first-window benchmark: a plain Win32 program that shows
// one empty window of the given size and styles and runs its message loop.
//   bench_bare_window WIDTH HEIGHT STYLE EXSTYLE   (styles in hexadecimal)
#include <windows.h>

#include <cstdlib>
#include <cwchar>

namespace {

constexpr wchar_t kClassName[] = L"TavrinBenchBareWindow";

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    if (message == WM_DESTROY) {
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    if (__argc != 5) return 2;
    const int width = static_cast<int>(std::wcstol(__wargv[1], nullptr, 10));
    const int height = static_cast<int>(std::wcstol(__wargv[2], nullptr, 10));
    const DWORD style = static_cast<DWORD>(std::wcstoul(__wargv[3], nullptr, 16)) & ~WS_VISIBLE;
    const DWORD exStyle = static_cast<DWORD>(std::wcstoul(__wargv[4], nullptr, 16));

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = kClassName;
    if (!::RegisterClassW(&windowClass)) return 1;

    const int x = (::GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int y = (::GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    HWND window = ::CreateWindowExW(exStyle, kClassName, L"bare window", style, x, y, width, height, nullptr,
                                    nullptr, instance, nullptr);
    if (!window) return 1;
    ::ShowWindow(window, SW_SHOW);
    ::UpdateWindow(window);

    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return 0;
}

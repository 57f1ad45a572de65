// The floor of the first-window benchmark: a plain Win32 program that shows
// one empty window of the given size and styles and runs its message loop.
//   bench_bare_window WIDTH HEIGHT STYLE EXSTYLE [dlls]   (styles in hexadecimal)
// With "dlls" it first loads the system DLLs that Install.exe has loaded
// when its first window shows, and starts COM and GDI+ as Install.exe does:
// the platform's share of the installer's start-up, without any of its code.
#include <windows.h>
#include <objbase.h>  // COINIT_* only: ole32 is loaded at run time

#include <cstdlib>
#include <cwchar>

namespace {

constexpr wchar_t kClassName[] = L"TavrinBenchBareWindow";

// Install.exe's imports and what its toolkit loads before the window shows
// (WINEDEBUG=+loaddll, Wine 8): the rest (kernel32, user32, gdi32, msvcrt
// and what they pull in) this program loads itself.
constexpr const wchar_t* kInstallerDlls[] = {
    L"advapi32.dll", L"ole32.dll",   L"oleaut32.dll", L"shell32.dll",       L"shlwapi.dll", L"ws2_32.dll",
    L"gdiplus.dll",  L"xmllite.dll", L"comctl32.dll", L"windowscodecs.dll", L"oleacc.dll",
};

struct CGdiplusStartupInput {
    UINT32 version = 1;
    void* debugEventCallback = nullptr;
    BOOL suppressBackgroundThread = FALSE;
    BOOL suppressExternalCodecs = FALSE;
};

// False when a DLL or an entry point is missing.
bool LoadInstallerDlls() {
    for (const wchar_t* name : kInstallerDlls) {
        if (::LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32) == nullptr) return false;
    }
    using CoInitializeExFn = HRESULT(WINAPI*)(void*, DWORD);
    using GdiplusStartupFn = int(WINAPI*)(ULONG_PTR*, const CGdiplusStartupInput*, void*);
    const auto coInitializeEx = reinterpret_cast<CoInitializeExFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ole32.dll"), "CoInitializeEx")));
    const auto gdiplusStartup = reinterpret_cast<GdiplusStartupFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"gdiplus.dll"), "GdiplusStartup")));
    if (coInitializeEx == nullptr || gdiplusStartup == nullptr) return false;
    if (FAILED(coInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return false;
    ULONG_PTR token = 0;
    const CGdiplusStartupInput input;
    return gdiplusStartup(&token, &input, nullptr) == 0;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    if (message == WM_DESTROY) {
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    if (__argc != 5 && __argc != 6) return 2;
    if (__argc == 6 && (std::wcscmp(__wargv[5], L"dlls") != 0 || !LoadInstallerDlls())) return 3;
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

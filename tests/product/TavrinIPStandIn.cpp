// Stand-in for the product program "TavrinIP.exe" in the test package: a real
// window that records how it was started, so tests and the demo can see the
// parameters the installer passed ("-a a") and the folder it started in.
//
// Each start appends one UTF-8 line to %TEMP%\TavrinIP-launch.log (or to the
// file named by TAVRIN_PRODUCT_LAUNCH_LOG):
//   <local time yyyy-mm-dd hh:mm:ss.mmm> TAB <process id> TAB <current directory> TAB <full command line> CR LF
// The window closes itself after TAVRIN_PRODUCT_LIFETIME_MS milliseconds
// (default 60000) so that a test run never leaves it behind.
#include "system/UniqueHandle.h"
#include "system/Utf8Text.h"

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kWindowClass[] = L"TavrinIPStandInWindow";
constexpr UINT_PTR kLifetimeTimer = 1;
constexpr UINT kDefaultLifetimeMs = 60000;

std::wstring EnvironmentText(const wchar_t* name) {
    std::vector<wchar_t> buffer(32768, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(name, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0 || length >= buffer.size()) return std::wstring();
    return std::wstring(buffer.data(), length);
}

std::wstring LaunchLogPath() {
    std::wstring path = EnvironmentText(L"TAVRIN_PRODUCT_LAUNCH_LOG");
    if (!path.empty()) return path;
    wchar_t temp[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH) return std::wstring();
    path.assign(temp, length);
    if (path.back() != L'\\') path += L'\\';
    return path + L"TavrinIP-launch.log";
}

void RecordLaunch() {
    const std::wstring path = LaunchLogPath();
    if (path.empty()) return;
    CUniqueFileHandle file(::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    wchar_t stamp[40] = {};
    std::swprintf(stamp, 40, L"%04u-%02u-%02u %02u:%02u:%02u.%03u\t%lu\t", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond, now.wMilliseconds, ::GetCurrentProcessId());
    wchar_t directory[MAX_PATH + 1] = {};
    ::GetCurrentDirectoryW(MAX_PATH + 1, directory);
    const std::string line = Utf8Of(std::wstring(stamp) + directory + L"\t" + ::GetCommandLineW()) + "\r\n";
    DWORD written = 0;
    ::WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    switch (message) {
        case WM_TIMER:
            if (wParam == kLifetimeTimer) ::DestroyWindow(window);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT paint{};
            HDC dc = ::BeginPaint(window, &paint);
            RECT area{};
            ::GetClientRect(window, &area);
            ::DrawTextW(dc, ::GetCommandLineW(), -1, &area, DT_CENTER | DT_VCENTER | DT_WORDBREAK);
            ::EndPaint(window, &paint);
            return 0;
        }
        case WM_DESTROY:
            ::PostQuitMessage(0);
            return 0;
        default:
            return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

UINT LifetimeMs() {
    const std::wstring text = EnvironmentText(L"TAVRIN_PRODUCT_LIFETIME_MS");
    if (text.empty()) return kDefaultLifetimeMs;
    const unsigned long value = std::wcstoul(text.c_str(), nullptr, 10);
    return value == 0 ? kDefaultLifetimeMs : static_cast<UINT>(value);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    RecordLaunch();

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = kWindowClass;
    if (!::RegisterClassW(&windowClass)) return 1;

    HWND window = ::CreateWindowExW(0, kWindowClass, L"TavrinIP", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                    480, 200, nullptr, nullptr, instance, nullptr);
    if (!window) return 1;
    ::ShowWindow(window, show);
    ::UpdateWindow(window);
    ::SetTimer(window, kLifetimeTimer, LifetimeMs(), nullptr);

    MSG message{};
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return 0;
}

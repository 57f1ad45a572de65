// xcdriver.exe: drives a running installer or uninstaller window from the
// command line through the automation library (scripts/screenshots, manual
// checks). Exit code 0 when the command succeeded, 1 when it failed or timed
// out, 2 for a usage error.
#include "tests/support/Automation.h"

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// Printed for every usage error, which exits with 2; the dispatch below also demands the exact
// argument count of each listed command.
constexpr wchar_t kUsage[] =
    L"usage: xcdriver [--title TITLE] [--pid PID] [--timeout MS] COMMAND [ARGS]\n"
    L"  wait-window            wait for the main window, print its handle\n"
    L"  ids                    list the element IDs with their state\n"
    L"  click ID               click a button (BM_CLICK)\n"
    L"  check ID 0|1           untick or tick a check button (BM_SETCHECK)\n"
    L"  getcheck ID            print 0 or 1\n"
    L"  settext ID TEXT        set an edit's text (WM_SETTEXT)\n"
    L"  gettext ID             print an element's text\n"
    L"  state ID               print visible=0|1 enabled=0|1\n"
    L"  wait-visible ID        wait until the element is visible\n"
    L"  wait-hidden ID         wait until the element is hidden\n"
    L"  wait-text ID TEXT      wait until the element shows TEXT\n"
    L"  progress ID            print a progress bar's position\n"
    L"  rect                   print the window's left top width height\n"
    L"  close                  close the main window (WM_CLOSE)\n"
    L"The window is the first visible toolkit window, or the one with TITLE / of PID.\n";

// Standard output as UTF-8 when redirected, the console's own call otherwise.
void Print(const std::wstring& text) {
    // When the handle is a console, WriteConsoleW takes the UTF-16 text as it is; otherwise, as
    // for a pipe or file, the text goes out as UTF-8 bytes.
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    DWORD written = 0;
    if (::GetConsoleMode(out, &mode)) {
        ::WriteConsoleW(out, text.c_str(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    // Two passes: the first call only measures the UTF-8 length, the second fills the buffer; a
    // size of 0 (empty text or failed conversion) writes zero bytes.
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), utf8.data(), size, nullptr, nullptr);
    ::WriteFile(out, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

// Returns 1 so that a command can end with `return Fail(...)`.
int Fail(const std::wstring& why) {
    Print(L"xcdriver: " + why + L"\n");
    return 1;
}

}  // namespace

// Exit codes: 0 on success, 1 from Fail, 2 after printing the usage text.
int wmain(int argc, wchar_t** argv) {
    std::wstring title;
    DWORD processId = 0;
    DWORD timeoutMs = 10000;
    std::vector<std::wstring> words;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        // Options may appear anywhere and a later one overrides an earlier one; an option given as
        // the last argument has no value and is kept as a word, so it becomes the command or an
        // ID.
        if ((arg == L"--title" || arg == L"--pid" || arg == L"--timeout") && i + 1 < argc) {
            const std::wstring value = argv[++i];
            if (arg == L"--title") title = value;
            // wcstoul yields 0 for text that is not a number, and that 0 is passed on as it is.
            if (arg == L"--pid") processId = static_cast<DWORD>(std::wcstoul(value.c_str(), nullptr, 10));
            if (arg == L"--timeout") timeoutMs = static_cast<DWORD>(std::wcstoul(value.c_str(), nullptr, 10));
        } else {
            words.push_back(arg);
        }
    }
    if (words.empty()) {
        Print(kUsage);
        return 2;
    }
    const std::wstring command = words[0];
    // True only when exactly `count` arguments follow the command: "click OK extra" has three
    // words, so need(1) fails and the command ends at the usage text below.
    const auto need = [&](size_t count) { return words.size() == count + 1; };

    // The window is looked up before the command is checked, so even an unknown command can wait
    // up to timeoutMs and then exit 1 when no window is found.
    const HWND window = automation::FindMainWindow(title, processId, timeoutMs);
    if (window == nullptr) return Fail(L"no toolkit window found");
    if (command == L"wait-window" && need(0)) {
        wchar_t handle[32];
        // The handle goes through unsigned long and prints with at least eight upper-case hex
        // digits, such as 0x0001A2B4.
        std::swprintf(handle, 32, L"0x%08lX\n", static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(window)));
        Print(handle);
        return 0;
    }
    if (command == L"ids" && need(0)) {
        for (const std::wstring& id : automation::ElementIds(window)) {
            const HWND element = automation::FindElement(window, id);
            Print(id + L" visible=" + (automation::IsVisible(element) ? L"1" : L"0") + L" enabled=" +
                  (automation::IsEnabled(element) ? L"1" : L"0") + L"\n");
        }
        return 0;
    }
    if (command == L"rect" && need(0)) {
        const RECT r = automation::WindowRect(window);
        // Right and bottom become width and height: left 100 and right 740 print a width of 640.
        Print(std::to_wstring(r.left) + L" " + std::to_wstring(r.top) + L" " + std::to_wstring(r.right - r.left) +
              L" " + std::to_wstring(r.bottom - r.top) + L"\n");
        return 0;
    }
    if (command == L"close" && need(0)) {
        // PostMessageW only queues WM_CLOSE, so exit code 0 means the message was posted, not that
        // the window has closed.
        return ::PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : Fail(L"WM_CLOSE could not be posted");
    }
    // Every remaining command needs an ID. A zero-argument command given extra words, such as
    // "rect x", reaches this point and looks up "x" as an element.
    if (words.size() < 2) {
        Print(kUsage);
        return 2;
    }
    const std::wstring& id = words[1];
    const HWND element = automation::FindElement(window, id);
    // The ID is resolved before the argument count is checked, so an unknown ID exits 1 even when
    // the count is also wrong.
    if (element == nullptr) return Fail(L"no element \"" + id + L"\"");

    if (command == L"click" && need(1)) {
        // A disabled button is refused before any click is sent.
        if (!automation::IsEnabled(element)) return Fail(L"\"" + id + L"\" is disabled");
        return automation::Click(element) ? 0 : Fail(L"the click was not delivered");
    }
    if (command == L"check" && need(2)) {
        // Only the literal strings "0" and "1" are accepted; any other value is a usage error.
        if (words[2] != L"0" && words[2] != L"1") {
            Print(kUsage);
            return 2;
        }
        const bool tick = words[2] == L"1";
        if (!automation::SetCheck(element, tick)) return Fail(L"BM_SETCHECK was not delivered");
        // The state is read back to confirm the change; a negative GetCheck, meaning no answer,
        // fails here as well.
        return automation::GetCheck(element) == (tick ? 1 : 0) ? 0 : Fail(L"the state did not change");
    }
    if (command == L"getcheck" && need(1)) {
        const int state = automation::GetCheck(element);
        if (state < 0) return Fail(L"no answer to BM_GETCHECK");
        Print(std::to_wstring(state) + L"\n");
        return 0;
    }
    if (command == L"settext" && need(2)) {
        return automation::SetText(element, words[2]) ? 0 : Fail(L"WM_SETTEXT was not delivered");
    }
    if (command == L"gettext" && need(1)) {
        Print(automation::GetText(element) + L"\n");
        return 0;
    }
    if (command == L"state" && need(1)) {
        Print(std::wstring(L"visible=") + (automation::IsVisible(element) ? L"1" : L"0") + L" enabled=" +
              (automation::IsEnabled(element) ? L"1" : L"0") + L"\n");
        return 0;
    }
    if (command == L"progress" && need(1)) {
        const int position = automation::ProgressPos(element);
        if (position < 0) return Fail(L"no answer to PBM_GETPOS");
        Print(std::to_wstring(position) + L"\n");
        return 0;
    }
    if (command == L"wait-visible" && need(1)) {
        // The wait reuses timeoutMs, so this command can take up to twice that long: once to find
        // the window and once for the wait.
        return automation::WaitFor([&] { return automation::IsVisible(element); }, timeoutMs)
                   ? 0 : Fail(L"\"" + id + L"\" did not become visible");
    }
    if (command == L"wait-hidden" && need(1)) {
        return automation::WaitFor([&] { return !automation::IsVisible(element); }, timeoutMs)
                   ? 0 : Fail(L"\"" + id + L"\" did not become hidden");
    }
    if (command == L"wait-text" && need(2)) {
        // The element's whole text must equal TEXT exactly; a partial match does not count.
        return automation::WaitFor([&] { return automation::GetText(element) == words[2]; }, timeoutMs)
                   ? 0 : Fail(L"\"" + id + L"\" did not show the text");
    }
    // Reached by an unknown command or a known one with the wrong number of arguments.
    Print(kUsage);
    return 2;
}

// Test helper: records how it was asked to show its window (the start-up
// information's flags and show state) and its command line into the file
// named by TAVRIN_TEST_SHOW_RECORD, then exits.
#include <windows.h>

#include <cstdio>

int main() {
    wchar_t path[MAX_PATH] = {};
    if (::GetEnvironmentVariableW(L"TAVRIN_TEST_SHOW_RECORD", path, MAX_PATH) == 0) return 2;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    ::GetStartupInfoW(&startup);
    FILE* file = ::_wfopen(path, L"wb");
    if (!file) return 3;
    std::fprintf(file, "useshowwindow=%d show=%u", (startup.dwFlags & STARTF_USESHOWWINDOW) ? 1 : 0,
                 static_cast<unsigned>(startup.wShowWindow));
    std::fclose(file);
    return 0;
}

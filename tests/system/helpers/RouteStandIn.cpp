// Test stand-in for the system's route tool, installed as route.exe in the
// test prefix's system folder: appends every command line it gets to the file
// named by TAVRIN_ROUTE_RECORD (UTF-8, one line each) and, for "route print",
// writes the bytes of the file named by TAVRIN_ROUTE_FIXTURE to standard output.
#include "system/UniqueHandle.h"

#include <cstring>
#include <string>

namespace {

std::wstring Environment(const wchar_t* name) {
    wchar_t value[1024] = {};
    const DWORD length = ::GetEnvironmentVariableW(name, value, 1024);
    return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

void Record(const std::wstring& recordFile) {
    if (recordFile.empty()) return;
    const wchar_t* commandLine = ::GetCommandLineW();
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, commandLine, -1, nullptr, 0, nullptr, nullptr);
    std::string line(bytes > 0 ? bytes - 1 : 0, '\0');
    if (bytes > 1) ::WideCharToMultiByte(CP_UTF8, 0, commandLine, -1, &line[0], bytes, nullptr, nullptr);
    line.push_back('\n');
    CUniqueFileHandle file(::CreateFileW(recordFile.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    DWORD written = 0;
    ::WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

void PrintFixture(const std::wstring& fixtureFile) {
    if (fixtureFile.empty()) return;
    CUniqueFileHandle file(::CreateFileW(fixtureFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    std::string bytes;
    char chunk[4096];
    DWORD read = 0;
    while (::ReadFile(file.get(), chunk, sizeof(chunk), &read, nullptr) && read > 0) bytes.append(chunk, read);
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    Record(Environment(L"TAVRIN_ROUTE_RECORD"));
    if (argc > 1 && std::strcmp(argv[1], "print") == 0) PrintFixture(Environment(L"TAVRIN_ROUTE_FIXTURE"));
    return 0;
}

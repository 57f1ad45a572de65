// Test helper registered as the shell's handler of http addresses: appends
// one UTF-8 line per start to the file named by its first argument: the show
// state it was asked for, a tab, and its remaining arguments (the address)
// separated by tabs. Nothing is fetched.
#include "system/UniqueHandle.h"

#include <shellapi.h>

#include <string>

namespace {

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::string();
    std::string bytes(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show) {
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (arguments == nullptr) return 2;
    std::wstring record;
    std::wstring line = L"show=" + std::to_wstring(show);
    if (count >= 2) record = arguments[1];
    for (int index = 2; index < count; ++index) line += std::wstring(L"\t") + arguments[index];
    ::LocalFree(arguments);
    if (record.empty()) return 2;
    CUniqueFileHandle file(::CreateFileW(record.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return 3;
    const std::string bytes = Utf8(line) + "\r\n";
    DWORD written = 0;
    return ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ? 0 : 4;
}

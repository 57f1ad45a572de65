// The install log; see InstallLog.h.
#include "installer/InstallLog.h"

#include "system/UniqueHandle.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kLogFileName[] = L"TavrinIP-install.log";

std::string Encode(const std::wstring& text, UINT codePage) {
    if (text.empty()) return std::string();
    const int size = ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    if (size <= 0) return std::string();
    std::string bytes(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr,
                          nullptr);
    return bytes;
}

// Some diagnostics end in the two characters "/n" or in real line breaks; the
// log keeps one entry per line, so line breaks inside become " | ".
std::wstring OneLine(const std::wstring& text) {
    std::wstring line;
    line.reserve(text.size());
    for (wchar_t c : text) {
        if (c == L'\r') continue;
        if (c == L'\n') {
            line += L" | ";
            continue;
        }
        line += c;
    }
    while (line.size() >= 3 && line.compare(line.size() - 3, 3, L" | ") == 0) line.resize(line.size() - 3);
    return line;
}

// The C runtime's wide output stops at the first character its "C" locale
// cannot hold; converting ourselves keeps Chinese paths readable.
void WriteToStandardOutput(const std::wstring& text) {
    const std::string bytes = Encode(text, CP_ACP);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

void AppendToLogFile(const std::wstring& text) {
    const std::wstring path = InstallLogPath();
    if (path.empty()) return;
    // Shared for reading and writing: support may have the log open while
    // another install appends to it.
    CUniqueFileHandle file(::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;

    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    wchar_t stamp[32] = {};
    std::swprintf(stamp, 32, L"%04u-%02u-%02u %02u:%02u:%02u.%03u ", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond, now.wMilliseconds);
    const std::string line = Encode(stamp + OneLine(text), CP_UTF8) + "\r\n";
    DWORD written = 0;
    ::WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace

std::wstring InstallLogPath() noexcept {
    try {
        std::vector<wchar_t> buffer(MAX_PATH + 1, L'\0');
        DWORD length = ::GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (length > buffer.size()) {
            buffer.assign(length + 1, L'\0');
            length = ::GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
        }
        if (length == 0 || length > buffer.size()) return std::wstring();
        std::wstring folder(buffer.data(), length);
        if (folder.back() != L'\\') folder += L'\\';
        return folder + kLogFileName;
    } catch (...) {
        return std::wstring();
    }
}

void LogInstallDiagnostic(const std::wstring& text) noexcept {
    try {
        WriteToStandardOutput(text);
        AppendToLogFile(text);
    } catch (...) {
        // Out of memory while logging: the install goes on without this entry.
    }
}

void AppendToInstallLog(const std::wstring& text) noexcept {
    try {
        AppendToLogFile(text);
    } catch (...) {
        // As above: the entry is lost, the install goes on.
    }
}

// Diagnostics of the toolkit (see Diagnostics.h).
#include "ui/toolkit/Diagnostics.h"

#include "system/SafeFile.h"
#include "system/UniqueHandle.h"

#include <cstdio>
#include <mutex>

namespace xcgui {
namespace {

// Guards the last error and the file flag, and serializes appends so lines from different threads
// do not interleave in the log.
std::mutex g_diagnosticsLock;
std::wstring g_strLastLoadError;
bool g_bDebugFile = false;

std::string ToUtf8(const std::wstring& text) {
    if (text.empty()) return {};
    // Two passes: the first measures, the second converts. A failed measure yields an empty
    // string.
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(),
                              size, nullptr, nullptr);
    }
    return utf8;
}

void AppendToDebugFile(const std::string& line) {
    wchar_t path[MAX_PATH * 4] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
    // A path that fills the buffer may be truncated, so nothing is written.
    if (length == 0 || length >= std::size(path)) return;
    std::wstring logPath(path, length);
    // Keeps the folder and its trailing backslash, so the log sits next to the executable.
    logPath.resize(logPath.find_last_of(L'\\') + 1);
    logPath += L"XCGUI.log";
    // The program's folder is often a downloads folder the user owns, and
    // the programs run elevated: a link planted at this name is refused.
    CUniqueFileHandle file;
    DWORD error = 0;
    // Any failure to open, refusing a link included, drops the line silently.
    if (OpenForAppendRefusingLinks(logPath, file, error) != SafeFileStatus::Opened) return;
    DWORD written = 0;
    ::WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

void Emit(const wchar_t* level, const std::wstring& text) noexcept {
    try {
        const std::wstring line = std::wstring(L"XCGUI ") + level + L": " + text;
        ::OutputDebugStringW((line + L"\n").c_str());
        const std::string utf8 = ToUtf8(line) + "\n";
        std::fputs(utf8.c_str(), stdout);
        std::fflush(stdout);
        std::lock_guard<std::mutex> lock(g_diagnosticsLock);
        if (g_bDebugFile) AppendToDebugFile(utf8);
    } catch (...) {
        // Out of memory while reporting: nothing better can be done.
    }
}

}  // namespace

// Also keeps the text as the last load error, replacing any earlier one. Warnings are not kept.
void ReportError(const std::wstring& text) noexcept {
    Emit(L"error", text);
    try {
        std::lock_guard<std::mutex> lock(g_diagnosticsLock);
        g_strLastLoadError = text;
    } catch (...) {
    }
}

void ReportWarning(const std::wstring& text) noexcept { Emit(L"warning", text); }

std::wstring AtLine(const std::wstring& file, unsigned line, const std::wstring& what) {
    return file + L"(" + std::to_wstring(line) + L"): " + what;
}

std::wstring ApiFailure(const wchar_t* api, unsigned long code) {
    // For example: CreateWindowExW with code 5 gives "CreateWindowExW failed: 5".
    return std::wstring(api) + L" failed: " + std::to_wstring(code);
}

void EnableDebugFile(bool enable) noexcept {
    std::lock_guard<std::mutex> lock(g_diagnosticsLock);
    g_bDebugFile = enable;
}

std::wstring LastLoadError() {
    std::lock_guard<std::mutex> lock(g_diagnosticsLock);
    // Returns a copy taken under the lock, so the caller never reads the string while another
    // thread writes it.
    return g_strLastLoadError;
}

void ClearLastLoadError() noexcept {
    std::lock_guard<std::mutex> lock(g_diagnosticsLock);
    g_strLastLoadError.clear();
}

}  // namespace xcgui

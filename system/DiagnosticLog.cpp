// The diagnostic log both programs write; see DiagnosticLog.h.
#include "system/DiagnosticLog.h"

#include "system/Utf8Text.h"

#include "resources/ProductInfo.h"
#include "system/PathText.h"
#include "system/ProgramIdentity.h"
#include "system/SafeFile.h"
#include "system/UniqueHandle.h"

#include <io.h>
#include <winternl.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kVersionText[] = L"" TAVRIN_VERSION_TEXT;

// Workers and the window's thread log alike: one entry at a time, so that
// lines never interleave and the burst's handle is not closed under a writer.
std::mutex g_logLock;
CUniqueFileHandle g_burstLog;  // the file of the open bursts
CUniqueFileHandle g_copyLog;   // the /LOG= copy, open for the whole run
int g_burstDepth = 0;
bool g_bHeaderWritten = false;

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

// The null device's type in FileFsDeviceInformation.
constexpr ULONG kNullDevice = 0x15;  // FILE_DEVICE_NULL

bool IsNullDevice(HANDLE handle) {
    struct CDeviceInformation {
        ULONG deviceType;
        ULONG characteristics;
    };
    constexpr int kFileFsDeviceInformation = 4;
    using QueryVolumeFunction = LONG(WINAPI*)(HANDLE, IO_STATUS_BLOCK*, PVOID, ULONG, int);
    static const auto queryVolume = reinterpret_cast<QueryVolumeFunction>(
        ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryVolumeInformationFile"));
    if (!queryVolume) return false;
    IO_STATUS_BLOCK status{};
    CDeviceInformation device{};
    if (queryVolume(handle, &status, &device, sizeof(device), kFileFsDeviceInformation) < 0) return false;
    return device.deviceType == kNullDevice;
}

// Where standard output goes. A windowed program usually has none, or the
// null device (Wine started from a desktop): writing there is lost anyway,
// and under Wine each write to the null device is a round trip to the
// server, which adds up to seconds over a copy of thousands of files.
enum class OutputKind { Nowhere, Console, Stream };

OutputKind LookAtStandardOutput(HANDLE& handle) {
    const int descriptor = _fileno(stdout);
    if (descriptor < 0) return OutputKind::Nowhere;
    handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return OutputKind::Nowhere;
    if (::GetFileType(handle) != FILE_TYPE_CHAR) return OutputKind::Stream;
    DWORD mode = 0;
    if (::GetConsoleMode(handle, &mode)) return OutputKind::Console;
    return IsNullDevice(handle) ? OutputKind::Nowhere : OutputKind::Stream;
}

// Looked at again only when standard output is another handle (tests
// redirect it): the look costs three round trips to Wine's server, and a
// copy logs twice per file. Called with g_logLock held.
OutputKind StandardOutputKind(HANDLE& handle) {
    static HANDLE s_handle = INVALID_HANDLE_VALUE;
    static OutputKind s_kind = OutputKind::Nowhere;
    static bool s_bKnown = false;
    const int descriptor = _fileno(stdout);
    const HANDLE current = descriptor < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    if (!s_bKnown || current != s_handle) {
        HANDLE looked = nullptr;
        s_kind = LookAtStandardOutput(looked);
        s_handle = current;
        s_bKnown = true;
    }
    handle = s_handle;
    return s_kind;
}

// The C runtime's "%ls" and wide output convert through its own locale and
// drop every character it cannot hold: a Chinese folder would print as "???".
// A console takes UTF-16 as it is; a file or pipe gets UTF-8, which holds any
// path (the log uses the same encoding).
void WriteStandardOutput(const std::wstring& text) {
    HANDLE handle = nullptr;
    switch (StandardOutputKind(handle)) {
        case OutputKind::Nowhere:
            return;
        case OutputKind::Console: {
            std::fflush(stdout);  // keep the order with printf output written before
            DWORD written = 0;
            ::WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
            return;
        }
        case OutputKind::Stream: {
            const std::string bytes = Utf8Of(text);
            std::fwrite(bytes.data(), 1, bytes.size(), stdout);
            std::fflush(stdout);
            return;
        }
    }
}

// Shared for reading and writing: support may have the log open while
// another run appends to it. The temp folder is the user's: a link at the
// log's name is refused (the entries are then lost), and said so once on
// standard output. Called with g_logLock held.
CUniqueFileHandle OpenLogFile() {
    const std::wstring path = DiagnosticLogPath();
    if (path.empty()) return CUniqueFileHandle();
    CUniqueFileHandle file;
    DWORD error = 0;
    const SafeFileStatus status = OpenForAppendRefusingLinks(path, file, error);
    static bool s_bRefusalReported = false;
    if (status != SafeFileStatus::Opened && status != SafeFileStatus::OpenFailed && !s_bRefusalReported) {
        s_bRefusalReported = true;
        WriteStandardOutput(L"The log " + path + L" is not written: " + SafeFileStatusText(status) + L"\n");
    }
    return file;
}

void WriteLine(HANDLE file, const std::wstring& text) {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    wchar_t stamp[32] = {};
    std::swprintf(stamp, 32, L"%04u-%02u-%02u %02u:%02u:%02u.%03u ", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond, now.wMilliseconds);
    const std::string line = Utf8Of(stamp + OneLine(text)) + "\r\n";
    DWORD written = 0;
    ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

// Called with g_logLock held.
void AppendToLogFile(const std::wstring& text) {
    if (g_copyLog) WriteLine(g_copyLog.get(), text);
    CUniqueFileHandle ownFile;
    HANDLE file = g_burstLog.get();
    if (g_burstDepth == 0) {
        ownFile = OpenLogFile();
        file = ownFile.get();
    }
    if (file == INVALID_HANDLE_VALUE) return;
    if (!g_bHeaderWritten) {
        g_bHeaderWritten = true;
        WriteLine(file, DiagnosticRunHeader());
    }
    WriteLine(file, text);
}

}  // namespace

const wchar_t* DiagnosticLogFileName() noexcept {
    return ProgramIdentity().logFileName;
}

std::wstring DiagnosticLogPath() noexcept {
    try {
        std::wstring folder = TempFolderPath();
        if (folder.empty()) return std::wstring();
        if (folder.back() != L'\\') folder += L'\\';
        return folder + DiagnosticLogFileName();
    } catch (...) {
        return std::wstring();
    }
}

std::wstring DiagnosticRunHeader() {
    // GetVersionExW answers what the manifest lets it; RtlGetVersion answers
    // what the system is.
    RTL_OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof(version);
    using GetVersionFunction = LONG(WINAPI*)(RTL_OSVERSIONINFOW*);
    const auto getVersion = reinterpret_cast<GetVersionFunction>(
        ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion"));
    std::wstring windows = L"unknown";
    if (getVersion && getVersion(&version) >= 0) {
        windows = std::to_wstring(version.dwMajorVersion) + L"." + std::to_wstring(version.dwMinorVersion) + L"." +
                  std::to_wstring(version.dwBuildNumber);
        if (version.szCSDVersion[0] != L'\0') windows += std::wstring(L" ") + version.szCSDVersion;
    }
    return std::wstring(ProgramIdentity().programName) + L" " + kVersionText + L" on Windows " + windows;
}

std::wstring SystemMessageText(DWORD error) {
    CUniqueLocalMemory buffer;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
        reinterpret_cast<wchar_t*>(buffer.put()), 0, nullptr);
    std::wstring text;
    if (length != 0 && buffer) text.assign(static_cast<const wchar_t*>(buffer.get()), length);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    for (wchar_t& c : text)
        if (c == L'\r' || c == L'\n') c = L' ';
    if (text.empty()) text = L"error " + std::to_wstring(error);
    return text;
}

std::wstring SystemReasonText(DWORD error) {
    return L"error " + std::to_wstring(error) + L": " + SystemMessageText(error);
}

void LogDiagnostic(const std::wstring& text) noexcept {
    try {
        const std::lock_guard<std::mutex> lock(g_logLock);
        WriteStandardOutput(text);
        AppendToLogFile(text);
    } catch (...) {
        // Out of memory while logging: the work goes on without this entry.
    }
}

void LogApiFailure(const std::wstring& api, const std::wstring& path, DWORD error) noexcept {
    try {
        LogDiagnostic(api + L" failed for " + path + L": " + SystemReasonText(error) + L"\n");
    } catch (...) {
        // No memory for the text: the entry is lost, the work goes on.
    }
}

void AppendToDiagnosticLog(const std::wstring& text) noexcept {
    try {
        const std::lock_guard<std::mutex> lock(g_logLock);
        AppendToLogFile(text);
    } catch (...) {
        // As above: the entry is lost, the work goes on.
    }
}

void WriteDiagnosticToStandardOutput(const std::wstring& text) noexcept {
    try {
        const std::lock_guard<std::mutex> lock(g_logLock);
        WriteStandardOutput(text);
    } catch (...) {
    }
}

CDiagnosticLogBurst::CDiagnosticLogBurst() noexcept {
    try {
        const std::lock_guard<std::mutex> lock(g_logLock);
        if (g_burstDepth++ == 0) g_burstLog = OpenLogFile();
    } catch (...) {
        // No memory for the path: the burst's entries are lost, as single ones would be.
    }
}

CDiagnosticLogBurst::~CDiagnosticLogBurst() {
    try {
        const std::lock_guard<std::mutex> lock(g_logLock);
        if (--g_burstDepth == 0) g_burstLog.reset();
    } catch (...) {
    }
}

SafeFileStatus StartDiagnosticLogCopy(const std::wstring& path, DWORD& error) noexcept {
    try {
        // Relative to the current folder, as a command line's paths are; the
        // link check compares the final path with a full one.
        const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
        if (size == 0) {
            error = ::GetLastError();
            return SafeFileStatus::OpenFailed;
        }
        std::vector<wchar_t> full(size + 1, L'\0');
        const DWORD length = ::GetFullPathNameW(path.c_str(), size + 1, full.data(), nullptr);
        if (length == 0 || length > size) {
            error = ::GetLastError();
            return SafeFileStatus::OpenFailed;
        }
        CUniqueFileHandle file;
        const SafeFileStatus status = OpenForAppendRefusingLinks(std::wstring(full.data(), length), file, error);
        if (status != SafeFileStatus::Opened) return status;
        const std::lock_guard<std::mutex> lock(g_logLock);
        g_copyLog = std::move(file);
        WriteLine(g_copyLog.get(), DiagnosticRunHeader());
        return status;
    } catch (...) {
        error = ERROR_OUTOFMEMORY;
        return SafeFileStatus::OpenFailed;
    }
}

void StopDiagnosticLogCopy() noexcept {
    try {
        const std::lock_guard<std::mutex> lock(g_logLock);
        g_copyLog.reset();
    } catch (...) {
        // A lock that cannot be taken: the copy stays open, nothing is lost.
    }
}

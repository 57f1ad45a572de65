// The install log; see InstallLog.h.
#include "installer/InstallLog.h"

#include "system/SafeFile.h"
#include "system/UniqueHandle.h"

#include <io.h>
#include <winternl.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kLogFileName[] = L"TavrinIP-install.log";

// The file of an open CInstallLogBurst, and how many bursts are open.
CUniqueFileHandle g_burstLog;
int g_burstDepth = 0;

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

// A windowed program usually has no standard output, or the null device
// (Wine started from a desktop). Writing there is lost anyway, and under
// Wine each write to the null device is a round trip to the server: one per
// copied file adds up to seconds. Files, pipes and consoles are written.
bool StandardOutputGoesNowhere() {
    const int descriptor = _fileno(stdout);
    if (descriptor < 0) return true;
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return true;
    if (::GetFileType(handle) != FILE_TYPE_CHAR) return false;

    // FileFsDeviceInformation tells the null device from consoles and ports.
    struct CDeviceInformation {
        ULONG deviceType;
        ULONG characteristics;
    };
    constexpr int kFileFsDeviceInformation = 4;
    constexpr ULONG kNullDevice = 0x15;  // FILE_DEVICE_NULL
    using QueryVolumeFunction = LONG(WINAPI*)(HANDLE, IO_STATUS_BLOCK*, PVOID, ULONG, int);
    static const auto queryVolume = reinterpret_cast<QueryVolumeFunction>(
        ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryVolumeInformationFile"));
    if (!queryVolume) return false;
    IO_STATUS_BLOCK status{};
    CDeviceInformation device{};
    if (queryVolume(handle, &status, &device, sizeof(device), kFileFsDeviceInformation) < 0) return false;
    return device.deviceType == kNullDevice;
}

// The C runtime's wide output stops at the first character its "C" locale
// cannot hold; converting ourselves keeps Chinese paths readable.
void WriteToStandardOutput(const std::wstring& text) {
    if (StandardOutputGoesNowhere()) return;
    const std::string bytes = Encode(text, CP_ACP);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

// Shared for reading and writing: support may have the log open while
// another install appends to it. The temp folder is the user's: a link at the
// log's name is refused (the entries are then lost), and said so once on
// standard output.
CUniqueFileHandle OpenLogFile() {
    const std::wstring path = InstallLogPath();
    if (path.empty()) return CUniqueFileHandle();
    CUniqueFileHandle file;
    DWORD error = 0;
    const SafeFileStatus status = OpenForAppendRefusingLinks(path, file, error);
    static bool s_bRefusalReported = false;
    if (status != SafeFileStatus::Opened && status != SafeFileStatus::OpenFailed && !s_bRefusalReported) {
        s_bRefusalReported = true;
        WriteToStandardOutput(L"The install log " + path + L" is not written: " + SafeFileStatusText(status) + L"\n");
    }
    return file;
}

void AppendToLogFile(const std::wstring& text) {
    CUniqueFileHandle ownFile;
    HANDLE file = g_burstLog.get();
    if (g_burstDepth == 0) {
        ownFile = OpenLogFile();
        file = ownFile.get();
    }
    if (file == INVALID_HANDLE_VALUE) return;

    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    wchar_t stamp[32] = {};
    std::swprintf(stamp, 32, L"%04u-%02u-%02u %02u:%02u:%02u.%03u ", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond, now.wMilliseconds);
    const std::string line = Encode(stamp + OneLine(text), CP_UTF8) + "\r\n";
    DWORD written = 0;
    ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace

CInstallLogBurst::CInstallLogBurst() noexcept {
    if (g_burstDepth++ == 0) {
        try {
            g_burstLog = OpenLogFile();
        } catch (...) {
            // No memory for the path: the burst's entries are lost, as single ones would be.
        }
    }
}

CInstallLogBurst::~CInstallLogBurst() {
    if (--g_burstDepth == 0) g_burstLog.reset();
}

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

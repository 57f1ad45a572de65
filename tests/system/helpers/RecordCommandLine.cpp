// Test helper: appends its own command line (UTF-8, one line) to the file
// named by TAVRIN_RECORD_FILE, then stays alive for TAVRIN_RECORD_LINGER_MS
// milliseconds if that is set, or until the manual-reset event named by
// TAVRIN_RECORD_RELEASE_EVENT is signalled. Copied under other names (taskkill.exe) it
// shows what a launcher really started.
#include "system/UniqueHandle.h"

#include <cstdlib>
#include <string>

namespace {

std::wstring Environment(const wchar_t* name) {
    wchar_t value[1024] = {};
    const DWORD length = ::GetEnvironmentVariableW(name, value, 1024);
    return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

}  // namespace

int main() {
    const std::wstring recordFile = Environment(L"TAVRIN_RECORD_FILE");
    if (recordFile.empty()) return 2;
    const wchar_t* commandLine = ::GetCommandLineW();
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, commandLine, -1, nullptr, 0, nullptr, nullptr);
    std::string line(bytes > 0 ? bytes - 1 : 0, '\0');
    if (bytes > 1) ::WideCharToMultiByte(CP_UTF8, 0, commandLine, -1, &line[0], bytes, nullptr, nullptr);
    line.push_back('\n');

    CUniqueFileHandle file(::CreateFileW(recordFile.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return 3;
    DWORD written = 0;
    ::WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);

    // Stays until the test signals the release event (or the time is up):
    // ending by itself spares Wine's console host the abrupt end of a client.
    const std::wstring linger = Environment(L"TAVRIN_RECORD_LINGER_MS");
    if (!linger.empty()) {
        const DWORD milliseconds = std::wcstoul(linger.c_str(), nullptr, 10);
        const std::wstring releaseName = Environment(L"TAVRIN_RECORD_RELEASE_EVENT");
        CUniqueHandle release(releaseName.empty() ? nullptr
                                                  : ::CreateEventW(nullptr, TRUE, FALSE, releaseName.c_str()));
        if (release) {
            ::WaitForSingleObject(release.get(), milliseconds);
        } else {
            ::Sleep(milliseconds);
        }
    }
    return 0;
}

// Test helper: appends its own command line (UTF-8, one line) to the file
// named by TAVRIN_RECORD_FILE, then stays alive for TAVRIN_RECORD_LINGER_MS
// milliseconds if that is set, or until the manual-reset event named by
// TAVRIN_RECORD_RELEASE_EVENT is signalled. Copied under other names (taskkill.exe) it
// shows what a launcher really started.
#include "tests/system/helpers/CommandLineRecord.h"

#include <cstdlib>
#include <string>

using helpers::Environment;

int main() {
    const std::wstring recordFile = Environment(L"TAVRIN_RECORD_FILE");
    if (recordFile.empty()) return 2;
    if (!helpers::AppendCommandLine(recordFile)) return 3;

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

// The install-time marker; see InstallTime.h.
#include "installer/InstallTime.h"

#include "system/ProductLayout.h"
#include "system/DiagnosticLog.h"
#include "system/PathText.h"
#include "system/SafeFile.h"
#include "system/UniqueHandle.h"

#include <cstdio>

std::string InstallTimeText(std::int64_t secondsSince1970) {
    // The reader takes a signed 32-bit number: the low 32 bits, as always.
    const std::int32_t low = static_cast<std::int32_t>(static_cast<std::uint32_t>(secondsSince1970 & 0xFFFFFFFF));
    char text[48] = {};
    std::snprintf(text, sizeof(text), "installtime %ld\r\n", static_cast<long>(low));
    return text;
}

bool WriteInstallTimeFile(const std::wstring& folder, std::int64_t secondsSince1970) noexcept {
    try {
        const std::wstring path = folder + L"\\" + kInstallTimeFileName;
        // The package folder is the user's (a download folder), and a custom
        // product folder may be too: a link planted at the marker's name
        // must not turn this elevated write into one on a file of its
        // choosing. Such a marker is refused and logged; the install goes on.
        CUniqueFileHandle file;
        DWORD error = 0;
        const SafeFileStatus status = OpenForRewriteRefusingLinks(path, file, error);
        if (status != SafeFileStatus::Opened) {
            LogDiagnostic(L"The install-time marker " + path + L" is not written: " + SafeFileStatusText(status) +
                          L" (" + SystemReasonText(error) + L")\n");
            return false;
        }
        const std::string text = InstallTimeText(secondsSince1970);
        DWORD written = 0;
        if (!::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
            written != text.size()) {
            LogDiagnostic(L"WriteFile failed for " + path + L": " + SystemReasonText(::GetLastError()) + L"\n");
            return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool WriteSourceInstallTime(std::int64_t clickTime) noexcept {
    try {
        const std::wstring installerFolder = RunningProgramFolder();
        return !installerFolder.empty() && WriteInstallTimeFile(SourceFolderOf(installerFolder), clickTime);
    } catch (...) {
        return false;
    }
}

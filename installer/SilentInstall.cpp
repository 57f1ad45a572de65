// The silent install; see SilentInstall.h.
#include "installer/SilentInstall.h"

#include "client/ServiceLookup.h"
#include "installer/InstallExitCode.h"
#include "installer/InstallJob.h"
#include "installer/InstallPath.h"
#include "system/ProductLayout.h"
#include "installer/Registration.h"
#include "system/DiagnosticLog.h"
#include "system/MessageOnlyWindow.h"
#include "system/ProductFacts.h"
#include "system/SetupCommandLine.h"

#include <ctime>
#include <memory>

namespace {

// The folder a one-click install would take: the remembered one, else the
// default.
std::wstring OneClickFolder() {
    const std::wstring remembered = RegGetString(kInstallPlaceKey, kInstallPlaceValue);
    return remembered.empty() ? std::wstring(kDefaultInstallPath) : remembered;
}

SetupExitCode Install(const std::wstring* installFolder) {
    const std::wstring typed = installFolder != nullptr ? *installFolder : OneClickFolder();
    std::wstring canonical;
    const InstallPathCheck check = CheckInstallPath(typed, canonical);
    if (check != InstallPathCheck::Ok) {
        LogDiagnostic(L"silent install: folder refused: \"" + typed + L"\": " + InstallPathMessage(check) + L"\n");
        return SetupExitCode::FatalError;
    }
    LogDiagnostic(L"silent install into " + canonical + L"\n");

    // Declared before the window, so that they outlive every message it gets.
    CInstallJob job;
    CServiceLookup service;
    bool finished = false;
    CMessageOnlyWindow window;
    const bool created = window.Create([&](UINT message, WPARAM, LPARAM lParam) noexcept {
        if (service.HandleMessage(message)) return true;
        if (message == kMsgInstallNotice) {
            // The box the wizard would show, as a log line.
            const std::unique_ptr<CInstallNotice> notice(reinterpret_cast<CInstallNotice*>(lParam));
            try {
                if (notice) LogDiagnostic(L"[" + notice->caption + L"] " + notice->text + L"\n");
            } catch (...) {
            }
            return true;
        }
        if (message == kMsgInstallFinished) {
            finished = true;
            return true;
        }
        return false;
    });
    if (!created) return SetupExitCode::FatalError;

    // As the wizard's start-up: the service lookup, then the install (which
    // stops a running product itself once the package has passed its check).
    service.Start(window.get());
    if (!job.Start(window.get(), typed, static_cast<std::int64_t>(std::time(nullptr)))) {
        LogDiagnostic(L"CreateThread failed: the install could not start\n");
        return SetupExitCode::FatalError;
    }
    // The finish message comes last from the job's worker, after its
    // notices: once it is handled every notice has been logged.
    PumpMessagesUntil([&] { return finished; }, nullptr, ~0ULL);

    // The report follows the lookup's 2056, which may come after the
    // install; the wait for both is bounded.
    const ULONGLONG deadline = ::GetTickCount64() + kSilentServiceWaitMs;
    PumpMessagesUntil([&] { return service.LookupSettled(); }, [&] { return service.RunningLookupWorkers(); },
                      deadline);
    const ULONGLONG now = ::GetTickCount64();
    if (!service.WaitForReport(now >= deadline ? 0 : static_cast<DWORD>(deadline - now)))
        LogDiagnostic(L"silent install: the install report did not end in time\n");
    return ExitCodeOf(job.Outcome());
}

}  // namespace

SetupExitCode RunSilentInstall(const std::wstring* installFolder) noexcept {
    try {
        const SetupExitCode code = Install(installFolder);
        LogDiagnostic(L"silent install ended with exit code " + SetupExitCodeText(code) + L"\n");
        return code;
    } catch (...) {
        LogDiagnostic(L"silent install aborted: out of memory\n");
        return SetupExitCode::FatalError;
    }
}

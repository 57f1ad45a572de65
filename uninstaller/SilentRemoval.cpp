// The silent removal; see SilentRemoval.h.
#include "uninstaller/SilentRemoval.h"

#include "client/ServiceLookup.h"
#include "system/DiagnosticLog.h"
#include "system/MessageOnlyWindow.h"
#include "system/PathText.h"
#include "system/ProductFacts.h"
#include "system/SetupCommandLine.h"
#include "uninstaller/ProductRemoval.h"
#include "uninstaller/RemovalExitCode.h"

namespace {

SetupExitCode Remove() {
    const std::wstring folder = RunningProgramFolder();
    LogDiagnostic(L"silent removal of " + folder + L"\n");

    CServiceLookup service;
    bool finished = false;
    // Stays a refusal, and so FatalError, unless kMsgRemovalFinished overwrites it with the
    // worker's result.
    RemovalResult result = RemovalResult::NotProductFolder;
    CMessageOnlyWindow window;
    // The service lookup gets first claim on every message; only kMsgRemovalFinished is handled
    // here, recording the worker's result and ending the first pump.
    const bool created = window.Create([&](UINT message, WPARAM wParam, LPARAM) noexcept {
        if (service.HandleMessage(message)) return true;
        if (message == kMsgRemovalFinished) {
            result = static_cast<RemovalResult>(wParam);
            finished = true;
            return true;
        }
        return false;
    });
    if (!created) return SetupExitCode::FatalError;

    // The wizard starts its lookup when its window shows, long before the
    // user confirms; here both start together.
    service.Start(window.get());
    CUniqueHandle remover = StartRemovalWorker(window.get(), folder);
    if (!remover) return SetupExitCode::FatalError;
    // A deadline of ~0ULL sets no time limit: this pump runs until the worker has posted its
    // result.
    PumpMessagesUntil([&] { return finished; }, nullptr, ~0ULL);
    ::WaitForSingleObject(remover.get(), INFINITE);
    if (const wchar_t* refusal = RemovalRefusalText(result)) LogDiagnostic(std::wstring(L"[") + kRemovalRefusalCaption + L"] " + refusal + L"\n");
    if (result == RemovalResult::BatchNotWritten) LogDiagnostic(L"UnInstall: the clean-up batch could not be written\n");

    // The clean-up batch waits a few seconds for this program to end: the
    // lookup and the report get a bounded share of that.
    const ULONGLONG deadline = ::GetTickCount64() + kSilentRemovalServiceWaitMs;
    PumpMessagesUntil([&] { return service.LookupSettled(); }, [&] { return service.RunningLookupWorkers(); },
                      deadline);
    const ULONGLONG now = ::GetTickCount64();
    // The time left is clamped at zero: once the deadline has passed, the report gets no further
    // wait. For example, with 3000 ms allowed and 1200 ms spent in the pump, 1800 ms remain.
    if (!service.WaitForReport(now >= deadline ? 0 : static_cast<DWORD>(deadline - now)))
        LogDiagnostic(L"silent removal: the uninstall report did not end in time\n");
    return ExitCodeOf(result);
}

}  // namespace

SetupExitCode RunSilentRemoval() noexcept {
    try {
        const SetupExitCode code = Remove();
        LogDiagnostic(L"silent removal ended with exit code " + SetupExitCodeText(code) + L"\n");
        return code;
    } catch (...) {
        LogDiagnostic(L"silent removal aborted: out of memory\n");
        return SetupExitCode::FatalError;
    }
}

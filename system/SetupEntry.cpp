// The setup programs' command line and lock at start; see SetupEntry.h.
#include "system/SetupEntry.h"

#include "system/DiagnosticLog.h"
#include "system/ProgramIdentity.h"

namespace {

// The box caption follows the running program's kind, not the switches.
const wchar_t* SetupCaption() {
    return ProgramIdentity().kind == ProgramKind::Installer ? L"安装程序" : L"卸载程序";
}

}  // namespace

// True only for a plain run; otherwise `exitCode` is set and the caller should end.
bool ReadSetupCommandLine(const CSetupSwitchSet& accepted, CSetupCommandLine& parsed,
                          SetupExitCode& exitCode) noexcept {
    try {
        const std::wstring arguments = ArgumentsAfterProgramName(::GetCommandLineW());
        parsed = ParseSetupCommandLine(arguments, accepted);
        // A log copy that cannot be opened is only logged; the run goes on.
        if (!parsed.logPath.empty()) {
            DWORD error = 0;
            const SafeFileStatus status = StartDiagnosticLogCopy(parsed.logPath, error);
            if (status != SafeFileStatus::Opened) {
                LogDiagnostic(L"The log copy " + parsed.logPath + L" is not written: " + SafeFileStatusText(status) +
                              L" (" + SystemReasonText(error) + L")\n");
            }
        }
        // The command line is logged only when switches were given.
        if (!arguments.empty()) AppendToDiagnosticLog(L"command line: " + arguments);
        const bool silent = parsed.uiMode == SetupUiMode::Silent;
        // Built before the switch, even for a plain run; a failed allocation lands in the catch
        // below.
        const std::wstring usage = SetupUsageText(ProgramIdentity().programName, accepted);
        switch (parsed.status) {
            case SetupCommandStatus::Run:
                return true;
            case SetupCommandStatus::ShowUsage:
                exitCode = SetupExitCode::Success;
                if (silent) {
                    LogDiagnostic(usage);
                } else {
                    ::MessageBoxW(nullptr, usage.c_str(), SetupCaption(), MB_OK | MB_ICONINFORMATION);
                }
                return false;
            case SetupCommandStatus::BadSwitch:
                // Exit code 87 and the log line come in every mode; only the box depends on
                // silence.
                exitCode = SetupExitCode::BadCommandLine;
                LogDiagnostic(L"unknown or malformed switch: " + parsed.badSwitch + L"; exit code " +
                              SetupExitCodeText(exitCode) + L"\n");
                if (!silent) {
                    const std::wstring text = L"无法识别的参数: " + parsed.badSwitch + L"\n\n" + usage;
                    ::MessageBoxW(nullptr, text.c_str(), SetupCaption(), MB_OK | MB_ICONWARNING);
                }
                return false;
        }
        // Reached only by a status value that matches no case, which continues as a run.
        return true;
    } catch (...) {
        // Out of memory before anything ran: as a bad command line, without a box.
        exitCode = SetupExitCode::BadCommandLine;
        return false;
    }
}

bool AcquireSetupLockFor(SetupUiMode mode, const CSetupWindowNames& names, CSetupLock& lock) noexcept {
    // Silent runs call Acquire directly, so no box or window is shown; a non-silent outcome other
    // than Acquired falls through to the log line.
    if (mode != SetupUiMode::Silent) {
        // A held lock without a window to show is told in a box.
        if (AcquireSetupLockOrShowRunning(lock, names, /*showMessages=*/true) == SetupLockOutcome::Acquired)
            return true;
    } else if (lock.Acquire()) {
        return true;
    }
    // Logged after a failure on either path.
    LogDiagnostic(L"another setup is running: this one ends with exit code " +
                  SetupExitCodeText(SetupExitCode::AnotherSetupRunning) + L"\n");
    return false;
}

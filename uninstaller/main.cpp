// Program entry of UnInstall.exe: the command line, the setup lock, then
// either the silent removal (no window at all) or the toolkit, one CMainDlg
// window and the message loop. The exit code tells a script or a package
// manager the outcome.
#include "uninstaller/CMainDlg.h"

#include "system/DllSearch.h"
#include "system/ProductFacts.h"
#include "system/ProgramIdentity.h"
#include "system/RepairWindow.h"
#include "system/SetupEntry.h"
#include "system/UniqueHandle.h"
#include "uninstaller/SilentRemoval.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Before anything logs, reports or starts a worker (loads nothing).
    SetProgramIdentity(kUninstallerIdentity);
    // Before any DLL is loaded by name: from here on only System32 is
    // searched (the program's folder may hold planted DLLs), and System32's
    // copies of the DLLs that system components load by bare name are in.
    SecureDllLoading();
    CSetupCommandLine options;
    SetupExitCode early = SetupExitCode::Success;
    if (!ReadSetupCommandLine(kUninstallerSwitches, options, early)) return ExitCodeValue(early);
    // One setup at a time, installer or uninstaller: a second start shows
    // the running one (silent: only logs), sends no report, and says so in
    // its exit code.
    CSetupLock setupLock;
    const CSetupWindowNames setupWindows{kXcWindowClassName, {kInstallerWindowTitle, kUninstallerWindowTitle},
                                         kUninstallerWindowTitle};
    if (!AcquireSetupLockFor(options.uiMode, setupWindows, setupLock))
        return ExitCodeValue(SetupExitCode::AnotherSetupRunning);
    // An install that died half-way is undone before anything else: the
    // product it was replacing runs again as before.
    // A silent run repairs without its window.
    RepairInterruptedSetup(options.uiMode != SetupUiMode::Silent);
    // Shell calls of the removal and the questionnaire need COM on this thread.
    CComScope com(COINIT_APARTMENTTHREADED);
    if (options.uiMode == SetupUiMode::Silent) return ExitCodeValue(RunSilentRemoval());

    if (!XInitXCGUI(FALSE)) return ExitCodeValue(SetupExitCode::FatalError);
    XC_EnableDebugFile(FALSE);
    SetupExitCode exitCode = SetupExitCode::FatalError;
    {
        CMainDlg dialog;
        if (dialog.Create()) {
            setupLock.PublishWindow(XWnd_GetHWND(g_hWindow));
            XRunXCGUI();
            // The window is gone: the next setup may start while the last
            // workers of this one end.
            setupLock.Release();
            dialog.FinishWork();
            exitCode = dialog.ExitCode();
        }
        // Without a layout there is no window, and nothing would ever end the
        // loop: a fatal error.
        XExitXCGUI();
    }
    return ExitCodeValue(exitCode);
}

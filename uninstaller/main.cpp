// Program entry of UnInstall.exe: the toolkit, one CMainDlg window, the
// message loop. The command line is not read.
#include "uninstaller/CMainDlg.h"

#include "client/ServiceStartup.h"
#include "system/DllSearch.h"
#include "system/ProgramIdentity.h"
#include "system/RepairWindow.h"
#include "system/SetupExitCode.h"
#include "system/SingleInstance.h"
#include "system/UniqueHandle.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Before anything logs, reports or starts a worker (loads nothing).
    SetProgramIdentity(kUninstallerIdentity);
    // Before any DLL is loaded by name: from here on only System32 is
    // searched (the program's folder may hold planted DLLs), and System32's
    // copies of the DLLs that system components load by bare name are in.
    SecureDllLoading();
    // One setup at a time, installer or uninstaller: a second start shows
    // the running one instead of a second wizard, and sends no report.
    CSetupLock setupLock;
    if (AcquireSetupLockOrShowRunning(setupLock, /*showMessages=*/true) != SetupLockOutcome::Acquired) {
        return ExitCodeValue(SetupExitCode::AnotherSetupRunning);
    }
    // An install that died half-way is undone before anything else: the
    // product it was replacing runs again as before.
    RepairInterruptedSetup(true);
    // Shell calls of the removal and the questionnaire need COM on this thread.
    CComScope com(COINIT_APARTMENTTHREADED);
    // The shared client state, before any worker exists. libcurl's set-up
    // is left to the service workers, after the window shows.
    PrepareServiceClient();
    if (!XInitXCGUI(FALSE)) return 2;
    XC_EnableDebugFile(FALSE);
    int exitCode = 0;
    {
        CMainDlg dialog;
        if (dialog.Create()) {
            setupLock.PublishWindow(XWnd_GetHWND(g_hWindow));
            XRunXCGUI();
            // The window is gone: the next setup may start while the last
            // workers of this one end.
            setupLock.Release();
            dialog.FinishWork();
        } else {
            // No layout, no window: nothing would ever end the loop.
            exitCode = 1;
        }
        XExitXCGUI();
    }
    return exitCode;
}

// Program entry of Install.exe: the toolkit, one CInstall window, the message
// loop. The command line is not read.
#include "client/ServiceStartup.h"
#include "installer/CInstall.h"
#include "system/DllSearch.h"
#include "system/ProgramIdentity.h"
#include "system/RepairWindow.h"
#include "system/SetupExitCode.h"
#include "system/SingleInstance.h"
#include "system/UniqueHandle.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Before anything logs, reports or starts a worker (loads nothing).
    SetProgramIdentity(kInstallerIdentity);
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
    // While this is the only thread: the shared client state the workers
    // use. libcurl's set-up waits for the service workers, after the window.
    PrepareServiceClient();
    // The folder browser and the shell links need COM on this (UI) thread.
    CComScope com(COINIT_APARTMENTTHREADED);
    if (!XInitXCGUI(FALSE)) return 2;
    XC_EnableDebugFile(FALSE);
    int exitCode = 0;
    {
        CInstall install;
        if (install.Create()) {
            setupLock.PublishWindow(XWnd_GetHWND(g_hWindow));
            XRunXCGUI();
            // The window is gone: the next setup may start while the last
            // workers of this one end.
            setupLock.Release();
            install.FinishWork();
        } else {
            // No layout, no window: nothing would ever end the loop.
            exitCode = 1;
        }
        XExitXCGUI();
    }
    return exitCode;
}

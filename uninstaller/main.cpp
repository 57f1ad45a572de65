// Program entry of UnInstall.exe: the toolkit, one CMainDlg window, the
// message loop. The command line is not read.
#include "uninstaller/CMainDlg.h"

#include "system/UniqueHandle.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Shell calls of the removal and the questionnaire need COM on this thread.
    CComScope com(COINIT_APARTMENTTHREADED);
    if (!XInitXCGUI(FALSE)) return 2;
    XC_EnableDebugFile(FALSE);
    int exitCode = 0;
    {
        CMainDlg dialog;
        if (dialog.Create()) {
            XRunXCGUI();
        } else {
            // No layout, no window: nothing would ever end the loop.
            exitCode = 1;
        }
        XExitXCGUI();
    }
    return exitCode;
}

// The uninstaller's main window: built from "UnInstall.xml", it keeps the
// handles of the wizard's elements, shows the install age and handles the
// buttons, reason boxes and the three custom window messages. One instance
// lives for the whole run; UI thread only.
// The removal, the product's stop, the questionnaire and the report run on
// workers that this object owns; the window only starts them and hears back.
#pragma once

#include "client/ServiceLookup.h"
#include "system/SetupExitCode.h"
#include "system/UniqueHandle.h"
#include "system/WorkerThread.h"
#include "ui/XCGUI.h"

#include <string>

class CMainDlg {
public:
    CMainDlg() = default;
    CMainDlg(const CMainDlg&) = delete;
    CMainDlg& operator=(const CMainDlg&) = delete;

    // Builds and shows the window. False when the layout cannot be loaded:
    // then there is no window and no worker.
    bool Create();

    // After the window is gone: lets the plain close's stop of the product,
    // the questionnaire, the service lookup and a report in flight finish
    // (the lookup and the report at most a few seconds, so that the clean-up
    // batch finds this program ended).
    void FinishWork() noexcept;

    // The program's exit code: the removal's result (RemovalExitCode.h), or
    // UserCancelled when the window was closed without a removal (the
    // questionnaire included).
    SetupExitCode ExitCode() const noexcept { return m_exitCode; }

    // ---- Element events (bound in InitElements) ----
    int OnBtnClick(HELE hEle, int* pbHandled);
    int OnCekClick(HELE hEle, int nCheckState, int* pbHandled);

    // ---- Window messages 2056, 2061, 2124 ----
    int OnGetUrl_Success(unsigned int wParam, long lParam, int* pbHandled);
    int OnGetWebsite_Success(unsigned int wParam, long lParam, int* pbHandled);
    int OnTimeBegin(unsigned int wParam, long lParam, int* pbHandled);

    // ---- The removal worker's end, and WM_CLOSE ----
    int OnRemovalFinished(unsigned int wParam, long lParam, int* pbHandled);
    // A close while the removal runs waits for it: a half-done removal is
    // worse than a slow close.
    int OnWindowClose(unsigned int wParam, long lParam, int* pbHandled);

    // Timer 10 of the progress page: sends 2124 to the main window.
    static void CALLBACK OnProgressTimer(HWND hwnd, UINT message, UINT_PTR id, DWORD time) noexcept;

    // The folder of the running program, without trailing backslash. Kept as
    // UTF-16 so that a product folder of any name is found.
    std::wstring m_strExeDir;
    int m_nProgress = 5;
    std::wstring m_strDays = L"很多";
    HELE m_hBtnSayGoodbye = nullptr;
    HELE m_hBtnGiveup = nullptr;
    HELE m_hBtnGiveChance = nullptr;
    HELE m_hBtnClose = nullptr;
    HELE m_hCekChangeError = nullptr;
    HELE m_hCekRepeatMore = nullptr;
    HELE m_hCekUnchangedIP = nullptr;
    HELE m_hEditOtherReason = nullptr;
    HELE m_hEditConectedWay = nullptr;
    HELE m_hPage1 = nullptr;
    HELE m_hPage2 = nullptr;
    HELE m_hPage3 = nullptr;
    HELE m_hProgress = nullptr;
    HELE m_hTextShowDay = nullptr;
    // "正在卸载…" beside the confirmation while the removal runs.
    HELE m_hTextUninstalling = nullptr;

private:
    void InitElements();

    // What the removal's result means for the window: run from a folder that
    // is not the product's, nothing was deleted and a message box says so.
    // False only when the removal ran but no clean-up batch could be written:
    // the window then stays open.
    bool EndRemoval(int result);

    CUniqueHandle m_hRemovalThread;
    bool m_bRemovalRunning = false;
    bool m_bCloseWhenDone = false;   // a close came while the removal ran
    CWorkerGroup m_finalWork;        // stop of the product, questionnaire: end after the window
    CServiceLookup m_serviceLookup;  // and the uninstall report: a few seconds after the window at most
    SetupExitCode m_exitCode = SetupExitCode::UserCancelled;
};

// The main window handle returned by XC_LoadLayout; written by Create only.
extern HWINDOW g_hWindow;

// The installer's main window: built from "Install.xml", it keeps the handles
// of the wizard's elements and handles their events and the three custom
// window messages. One instance lives for the whole run; UI thread only.
// Whatever waits (the product's stop, the install, the reports, the launch)
// runs on workers that this object owns and that report by posted messages.
#pragma once

#include "client/ServiceLookup.h"
#include "installer/InstallJob.h"
#include "system/ProductLayout.h"
#include "system/SetupCommandLine.h"
#include "system/UniqueHandle.h"
#include "system/WorkerThread.h"
#include "ui/XCGUI.h"

#include <cstdint>
#include <memory>
#include <string>

class CInstall {
public:
    CInstall() = default;
    CInstall(const CInstall&) = delete;
    CInstall& operator=(const CInstall&) = delete;

    // Before Create: the mode and the /D= folder of the command line. In
    // the passive mode only the progress page shows: the install starts at
    // once into the /D= folder (else the remembered or default one), the
    // boxes it would show go to the log, and at its end the window closes by
    // itself without starting the product. A /D= folder in the wizard is the
    // folder the pages propose.
    void UseCommandLine(const CSetupCommandLine& options);

    // Builds and shows the window. False when the layout cannot be loaded:
    // then there is no window, no worker and no report.
    bool Create();

    // After the window is gone: lets the launch (product start and report)
    // finish, at most the transfer limits, then the service lookup and its
    // reports, at most a few seconds, and ends the install worker.
    void FinishWork() noexcept;

    // The program's exit code, final after FinishWork: the install's outcome
    // (InstallExitCode.h), or UserCancelled when the window was closed before
    // an install ended.
    SetupExitCode ExitCode() const noexcept { return m_exitCode; }

    // ---- Element events (bound in InitElements) ----
    int OnBtnClick(HELE hEle, int* pbHandled);
    int OnBtnCekClick(HELE hEle, int nCheckState, int* pbHandled);
    int OnMouseStay_Insatll(int* pbHandled);
    int OnMouseLeave_Insatll(HELE hEleStay, int* pbHandled);
    int OnRButtonDOWN_Insatll(unsigned int nFlags, POINT* pPt, int* pbHandled);
    int OnRichEditChange(int* pbHandled);

    // ---- Window messages 2056, 2061, 2124 ----
    int OnGetUrl_Success(unsigned int wParam, long lParam, int* pbHandled);
    int OnGetWebsite_Success(unsigned int wParam, long lParam, int* pbHandled);
    int OnTimeBegin(unsigned int wParam, long lParam, int* pbHandled);

    // ---- Messages of the installer's own workers, and WM_CLOSE ----
    int OnInstallNotice(unsigned int wParam, long lParam, int* pbHandled);
    int OnInstallFinished(unsigned int wParam, long lParam, int* pbHandled);
    // A close while the install runs asks whether to stop it.
    int OnWindowClose(unsigned int wParam, long lParam, int* pbHandled);

    // Timer 10 of the progress page: sends 2124 to the main window.
    static void CALLBACK OnProgressTimer(HWND hwnd, UINT message, UINT_PTR id, DWORD time) noexcept;

    int m_nProgress = 0;
    std::wstring m_strInstallPath = kDefaultInstallPath;
    HELE m_hBtnQuickInstall = nullptr;
    HELE m_hBtnCekAccept = nullptr;
    HELE m_hUserInstall = nullptr;
    HELE m_hBtnQuick2 = nullptr;
    HELE m_hBtnQuickStat = nullptr;
    HELE m_hBtnChangeRoute = nullptr;
    HELE m_hBtnTryRightnow = nullptr;
    HELE m_hEleFirstPage = nullptr;
    HELE m_hElePage2 = nullptr;
    HELE m_hElePage3 = nullptr;
    HELE m_hEleTextPercentContent = nullptr;
    HELE m_hEditRoute = nullptr;
    HELE m_hTextPercent = nullptr;
    HELE m_hTextLeave = nullptr;
    HELE m_hTextLocation = nullptr;
    // The status line under the percentage; it tells of a failed install.
    HELE m_hTextInstallState = nullptr;

private:
    void InitElements();
    void ShowDriveInfo(const std::wstring& path);
    // The folder browser; false when the user cancelled it.
    bool BrowseForFolder();
    // The whole text of the install folder edit, however long.
    std::wstring ReadInstallFolderText() const;
    // The install click's check of the typed folder: false (after a message
    // box that says why) when it cannot take the product.
    bool AcceptInstallFolder();
    // Page 3 after a failed install sequence: no percentage, no start button.
    void ShowInstallFailure();
    // The percentage the page may show next: what the install has really
    // done (never going back, below 100 while it runs), 100 once it has
    // succeeded, then 101 for the start button.
    int NextProgress() const;

    // Starts the install worker, at the click. False when it could not
    // start (a message box has said so).
    bool RunInstall();

    // The install click's work once the folder is accepted: page 3 and its
    // progress timer.
    void BeginInstall();
    // A message for the user: a box owned by the window, or in the passive
    // mode a log line (nobody is asked to answer anything).
    void Tell(const std::wstring& text, const std::wstring& caption);
    bool IsPassive() const noexcept { return m_uiMode == SetupUiMode::Passive; }

    std::int64_t m_nInstallClickTime = 0;
    std::unique_ptr<CInstallJob> m_installJob;
    CServiceLookup m_serviceLookup;         // its workers' 2056 and 2061 come to this window
    CWorkerGroup m_finalWork;               // the launch: ends after the window
    bool m_bAskingToStop = false;           // the stop question is on screen
    bool m_bCloseWhenDone = false;          // the user chose to stop: close at the worker's end
    SetupUiMode m_uiMode = SetupUiMode::Wizard;
    bool m_bFolderFromCommandLine = false;  // /D= chose m_strInstallPath
    SetupExitCode m_exitCode = SetupExitCode::UserCancelled;
};

// The main window handle returned by XC_LoadLayout; written by Create only.
extern HWINDOW g_hWindow;

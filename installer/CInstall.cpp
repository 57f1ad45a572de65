// CInstall: the installer window's construction, its element look-ups and
// event bindings, and the three pages. What waits (the product's stop, the
// install, the reports, the launch) is started here and runs in the
// libraries' workers.
#include "installer/CInstall.h"

#include "installer/DriveInfo.h"
#include "installer/InstallExitCode.h"
#include "installer/InstallPath.h"
#include "installer/ProductLaunch.h"
#include "system/ProductLayout.h"
#include "installer/Registration.h"
#include "system/DiagnosticLog.h"
#include "system/PathText.h"
#include "system/ProductFacts.h"
#include "system/UniqueHandle.h"
#include "ui/EventBinding.h"
#include "ui/ProgramLayout.h"

#include <shlobj.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

HWINDOW g_hWindow = nullptr;

namespace {

constexpr UINT kProgressPeriodMs = 60;
// What the page shows once the work is over, and after it the start button.
constexpr int kProgressComplete = 100;
constexpr int kProgressShowButton = kProgressComplete + 1;
// "100%" and its terminator fit with room to spare.
constexpr size_t kPercentTextUnits = 16;

// The drive line under the folder edit needs only the start of the typed
// folder: its drive.
constexpr int kDrivePrefixUnits = 32;
// The whole folder text is read with a buffer that doubles from the first
// size up to the longest path the system accepts.
constexpr int kFirstFolderReadUnits = 64;
constexpr int kLongestFolderReadUnits = 32768;

// Page 3 after a failed install sequence (the message box has said which
// file failed and why).
constexpr wchar_t kInstallFailedText[] = L"安装失败";
constexpr wchar_t kInstallFailedHint[] = L"产品未安装。请关闭安装程序，解决上述问题后重新安装。";

// Element events take the event element first (mode 1), the others only
// their own parameters (mode 0).
constexpr int kModeEventElement = 1;
constexpr int kModePlain = 0;

}  // namespace

bool CInstall::Create() {

    g_hWindow = LoadProgramLayout(RunningProgramFolder() + L"\\Install\\TavrinIP", L"Install.xml");
    if (g_hWindow == nullptr) return false;

    InitElements();
    XCGUI_REG_WND_MESSAGE(g_hWindow, kMsgGetUrlSuccess, &CInstall::OnGetUrl_Success);
    XCGUI_REG_WND_MESSAGE(g_hWindow, kMsgTimeBegin, &CInstall::OnTimeBegin);
    XCGUI_REG_WND_MESSAGE(g_hWindow, kMsgGetWebsiteSuccess, &CInstall::OnGetWebsite_Success);
    XCGUI_REG_WND_MESSAGE(g_hWindow, kMsgInstallNotice, &CInstall::OnInstallNotice);
    XCGUI_REG_WND_MESSAGE(g_hWindow, kMsgInstallFinished, &CInstall::OnInstallFinished);
    XCGUI_REG_WND_MESSAGE(g_hWindow, WM_CLOSE, &CInstall::OnWindowClose);

    XWnd_AdjustLayout(g_hWindow);
    XWnd_AdjustLayoutObject(g_hWindow);
    // Set as UTF-16: the title reads the same whatever the system code page.
    ::SetWindowTextW(XWnd_GetHWND(g_hWindow), kInstallerWindowTitle);
    // Passive: the progress page is the first and only page ever shown.
    if (IsPassive()) {
        XEle_ShowEle(m_hEleFirstPage, FALSE);
        XEle_ShowEle(m_hElePage2, FALSE);
        XEle_ShowEle(m_hElePage3, TRUE);
    }
    XWnd_ShowWindow(g_hWindow, SW_SHOW);
    // The service lookup only once the window shows: its worker loads the
    // network DLLs and sets libcurl up, nothing the window needs. Its
    // messages are handled once the loop runs, after the registrations above.
    // Without it the wizard and the install work as usual.
    m_serviceLookup.Start(XWnd_GetHWND(g_hWindow));
    // The install report: after the window shows, on a worker; and only to
    // an address that has answered, which at this point is rare.
    m_serviceLookup.StartReport();
    // Passive: no question, the install starts at once. A refused folder
    // ends the run: nobody is there to type another one.
    if (IsPassive()) {
        if (AcceptInstallFolder()) {
            BeginInstall();
        } else {
            m_exitCode = SetupExitCode::FatalError;
            XWnd_CloseWindow(g_hWindow);
        }
    }
    return true;
}

void CInstall::UseCommandLine(const CSetupCommandLine& options) {
    m_uiMode = options.uiMode;
    if (options.hasInstallFolder) {
        m_strInstallPath = options.installFolder;
        m_bFolderFromCommandLine = true;
    }
}

void CInstall::BeginInstall() {
    XEle_ShowEle(m_hEleFirstPage, FALSE);
    XEle_ShowEle(m_hElePage2, FALSE);
    XEle_ShowEle(m_hElePage3, TRUE);
    // The click's time; the install worker writes the marker.
    m_nInstallClickTime = static_cast<std::int64_t>(std::time(nullptr));
    // The work starts with the click; the timer only shows how far it got.
    if (RunInstall()) {
        ::SetTimer(XWnd_GetHWND(g_hWindow), kProgressTimerId, kProgressPeriodMs, &CInstall::OnProgressTimer);
    } else {
        ShowInstallFailure();
        if (IsPassive()) XWnd_CloseWindow(g_hWindow);
    }
}

void CInstall::Tell(const std::wstring& text, const std::wstring& caption) {
    if (IsPassive()) {
        LogDiagnostic(L"[" + caption + L"] " + text + L"\n");
        return;
    }
    ::MessageBoxW(XWnd_GetHWND(g_hWindow), text.c_str(), caption.c_str(), MB_OK);
}

void CInstall::InitElements() {
    m_hBtnQuickInstall = XC_GetObjectByIDName(g_hWindow, L"ID_BtnQuickInstall");
    XCGUI_REG_ELE_EVENT(m_hBtnQuickInstall, XcEvent::ButtonClick, &CInstall::OnBtnClick, kModeEventElement);
    m_hBtnCekAccept = XC_GetObjectByIDName(g_hWindow, L"ID_BtnCekAccept");
    XCGUI_REG_ELE_EVENT(m_hBtnCekAccept, XcEvent::ButtonCheck, &CInstall::OnBtnCekClick, kModeEventElement);
    m_hUserInstall = XC_GetObjectByIDName(g_hWindow, L"ID_UserInstall");
    XCGUI_REG_ELE_EVENT(m_hUserInstall, XcEvent::ButtonClick, &CInstall::OnBtnClick, kModeEventElement);
    m_hBtnChangeRoute = XC_GetObjectByIDName(g_hWindow, L"ID_BtnChangeRoute");
    XCGUI_REG_ELE_EVENT(m_hBtnChangeRoute, XcEvent::ButtonClick, &CInstall::OnBtnClick, kModeEventElement);
    m_hBtnQuickStat = XC_GetObjectByIDName(g_hWindow, L"ID_BtnQuickStat");
    XCGUI_REG_ELE_EVENT(m_hBtnQuickStat, XcEvent::ButtonCheck, &CInstall::OnBtnCekClick, kModeEventElement);
    m_hBtnQuick2 = XC_GetObjectByIDName(g_hWindow, L"ID_BtnQuick2");
    XCGUI_REG_ELE_EVENT(m_hBtnQuick2, XcEvent::ButtonClick, &CInstall::OnBtnClick, kModeEventElement);
    XCGUI_REG_ELE_EVENT(m_hBtnQuick2, XcEvent::MouseStay, &CInstall::OnMouseStay_Insatll, kModePlain);
    XCGUI_REG_ELE_EVENT(m_hBtnQuick2, XcEvent::MouseLeave, &CInstall::OnMouseLeave_Insatll, kModePlain);
    XCGUI_REG_ELE_EVENT(m_hBtnQuick2, XcEvent::RButtonDown, &CInstall::OnRButtonDOWN_Insatll, kModePlain);
    m_hBtnTryRightnow = XC_GetObjectByIDName(g_hWindow, L"ID_BtnTryRightnow");
    XCGUI_REG_ELE_EVENT(m_hBtnTryRightnow, XcEvent::ButtonClick, &CInstall::OnBtnClick, kModeEventElement);

    m_hEleFirstPage = XC_GetObjectByIDName(g_hWindow, L"ID_EleFirstPage");
    m_hElePage2 = XC_GetObjectByIDName(g_hWindow, L"ID_ElePage2");
    m_hElePage3 = XC_GetObjectByIDName(g_hWindow, L"ID_ElePage3");
    m_hEleTextPercentContent = XC_GetObjectByIDName(g_hWindow, L"ID_EleTextPercentContent");

    if (!m_bFolderFromCommandLine) {
        m_strInstallPath = RegGetString(kInstallPlaceKey, kInstallPlaceValue);
        if (m_strInstallPath.empty()) m_strInstallPath = kDefaultInstallPath;
    }

    m_hEditRoute = XC_GetObjectByIDName(g_hWindow, L"ID_EditRoute");
    XRichEdit_SetText(m_hEditRoute, m_strInstallPath.c_str());
    XRichEdit_EnableEvent_XE_RICHEDIT_CHANGE(m_hEditRoute, TRUE);
    XCGUI_REG_ELE_EVENT(m_hEditRoute, XcEvent::RichEditChange, &CInstall::OnRichEditChange, kModePlain);

    m_hTextPercent = XC_GetObjectByIDName(g_hWindow, L"ID_TextPercent");
    XShapeText_SetText(m_hTextPercent, L"0%");
    m_hTextLeave = XC_GetObjectByIDName(g_hWindow, L"ID_TextLeave");
    XShapeText_SetText(m_hTextLeave, FreeSpaceText(L"C:").c_str());
    m_hTextLocation = XC_GetObjectByIDName(g_hWindow, L"ID_TextLocation");
    m_hTextInstallState = XC_GetObjectByIDName(g_hWindow, L"ID_TextInstallState");
}

int CInstall::OnBtnClick(HELE hEle, int* pbHandled) {
    if (hEle == m_hUserInstall) {
        XEle_ShowEle(m_hEleFirstPage, FALSE);
        XEle_ShowEle(m_hElePage2, TRUE);
        XEle_ShowEle(m_hElePage3, FALSE);
    } else if (hEle == m_hBtnQuickInstall || hEle == m_hBtnQuick2) {
        // A refused folder keeps the user on the page to correct it.
        if (!AcceptInstallFolder()) {
            XWnd_RedrawWnd(g_hWindow, FALSE);
            *pbHandled = 1;
            return 0;
        }
        BeginInstall();
    } else if (hEle == m_hBtnChangeRoute) {
        if (!BrowseForFolder()) return 0;
    } else if (hEle == m_hBtnTryRightnow) {
        // The window goes at once; the product starts beside it.
        StartProductLaunch(m_finalWork, m_strInstallPath, m_serviceLookup.SharedState());
        XWnd_CloseWindow(g_hWindow);
        return 0;
    }
    XWnd_RedrawWnd(g_hWindow, FALSE);
    *pbHandled = 1;
    return 0;
}

int CInstall::OnBtnCekClick(HELE hEle, int, int* pbHandled) {
    if (hEle == m_hBtnCekAccept) {
        const BOOL accepted = XBtn_IsCheck(m_hBtnCekAccept) ? TRUE : FALSE;
        XEle_Enable(m_hBtnQuickInstall, accepted);
        XEle_Enable(m_hUserInstall, accepted);
    }
    XWnd_RedrawWnd(g_hWindow, FALSE);
    *pbHandled = 1;
    return 0;
}

int CInstall::OnMouseStay_Insatll(int*) { return 0; }

int CInstall::OnMouseLeave_Insatll(HELE, int*) { return 0; }

int CInstall::OnRButtonDOWN_Insatll(unsigned int, POINT*, int*) { return 0; }

int CInstall::OnRichEditChange(int* pbHandled) {
    wchar_t text[kDrivePrefixUnits] = {};
    XRichEdit_GetText(m_hEditRoute, text, kDrivePrefixUnits);
    ShowDriveInfo(text);
    *pbHandled = 1;
    return 0;
}

int CInstall::OnGetUrl_Success(unsigned int, long, int* pbHandled) {
    // The install report; nothing in the installer depends on the answer.
    m_serviceLookup.HandleMessage(kMsgGetUrlSuccess);
    *pbHandled = 1;
    return 0;
}

int CInstall::OnGetWebsite_Success(unsigned int, long, int* pbHandled) {
    m_serviceLookup.HandleMessage(kMsgGetWebsiteSuccess);
    *pbHandled = 1;
    return 0;
}

int CInstall::OnTimeBegin(unsigned int, long, int* pbHandled) {
    *pbHandled = 1;
    const int progress = NextProgress();
    if (progress >= kProgressShowButton) {
        if (IsPassive()) {
            // Passive: the end of the install ends the run; the product is not started.
            ::KillTimer(XWnd_GetHWND(g_hWindow), kProgressTimerId);
            XWnd_CloseWindow(g_hWindow);
            return 0;
        }
        XEle_ShowEle(m_hEleTextPercentContent, FALSE);
        XEle_ShowEle(m_hBtnTryRightnow, TRUE);
        ::KillTimer(XWnd_GetHWND(g_hWindow), kProgressTimerId);
        m_nProgress = progress;
        XWnd_RedrawWnd(g_hWindow, TRUE);
        return 0;
    }
    if (progress != m_nProgress) {
        wchar_t percent[kPercentTextUnits];
        std::swprintf(percent, kPercentTextUnits, L"%d%%", progress);
        // The text element repaints itself; a whole-window repaint on every
        // tick would hold the window for the length of a full paint.
        XShapeText_SetText(m_hTextPercent, percent);
        m_nProgress = progress;
    }
    return 0;
}

int CInstall::NextProgress() const {
    if (!m_installJob || !m_installJob->IsStarted()) return m_nProgress;
    if (m_installJob->IsFinished()) {
        // A failed install keeps its count; OnInstallFinished shows the failure.
        if (!m_installJob->Outcome().productInstalled()) return m_nProgress;
        // 100% for one tick, so that the end is seen, then the start button.
        return m_nProgress >= kProgressComplete ? kProgressShowButton : kProgressComplete;
    }
    // What the install has really done, never more: 100 stays for its end.
    const int done = m_installJob->PercentDone();
    const int shown = done < kProgressComplete ? done : kProgressComplete - 1;
    return shown > m_nProgress ? shown : m_nProgress;
}

int CInstall::OnInstallNotice(unsigned int, long lParam, int* pbHandled) {
    const std::unique_ptr<CInstallNotice> notice(reinterpret_cast<CInstallNotice*>(lParam));
    *pbHandled = 1;
    if (notice) Tell(notice->text, notice->caption);
    return 0;
}

int CInstall::OnInstallFinished(unsigned int, long, int* pbHandled) {
    *pbHandled = 1;
    if (!m_installJob || !m_installJob->IsFinished()) return 0;
    const CInstallOutcome& outcome = m_installJob->Outcome();
    if (outcome.productInstalled()) m_strInstallPath = outcome.installPath;
    if (m_bCloseWhenDone) {
        XWnd_CloseWindow(g_hWindow);
        return 0;
    }
    if (!outcome.productInstalled()) {
        ShowInstallFailure();
        XWnd_RedrawWnd(g_hWindow, TRUE);
        // Passive: the failure is in the log and the exit code; nobody reads the page.
        if (IsPassive()) XWnd_CloseWindow(g_hWindow);
        return 0;
    }
    // 100% at once rather than at the next tick; the tick after shows the button.
    int handled = 0;
    OnTimeBegin(0, 0, &handled);
    return 0;
}

int CInstall::OnWindowClose(unsigned int, long, int* pbHandled) {
    if (!m_installJob || !m_installJob->IsRunning()) return 0;  // the usual close
    *pbHandled = 1;
    // Asked once: a second close while the question is up, or after the
    // answer to stop, changes nothing.
    if (m_bAskingToStop || m_bCloseWhenDone) return 0;
    if (!m_installJob->CanStillStop()) {
        // Committed: a stop could no longer undo it, so none is offered.
        LogDiagnostic(L"close during the install's last clear-up: it finishes first\n");
        m_bCloseWhenDone = true;
        ::MessageBoxW(XWnd_GetHWND(g_hWindow), kInstallFinishingNotice, kStopInstallCaption, MB_OK | MB_ICONINFORMATION);
        if (m_installJob->IsFinished()) XWnd_CloseWindow(g_hWindow);
        return 0;
    }
    m_bAskingToStop = true;
    // Nothing more is done while the user reads the question: the install
    // waits before its next file or step, so it cannot commit meanwhile.
    m_installJob->Hold();
    const int answer = ::MessageBoxW(XWnd_GetHWND(g_hWindow), kStopInstallQuestion, kStopInstallCaption,
                                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    m_bAskingToStop = false;
    if (answer == IDYES) {
        LogDiagnostic(L"close during the install: the user chose to stop\n");
        m_bCloseWhenDone = true;
        m_installJob->RequestStop();
        // The install may have ended while the question was up.
        if (m_installJob->IsFinished()) XWnd_CloseWindow(g_hWindow);
    } else {
        m_installJob->Resume();
    }
    return 0;
}

void CALLBACK CInstall::OnProgressTimer(HWND, UINT, UINT_PTR, DWORD) noexcept {
    ::SendMessageW(XWnd_GetHWND(g_hWindow), kMsgTimeBegin, 0, 0);
}

void CInstall::ShowDriveInfo(const std::wstring& path) {
    const CDriveInfoTexts texts = DriveInfoTexts(path);
    XShapeText_SetText(m_hTextLeave, texts.freeSpace.c_str());
    XShapeText_SetText(m_hTextLocation, texts.location.c_str());
    XEle_RedrawEle(m_hElePage2, TRUE);
}

bool CInstall::BrowseForFolder() {
    wchar_t buffer[MAX_PATH] = {};
    BROWSEINFOW browse = {};
    browse.pszDisplayName = buffer;
    browse.lpszTitle = L"从下面选择文件或文件夹:";
    browse.ulFlags = BIF_RETURNONLYFSDIRS;
    const CUniqueCoTaskMem<ITEMIDLIST> chosen(::SHBrowseForFolderW(&browse));
    if (!chosen) return false;
    if (!::SHGetPathFromIDListW(chosen.get(), buffer)) buffer[0] = L'\0';
    m_strInstallPath = buffer;
    ShowDriveInfo(m_strInstallPath);
    if (m_strInstallPath.empty()) m_strInstallPath = kDefaultInstallPath;
    XRichEdit_SetText(m_hEditRoute, m_strInstallPath.c_str());
    return true;
}

std::wstring CInstall::ReadInstallFolderText() const {
    if (m_hEditRoute == nullptr) return std::wstring();
    // The toolkit copies at most size - 1 units: a full buffer may have cut
    // the text, so read again with more room.
    for (int size = kFirstFolderReadUnits; size <= kLongestFolderReadUnits; size *= 2) {
        std::vector<wchar_t> buffer(static_cast<size_t>(size), L'\0');
        const int copied = XRichEdit_GetText(m_hEditRoute, buffer.data(), size);
        if (copied < size - 1) return std::wstring(buffer.data(), copied > 0 ? static_cast<size_t>(copied) : 0);
    }
    return std::wstring();  // longer than any folder: refused as empty
}

bool CInstall::AcceptInstallFolder() {
    std::wstring canonical;
    const std::wstring typed = ReadInstallFolderText();
    const InstallPathCheck check = CheckInstallPath(typed, canonical);
    if (check == InstallPathCheck::Ok) return true;
    LogDiagnostic(L"install folder refused at the click: \"" + typed + L"\"\n");
    // Owned by the window, so that it cannot be clicked again behind the box.
    Tell(InstallPathMessage(check), kInstallPathCaption);
    return false;
}

void CInstall::ShowInstallFailure() {
    ::KillTimer(XWnd_GetHWND(g_hWindow), kProgressTimerId);
    XShapeText_SetText(m_hTextPercent, kInstallFailedText);
    XShapeText_SetText(m_hTextInstallState, kInstallFailedHint);
    XEle_ShowEle(m_hEleTextPercentContent, TRUE);
    XEle_ShowEle(m_hBtnTryRightnow, FALSE);
}

bool CInstall::RunInstall() {
    if (!m_installJob) m_installJob = std::make_unique<CInstallJob>();
    // The folder comes from the edit in full, however long: the user may have
    // typed beyond any fixed buffer.
    if (m_installJob->Start(XWnd_GetHWND(g_hWindow), ReadInstallFolderText(), m_nInstallClickTime))
        return true;
    LogDiagnostic(L"CreateThread failed: the install could not start\n");
    m_exitCode = SetupExitCode::FatalError;
    Tell(L"无法启动安装，请重新运行安装程序。", kInstallFailureCaption);
    if (IsPassive()) XWnd_CloseWindow(g_hWindow);
    return false;
}

void CInstall::FinishWork() noexcept {
    // A report's transfer ends within its limits; the start of the product
    // comes before it.
    constexpr DWORD kFinalWorkLimitMs = 30000;
    m_finalWork.WaitAll(kFinalWorkLimitMs);
    // Probes of dead candidates may retry for half a minute: what has not
    // ended by then is ended with the process.
    constexpr DWORD kServiceLookupLimitMs = 3000;
    if (!m_serviceLookup.Finish(kServiceLookupLimitMs))
        LogDiagnostic(L"the service lookup had not ended when the installer did\n");
    // An install that ended decides the exit code; one still running (the
    // window went some other way) is stopped below and rolled back.
    if (m_installJob && m_installJob->IsFinished()) {
        m_exitCode = ExitCodeOf(m_installJob->Outcome());
    } else if (m_installJob && m_installJob->IsStarted()) {
        m_exitCode = SetupExitCode::UserCancelled;
    }
    m_installJob.reset();
}

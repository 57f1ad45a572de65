// CMainDlg: the uninstaller window's construction, its element look-ups and
// event bindings, the page switching with its progress animation, and the
// dispatch of the four buttons. The removal, the service client and the
// questionnaire run in their libraries' workers.
#include "uninstaller/CMainDlg.h"

#include "system/DiagnosticLog.h"
#include "system/ProductFacts.h"
#include "ui/EventBinding.h"
#include "ui/ProgramLayout.h"
#include "uninstaller/InstallAge.h"
#include "uninstaller/ProductFolder.h"
#include "uninstaller/ProductRemoval.h"
#include "uninstaller/RemovalExitCode.h"
#include "uninstaller/Questionnaire.h"

HWINDOW g_hWindow = nullptr;

namespace {

// The farewell page's bar: from kProgressStart to its full range in steps of
// kProgressStep, one per tick, then the last page.
constexpr UINT kProgressPeriodMs = 100;
constexpr int kProgressStart = 5;
constexpr int kProgressStep = 5;
constexpr int kProgressRange = 100;
// The fill stops this far from the bar's ends, inside its rounded frame.
constexpr int kProgressInsetPx = 19;

// The reason edits: a green hint that lets the page show through, and the
// user's own text in opaque white.
constexpr COLORREF kPlaceholderColor = RGB(51, 157, 51);
constexpr BYTE kPlaceholderAlpha = 98;
constexpr COLORREF kTypedTextColor = RGB(255, 255, 255);
constexpr BYTE kTypedTextAlpha = 255;

constexpr int kModeEventElement = 1;

}  // namespace

bool CMainDlg::Create() {
    m_strExeDir = RunningProgramFolder();
    g_hWindow = LoadProgramLayout(m_strExeDir + L"\\Install\\TavrinIP", L"UnInstall.xml");
    if (g_hWindow == nullptr) return false;

    InitElements();
    XCGUI_REG_WND_MESSAGE(g_hWindow, kMsgGetUrlSuccess, &CMainDlg::OnGetUrl_Success);
    XCGUI_REG_WND_MESSAGE(g_hWindow, kMsgGetWebsiteSuccess, &CMainDlg::OnGetWebsite_Success);
    XCGUI_REG_WND_MESSAGE(g_hWindow, kMsgTimeBegin, &CMainDlg::OnTimeBegin);
    XCGUI_REG_WND_MESSAGE(g_hWindow, kMsgRemovalFinished, &CMainDlg::OnRemovalFinished);
    XCGUI_REG_WND_MESSAGE(g_hWindow, WM_CLOSE, &CMainDlg::OnWindowClose);

    // Without a readable install time the counter keeps "很多": a count from
    // 1970 would be a plainly wrong age. Empty only when memory ran out.
    const std::wstring days = DayCountTextForFolder(m_strExeDir);
    if (!days.empty()) m_strDays = days;
    XShapeText_SetText(m_hTextShowDay, m_strDays.c_str());

    XWnd_AdjustLayout(g_hWindow);
    XWnd_AdjustLayoutObject(g_hWindow);
    // Set as UTF-16: the title reads the same whatever the system code page.
    ::SetWindowTextW(XWnd_GetHWND(g_hWindow), kUninstallerWindowTitle);
    XWnd_ShowWindow(g_hWindow, SW_SHOW);
    // Only once the window shows: the worker loads the network DLLs and sets
    // libcurl up, nothing the window needs. Its messages go to the native
    // main window and are handled once the loop runs, after the registrations
    // above. Without it the removal works as usual.
    m_serviceLookup.Start(XWnd_GetHWND(g_hWindow));
    return true;
}

void CMainDlg::InitElements() {
    const struct {
        HELE* field;
        const wchar_t* id;
    } buttons[] = {{&m_hBtnSayGoodbye, L"ID_BtnSayGoodbye"},
                   {&m_hBtnGiveup, L"ID_BtnGiveup"},
                   {&m_hBtnGiveChance, L"ID_BtnGiveChance"},
                   {&m_hBtnClose, L"ID_BtnClose"}};
    for (const auto& button : buttons) {
        *button.field = XC_GetObjectByIDName(g_hWindow, button.id);
        XCGUI_REG_ELE_EVENT(*button.field, XcEvent::ButtonClick, &CMainDlg::OnBtnClick, kModeEventElement);
    }
    const struct {
        HELE* field;
        const wchar_t* id;
    } reasons[] = {{&m_hCekChangeError, L"ID_CekChangeError"},
                   {&m_hCekRepeatMore, L"ID_CekRepeatMore"},
                   {&m_hCekUnchangedIP, L"ID_CekUnchangedIP"}};
    for (const auto& reason : reasons) {
        *reason.field = XC_GetObjectByIDName(g_hWindow, reason.id);
        XCGUI_REG_ELE_EVENT(*reason.field, XcEvent::ButtonCheck, &CMainDlg::OnCekClick, kModeEventElement);
    }

    m_hEditOtherReason = XC_GetObjectByIDName(g_hWindow, L"ID_EditOtherReason");
    XRichEdit_SetDefaultText(m_hEditOtherReason, L"其他理由");
    XRichEdit_SetDefaultTextColor(m_hEditOtherReason, kPlaceholderColor, kPlaceholderAlpha);
    XRichEdit_EnableMultiLine(m_hEditOtherReason, TRUE);
    XRichEdit_EnableAutoWrap(m_hEditOtherReason, TRUE);
    XSView_ShowSBarV(m_hEditOtherReason, FALSE);

    m_hEditConectedWay = XC_GetObjectByIDName(g_hWindow, L"ID_EditConectedWay");
    XRichEdit_SetCurrentInputTextColor(m_hEditConectedWay, kTypedTextColor, kTypedTextAlpha);

    m_hPage1 = XC_GetObjectByIDName(g_hWindow, L"ID_EleUninstallPage1");
    m_hPage2 = XC_GetObjectByIDName(g_hWindow, L"ID_EleUninstallPage2");
    m_hPage3 = XC_GetObjectByIDName(g_hWindow, L"ID_EleUninstallPage3");
    m_hProgress = XC_GetObjectByIDName(g_hWindow, L"ID_UninstallProgress");
    XProgBar_SetPos(m_hProgress, kProgressStart);
    XProgBar_SetSpaceTwo(m_hProgress, kProgressInsetPx, kProgressInsetPx);
    XProgBar_SetRange(m_hProgress, kProgressRange);

    m_hTextShowDay = XC_GetObjectByIDName(g_hWindow, L"ID_TextShowDay");
    XShapeText_SetText(m_hTextShowDay, m_strDays.c_str());
    m_hTextUninstalling = XC_GetObjectByIDName(g_hWindow, L"ID_TextUninstalling");
}

int CMainDlg::OnBtnClick(HELE hEle, int* pbHandled) {
    if (m_bRemovalRunning) {
        // Nothing else starts beside the removal; a close waits for its end.
        if (hEle == m_hBtnClose) m_bCloseWhenDone = true;
        *pbHandled = 1;
        return 0;
    }
    if (hEle == m_hBtnSayGoodbye) {
        m_hRemovalThread = StartRemovalWorker(XWnd_GetHWND(g_hWindow), m_strExeDir);
        if (!m_hRemovalThread) return 0;
        m_bRemovalRunning = true;
        XEle_Enable(m_hBtnSayGoodbye, FALSE);
        XEle_ShowEle(m_hTextUninstalling, TRUE);
        XWnd_RedrawWnd(g_hWindow, FALSE);
    } else if (hEle == m_hBtnClose) {
        if (XEle_IsShow(m_hPage3)) {
            // The plain close stops the product, on a worker that ends after the window.
            const std::wstring folder = m_strExeDir;
            m_finalWork.Start([folder] { StopProduct(folder); });
        }
        XWnd_CloseWindow(g_hWindow);
    } else if (hEle == m_hBtnGiveup) {
        XEle_ShowEle(m_hPage1, FALSE);
        XEle_ShowEle(m_hPage2, TRUE);
        XWnd_RedrawWnd(g_hWindow, FALSE);
        ::SetTimer(XWnd_GetHWND(g_hWindow), kProgressTimerId, kProgressPeriodMs, &CMainDlg::OnProgressTimer);
    } else if (hEle == m_hBtnGiveChance) {
        // The questionnaire page opens after the window; a failure is shown then.
        m_finalWork.Start([] {
            CComScope com;
            ShowQuestionnaire();
        });
        XWnd_CloseWindow(g_hWindow);
    }
    *pbHandled = 1;
    return 0;
}

int CMainDlg::OnCekClick(HELE, int, int* pbHandled) {
    *pbHandled = 1;
    return 0;
}

int CMainDlg::OnGetUrl_Success(unsigned int, long, int* pbHandled) {
    // The uninstall report: the answer changes nothing.
    m_serviceLookup.HandleMessage(kMsgGetUrlSuccess);
    *pbHandled = 1;
    return 0;
}

int CMainDlg::OnGetWebsite_Success(unsigned int, long, int* pbHandled) {
    m_serviceLookup.HandleMessage(kMsgGetWebsiteSuccess);
    *pbHandled = 1;
    return 0;
}

int CMainDlg::OnTimeBegin(unsigned int, long, int* pbHandled) {
    if (m_nProgress <= kProgressRange) {
        XProgBar_SetPos(m_hProgress, m_nProgress);
        m_nProgress += kProgressStep;
    } else {
        XEle_ShowEle(m_hPage2, FALSE);
        XEle_ShowEle(m_hPage3, TRUE);
        ::KillTimer(XWnd_GetHWND(g_hWindow), kProgressTimerId);
        m_nProgress = kProgressStart;
    }
    XWnd_RedrawWnd(g_hWindow, FALSE);
    *pbHandled = 1;
    return 0;
}

int CMainDlg::OnRemovalFinished(unsigned int wParam, long, int* pbHandled) {
    *pbHandled = 1;
    // The worker posts this as its last act; FinishWork waits for its end
    // once the window is gone.
    m_bRemovalRunning = false;
    m_exitCode = ExitCodeOf(static_cast<RemovalResult>(wParam));
    XEle_ShowEle(m_hTextUninstalling, FALSE);
    if (EndRemoval(static_cast<int>(wParam)) || m_bCloseWhenDone) {
        XWnd_CloseWindow(g_hWindow);
    } else {
        XWnd_RedrawWnd(g_hWindow, FALSE);
    }
    return 0;
}

int CMainDlg::OnWindowClose(unsigned int, long, int* pbHandled) {
    if (!m_bRemovalRunning) return 0;  // the usual close
    m_bCloseWhenDone = true;
    *pbHandled = 1;
    return 0;
}

void CALLBACK CMainDlg::OnProgressTimer(HWND, UINT, UINT_PTR, DWORD) noexcept {
    ::SendMessageW(XWnd_GetHWND(g_hWindow), kMsgTimeBegin, 0, 0);
}

bool CMainDlg::EndRemoval(int result) {
    switch (static_cast<RemovalResult>(result)) {
        case RemovalResult::Removed:
            return true;
        case RemovalResult::BatchNotWritten:
            // The product is gone but its leftovers are not handed over: the
            // window stays so that the user still sees it and can close it.
            LogDiagnostic(L"UnInstall: the clean-up batch could not be written\n");
            return false;
        case RemovalResult::NotProductFolder:
        case RemovalResult::ProtectedFolder:
        default:
            // Nothing was deleted: say why before the window closes. Owned by
            // the window, so that nothing behind the box can be clicked.
            ::MessageBoxW(XWnd_GetHWND(g_hWindow), RemovalRefusalText(static_cast<RemovalResult>(result)),
                          kRemovalRefusalCaption, MB_OK);
            return true;
    }
}

void CMainDlg::FinishWork() noexcept {
    constexpr DWORD kReportLimitMs = 3000;
    constexpr DWORD kFinalWorkLimitMs = 60000;
    m_finalWork.WaitAll(kFinalWorkLimitMs);
    if (!m_serviceLookup.Finish(kReportLimitMs))
        LogDiagnostic(L"the service lookup had not ended when the uninstaller did\n");
    if (m_hRemovalThread) ::WaitForSingleObject(m_hRemovalThread.get(), INFINITE);
}

// CMainDlg: the uninstaller window's construction, its element look-ups and
// event bindings, the page switching with its progress animation, and the
// dispatch of the four buttons.
#include "uninstaller/CMainDlg.h"

#include "system/ProductFacts.h"
#include "ui/EventBinding.h"
#include "uninstaller/ProductFolder.h"

HWINDOW g_hWindow = nullptr;

namespace {

constexpr UINT kProgressPeriodMs = 100;
constexpr int kProgressStart = 5;
constexpr int kProgressStep = 5;
constexpr COLORREF kPlaceholderColor = 3382579;   // RGB(51, 157, 51)
constexpr COLORREF kTypedTextColor = 16777215;    // RGB(255, 255, 255)

constexpr int kModeEventElement = 1;

}  // namespace

bool CMainDlg::Create() {
    m_strExeDir = RunningProgramFolder();
    const std::wstring resourceFolder = m_strExeDir + L"\\Install\\TavrinIP";
    const std::wstring resourceFile = resourceFolder + L"\\resource.res";
    const std::wstring layoutFile = resourceFolder + L"\\UnInstall.xml";
    XC_LoadResource(resourceFile.c_str(), resourceFolder.c_str());
    g_hWindow = XC_LoadLayout(layoutFile.c_str(), nullptr);
    if (g_hWindow == nullptr) return false;

    InitElements();
    XCGUI_REG_WND_MESSAGE(g_hWindow, kMsgGetUrlSuccess, &CMainDlg::OnGetUrl_Success);
    XCGUI_REG_WND_MESSAGE(g_hWindow, kMsgGetWebsiteSuccess, &CMainDlg::OnGetWebsite_Success);
    XCGUI_REG_WND_MESSAGE(g_hWindow, kMsgTimeBegin, &CMainDlg::OnTimeBegin);
    XCGUI_REG_WND_MESSAGE(g_hWindow, kMsgRemovalFinished, &CMainDlg::OnRemovalFinished);
    XCGUI_REG_WND_MESSAGE(g_hWindow, WM_CLOSE, &CMainDlg::OnWindowClose);

    LoadInstallAge();
    XShapeText_SetText(m_hTextShowDay, m_strDays.c_str());

    XWnd_AdjustLayout(g_hWindow);
    XWnd_AdjustLayoutObject(g_hWindow);
    // Set as UTF-16: the title reads the same whatever the system code page.
    ::SetWindowTextW(XWnd_GetHWND(g_hWindow), L"卸载程序");
    XWnd_ShowWindow(g_hWindow, SW_SHOW);
    // Only once the window shows: the worker loads the network DLLs and sets
    // libcurl up, nothing the window needs. Its messages are handled once the
    // loop runs, after the registrations above.
    StartServiceLookup();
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
    XRichEdit_SetDefaultTextColor(m_hEditOtherReason, kPlaceholderColor, 98);
    XRichEdit_EnableMultiLine(m_hEditOtherReason, TRUE);
    XRichEdit_EnableAutoWrap(m_hEditOtherReason, TRUE);
    XSView_ShowSBarV(m_hEditOtherReason, FALSE);

    m_hEditConectedWay = XC_GetObjectByIDName(g_hWindow, L"ID_EditConectedWay");
    XRichEdit_SetCurrentInputTextColor(m_hEditConectedWay, kTypedTextColor, 255);

    m_hPage1 = XC_GetObjectByIDName(g_hWindow, L"ID_EleUninstallPage1");
    m_hPage2 = XC_GetObjectByIDName(g_hWindow, L"ID_EleUninstallPage2");
    m_hPage3 = XC_GetObjectByIDName(g_hWindow, L"ID_EleUninstallPage3");
    m_hProgress = XC_GetObjectByIDName(g_hWindow, L"ID_UninstallProgress");
    XProgBar_SetPos(m_hProgress, kProgressStart);
    XProgBar_SetSpaceTwo(m_hProgress, 19, 19);
    XProgBar_SetRange(m_hProgress, 100);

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
        if (!StartRemoval()) return 0;
        XEle_Enable(m_hBtnSayGoodbye, FALSE);
        XEle_ShowEle(m_hTextUninstalling, TRUE);
        XWnd_RedrawWnd(g_hWindow, FALSE);
    } else if (hEle == m_hBtnClose) {
        if (XEle_IsShow(m_hPage3)) StopProduct();
        XWnd_CloseWindow(g_hWindow);
    } else if (hEle == m_hBtnGiveup) {
        XEle_ShowEle(m_hPage1, FALSE);
        XEle_ShowEle(m_hPage2, TRUE);
        XWnd_RedrawWnd(g_hWindow, FALSE);
        ::SetTimer(XWnd_GetHWND(g_hWindow), kProgressTimerId, kProgressPeriodMs, &CMainDlg::OnProgressTimer);
    } else if (hEle == m_hBtnGiveChance) {
        OpenQuestionnaire();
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
    ReportUninstall();
    *pbHandled = 1;
    return 0;
}

int CMainDlg::OnGetWebsite_Success(unsigned int, long, int* pbHandled) {
    StartProbes();
    *pbHandled = 1;
    return 0;
}

int CMainDlg::OnTimeBegin(unsigned int, long, int* pbHandled) {
    if (m_nProgress <= 100) {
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

// Opening the questionnaire page.
#include "uninstaller/Questionnaire.h"

#include <winsock2.h>
#include <windows.h>
#include <shellapi.h>

#include "system/DiagnosticLog.h"

QuestionnaireResult OpenQuestionnaire(const std::wstring& address) noexcept {
    // An empty address is turned away before the shell is asked, so it gets its own result and
    // message instead of a shell failure.
    if (address.empty()) return QuestionnaireResult::EmptyAddress;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    // SEE_MASK_FLAG_NO_UI stops the shell from showing its own error dialog; a failure is shown
    // once, by ShowQuestionnaire.
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = address.c_str();
    info.nShow = SW_SHOWMAXIMIZED;
    if (!::ShellExecuteExW(&info)) {
        LogApiFailure(L"ShellExecuteExW", L"the questionnaire", ::GetLastError());
        return QuestionnaireResult::OpenFailed;
    }
    return QuestionnaireResult::Opened;
}

const wchar_t* QuestionnaireFailureText(QuestionnaireResult result) noexcept {
    switch (result) {
        case QuestionnaireResult::EmptyAddress:
            return L"地址不可为空";
        case QuestionnaireResult::OpenFailed:
            return L"跳转地址失败";
        default:
            return nullptr;
    }
}

void ShowQuestionnaire(const std::wstring& address) noexcept {
    // Opened maps to null, so a message box appears only for EmptyAddress or OpenFailed.
    const wchar_t* failure = QuestionnaireFailureText(OpenQuestionnaire(address));
    if (failure) ::MessageBoxW(nullptr, failure, kQuestionnaireFailureCaption, MB_OK);
}

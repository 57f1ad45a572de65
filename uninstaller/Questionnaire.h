// The second-chance button: the online questionnaire page, opened maximised in
// the user's browser, instead of any removal.
#pragma once

#include <string>

// The questionnaire page (plain http, as always). Its host lies under the
// reserved ".example" domain: the page is the product's own, not a real host.
inline constexpr wchar_t kQuestionnaireAddress[] = L"http://survey.tavrinip.example/uninstall/questionnaire";

// Values never change.
enum class QuestionnaireResult {
    Opened = 0,
    EmptyAddress = 1,  // "地址不可为空"
    OpenFailed = 2,    // "跳转地址失败"
};

// Opens `address` with the shell's "open" verb, maximised, without shell error
// dialogs (ShellExecuteExW, SEE_MASK_FLAG_NO_UI). Nothing of the product is
// touched.
QuestionnaireResult OpenQuestionnaire(const std::wstring& address = kQuestionnaireAddress) noexcept;

// The message for a failed result ("地址不可为空" / "跳转地址失败"); null for Opened.
const wchar_t* QuestionnaireFailureText(QuestionnaireResult result) noexcept;

// Caption of that message box.
inline constexpr wchar_t kQuestionnaireFailureCaption[] = L"error";

// The button's action apart from closing the window: opens the questionnaire
// and, when that fails, shows the failure text in a modal message box (no
// owner, OK button). The window closes afterwards in every case.
void ShowQuestionnaire(const std::wstring& address = kQuestionnaireAddress) noexcept;

// The second-chance button's page: opened maximised through the shell, with
// the fixed failure texts. The tests open a local recorder program instead of
// the web address, so nothing leaves the machine.
#include "uninstaller/Questionnaire.h"

#include "tests/support/HostLinks.h"
#include "tests/support/Polling.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestProcess.h"
#include "tests/support/TestRegistry.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

TEST(Questionnaire, AddressIsAFixedPlainWebAddress) {
    const std::wstring address = kQuestionnaireAddress;
    EXPECT_EQ(address.rfind(L"http://", 0), 0u);
    EXPECT_GT(address.size(), 10u);
}

TEST(Questionnaire, EmptyAddressIsRefusedWithItsText) {
    EXPECT_EQ(OpenQuestionnaire(L""), QuestionnaireResult::EmptyAddress);
    EXPECT_STREQ(QuestionnaireFailureText(QuestionnaireResult::EmptyAddress), L"地址不可为空");
    EXPECT_STREQ(QuestionnaireFailureText(QuestionnaireResult::OpenFailed), L"跳转地址失败");
    EXPECT_EQ(QuestionnaireFailureText(QuestionnaireResult::Opened), nullptr);
    EXPECT_STREQ(kQuestionnaireFailureCaption, L"error");
}

TEST(Questionnaire, OpensTheTargetMaximised) {
    CScratchFolder scratch(L"Questionnaire");
    const std::wstring record = scratch.Path() + L"\\shown.txt";
    CScopedEnvironment recordName(L"TAVRIN_TEST_SHOW_RECORD", record);
    const QuestionnaireResult result = OpenQuestionnaire(TestProgramFolder() + L"\\ShowStateRecorder.exe");
    ASSERT_EQ(result, QuestionnaireResult::Opened);
    ASSERT_TRUE(WaitFor([&] { return !ReadFileBytes(record).empty(); }, 20000, 50)) << "the target did not start";
    // The record is whole once the recorder has ended.
    ASSERT_TRUE(WaitUntilNoProcessNamed(L"ShowStateRecorder.exe", 20000));
    const std::string shown = ReadFileBytes(record);
    EXPECT_EQ(shown, "useshowwindow=1 show=3");
}

TEST(Questionnaire, MissingTargetFailsWithoutADialog) {
    CScratchFolder scratch(L"Questionnaire");
    EXPECT_EQ(OpenQuestionnaire(scratch.Path() + L"\\missing-page.exe"), QuestionnaireResult::OpenFailed);
}

}  // namespace

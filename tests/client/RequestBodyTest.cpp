// Form fields and bodies of the two API requests, for both programs.
#include "client/ApiRequests.h"
#include "client/SignedRequest.h"
#include "tests/support/ProgramCases.h"

#include <gtest/gtest.h>

// Runs once for each program through INSTANTIATE_FOR_BOTH_PROGRAMS. The two helpers give the log
// type and the version that the program under test is expected to send, one value per program as
// ByProgram picks it.
class RequestFields : public CProgramTest {
protected:
    const wchar_t* ExpectedLogType() const { return ByProgram(L"1", L"3"); }
    const wchar_t* ExpectedVersion() const { return ByProgram(L"6", L"4"); }
};

// BuildFormBody joins name=value pairs with & in the vector's order and escapes nothing. So "a&b=c
// d" goes in as it is, an empty value still leaves "oem=", and an empty list gives an empty body.
TEST(FormBody, FollowsFieldOrderWithoutEscaping) {
    struct Case {
        std::vector<_PostParam> fields;
        const wchar_t* body;
    };
    const Case cases[] = {
        {{}, L""},
        {{{L"type", L"1"}, {L"client_num", L"A"}}, L"type=1&client_num=A"},
        {{{L"client_num", L"A"}, {L"type", L"1"}}, L"client_num=A&type=1"},
        {{{L"v", L"a&b=c d"}}, L"v=a&b=c d"},
        {{{L"oem", L""}, {L"sn", L"x"}}, L"oem=&sn=x"},
        {{{L"name", L"\x4E2D\x6587"}}, L"name=\x4E2D\x6587"},
    };
    for (const Case& c : cases) EXPECT_EQ(BuildFormBody(c.fields), c.body);
}

TEST_P(RequestFields, ClientLog_FieldsAreClientNumThenProgramType) {
    const std::vector<_PostParam> fields = ClientLogFields("00-1A-2B-3C-4D-5E");
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(BuildFormBody(fields), std::wstring(L"client_num=00-1A-2B-3C-4D-5E&type=") + ExpectedLogType());
}

TEST_P(RequestFields, ClientLog_EmptyMachineIdentityGivesEmptyClientNum) {
    EXPECT_EQ(BuildFormBody(ClientLogFields("")), std::wstring(L"client_num=&type=") + ExpectedLogType());
}

// With empty info, the info field is left out altogether while an empty oem is still sent as
// "oem=". The five fields are type, version, platform, oem and sn, in that order.
TEST_P(RequestFields, CheckUpdate_EmptyInfoSendsFiveFields) {
    const std::vector<_PostParam> fields = CheckUpdateFields(L"open", L"", L"brevik_vpn", L"");
    ASSERT_EQ(fields.size(), 5u);
    EXPECT_EQ(BuildFormBody(fields),
              std::wstring(L"type=open&version=") + ExpectedVersion() + L"&platform=pc&oem=&sn=brevik_vpn");
}

// A non-empty info adds a sixth field after sn and leaves the other five in place.
TEST_P(RequestFields, CheckUpdate_InfoComesSixthAndLast) {
    const std::vector<_PostParam> fields = CheckUpdateFields(L"open", L"o", L"brevik_vpn", L"www.tavrinip.example");
    ASSERT_EQ(fields.size(), 6u);
    EXPECT_EQ(fields.back().name, L"info");
    EXPECT_EQ(BuildFormBody(fields), std::wstring(L"type=open&version=") + ExpectedVersion() +
                                         L"&platform=pc&oem=o&sn=brevik_vpn&info=www.tavrinip.example");
}

INSTANTIATE_FOR_BOTH_PROGRAMS(RequestFields);

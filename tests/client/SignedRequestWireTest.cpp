// What the signed client puts on the wire, as the stand-in received it, for
// both programs; run once more with the code page 936.
#include "client/ApiRequests.h"
#include "client/Digest.h"
#include "client/SignedRequest.h"
#include "tests/support/ProgramCases.h"
#include "tests/client/ServiceTestFixture.h"

#include <cstdlib>

namespace {

std::vector<std::string> QxHeaderNames(const CRecordedRequest& record) {
    std::vector<std::string> names;
    for (const auto& header : record.headers) {
        if (header.first.compare(0, 3, "qx-") == 0) names.push_back(header.first);
    }
    return names;
}

}  // namespace

class SignedRequestWire : public ServiceTest, public CProgramCases {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        UseProgram();
    }
    const char* ExpectedVersion() const { return ByProgram("6", "4"); }
    const char* ExpectedLogType() const { return ByProgram("1", "3"); }
};

TEST_P(SignedRequestWire, DefaultStateSendsSevenSignedHeadersAndNoEmptyOnes) {
    Host("wire1.example", standin::JsonAnswer());
    PostSigned(State(), {{L"a", L"1"}}, L"http://wire1.example//api/client/check_update");
    const auto records = RecordsFor("wire1.example");
    ASSERT_EQ(records.size(), 1u);
    const CRecordedRequest& record = records[0];
    EXPECT_EQ(record.signature, "valid");
    EXPECT_EQ(QxHeaderNames(record), (std::vector<std::string>{"qx-auth-name", "qx-platform", "qx-version", "qx-oem",
                                                               "qx-timestamp", "qx-language", "qx-sign"}));
    EXPECT_EQ(record.Header("qx-version"), ExpectedVersion());
    EXPECT_EQ(record.Header("qx-auth-name"), "tavrinlink");
    EXPECT_EQ(record.Header("qx-oem"), "tavrinlink");
    EXPECT_EQ(record.Header("qx-platform"), "pc");
    EXPECT_EQ(record.Header("qx-language"), "cn");
    EXPECT_EQ(record.Header("qx-sign").size(), 32u);
    // No options beyond the listed ones: libcurl's default form type, no agent.
    EXPECT_FALSE(record.HasHeader("User-Agent"));
    EXPECT_EQ(record.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(record.method, "POST");
}

TEST_P(SignedRequestWire, LoggedInStateSendsAndSignsTheLoginHeaders) {
    CLoginInfo login;
    login.loggedIn = true;
    login.userId = "4242";
    login.sessionId = "S-77";
    const CClientState state(login);
    Host("wire2.example", standin::JsonAnswer());
    const std::string body = PostSigned(state, {}, L"http://wire2.example/api/client/client_log");
    EXPECT_EQ(body.substr(0, 1), "{");  // the stand-in accepted the signature
    const auto records = RecordsFor("wire2.example");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].signature, "valid");
    EXPECT_EQ(records[0].Header("qx-uid"), "4242");
    EXPECT_EQ(records[0].Header("qx-session-id"), "S-77");
    EXPECT_FALSE(records[0].HasHeader("qx-username"));
    EXPECT_FALSE(records[0].HasHeader("qx-union-id"));
}

TEST_P(SignedRequestWire, BodiesFollowFieldOrderUnescaped) {
    Host("wire3.example", standin::JsonAnswer());
    PostSigned(State(), {}, L"http://wire3.example/x");
    PostSigned(State(), {{L"type", L"1"}, {L"client_num", L"A"}}, L"http://wire3.example/x");
    PostSigned(State(), {{L"v", L"a&b=c d"}}, L"http://wire3.example/x");
    const auto records = RecordsFor("wire3.example");
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].body, "");
    EXPECT_EQ(records[0].Header("Content-Length"), "0");
    EXPECT_EQ(records[1].body, "type=1&client_num=A");
    EXPECT_EQ(records[2].body, "v=a&b=c d");
    for (const auto& record : records) EXPECT_EQ(record.signature, "valid");
}

TEST_P(SignedRequestWire, ChineseTextGoesThroughTheCodePageChain) {
    Host("wire4.example", standin::JsonAnswer());
    PostSigned(State(), {{L"name", L"\x4E2D\x6587"}}, L"http://wire4.example/x");
    const auto records = RecordsFor("wire4.example");
    ASSERT_EQ(records.size(), 1u);
    // The cp936 run says which code page it set up, so the branch is certain.
    char expectedCodePage[16] = {};
    if (::GetEnvironmentVariableA("TAVRIN_EXPECT_ACP", expectedCodePage, sizeof(expectedCodePage)) > 0) {
        ASSERT_EQ(::GetACP(), static_cast<UINT>(std::atoi(expectedCodePage)));
    }
    if (::GetACP() == 936) {
        EXPECT_EQ(records[0].body, "name=\xE4\xB8\xAD\xE6\x96\x87");  // UTF-8
    } else {
        // Not representable in the ANSI code page: its default character.
        EXPECT_EQ(records[0].body, "name=??");
    }
}

TEST_P(SignedRequestWire, ClientLogGoesToTheChosenAddressWithTheProgramsType) {
    Host("wire5.example", standin::JsonAnswer());
    ASSERT_TRUE(State().ClaimBaseAddress(L"http://wire5.example//"));
    const std::string answer = SendClientLog(State(), "00-1A-2B-3C-4D-5E");
    EXPECT_EQ(answer.substr(0, 1), "{");
    const auto records = RecordsFor("wire5.example");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].url, "http://wire5.example//api/client/client_log");
    EXPECT_EQ(records[0].body, std::string("client_num=00-1A-2B-3C-4D-5E&type=") + ExpectedLogType());
    EXPECT_EQ(records[0].signature, "valid");
}

TEST_P(SignedRequestWire, ClientLogWithoutAnAddressSendsNothing) {
    // The bare path "api/client/client_log" would be read by libcurl as
    // http://api/client/client_log: a lookup of the bare name "api" and the
    // signed report handed to whatever answers to it.
    ASSERT_TRUE(State().BaseAddress().empty());
    const std::string answer = SendClientLog(State(), "00-1A-2B-3C-4D-5E");
    EXPECT_EQ(answer, "");
    // A request sent afterwards on the same thread has arrived, so anything
    // the call sent would have been recorded before it.
    Host("wire-after.example", standin::JsonAnswer());
    PostSigned(State(), {}, L"http://wire-after.example/x");
    ASSERT_EQ(RecordsFor("wire-after.example").size(), 1u);
    EXPECT_TRUE(RecordsFor("api").empty());
    for (const auto& record : Session().Records())
        EXPECT_EQ(record.host, "wire-after.example") << record.url;
}

TEST_P(SignedRequestWire, MachineReportCarriesTheMacText) {
    Host("wire6.example", standin::JsonAnswer());
    ASSERT_TRUE(State().ClaimBaseAddress(L"http://wire6.example//"));
    std::wstring macMember;
    SendMachineReport(State(), macMember);
    const auto records = RecordsFor("wire6.example");
    ASSERT_EQ(records.size(), 1u);
    const std::string body = records[0].body;
    ASSERT_EQ(body.compare(0, 11, "client_num="), 0) << body;
    const std::string mac = body.substr(11, body.find('&') - 11);
    EXPECT_EQ(body.substr(body.find('&')), std::string("&type=") + ExpectedLogType());
    if (!mac.empty()) {  // NetBIOS gives the host's first adapter under Wine
        EXPECT_EQ(mac.size(), 17u);
        EXPECT_EQ(std::wstring(mac.begin(), mac.end()), macMember);
    }
}

// Each call carries the second it was sent in, and that second is signed: two
// calls in different seconds carry different timestamps and signatures. The
// seconds are taken from the records, so nothing waits for the clock to move.
TEST_P(SignedRequestWire, CallsCarryTheirSendingSecondAndSignIt) {
    Host("wire7.example", standin::JsonAnswer());
    std::vector<std::pair<long long, long long>> sendingSeconds;
    for (int call = 0; call < 2; ++call) {
        const long long before = std::atoll(CurrentTimestamp().c_str());
        PostSigned(State(), {}, L"http://wire7.example/x");
        sendingSeconds.emplace_back(before, std::atoll(CurrentTimestamp().c_str()));
    }
    const auto records = RecordsFor("wire7.example");
    ASSERT_EQ(records.size(), 2u);
    for (size_t i = 0; i < records.size(); ++i) {
        const long long stamped = std::atoll(records[i].Header("qx-timestamp").c_str());
        EXPECT_GE(stamped, sendingSeconds[i].first) << "call " << i;
        EXPECT_LE(stamped, sendingSeconds[i].second) << "call " << i;
        EXPECT_EQ(records[i].signature, "valid") << "call " << i;
    }
    // The same state in two different seconds: the timestamp and the
    // signature over it both differ.
    const long long sent = std::atoll(records[0].Header("qx-timestamp").c_str());
    std::vector<std::string> firstSecond;
    std::vector<std::string> nextSecond;
    BuildSignedHeaders(State(), TimestampText(sent), firstSecond);
    BuildSignedHeaders(State(), TimestampText(sent + 1), nextSecond);
    ASSERT_EQ(firstSecond.size(), nextSecond.size());
    EXPECT_EQ(firstSecond.back().compare(0, 8, "qx-sign:"), 0) << firstSecond.back();
    EXPECT_EQ(firstSecond.back(), "qx-sign:" + records[0].Header("qx-sign"));
    EXPECT_NE(firstSecond.back(), nextSecond.back());
    size_t differing = 0;
    for (size_t i = 0; i < firstSecond.size(); ++i)
        if (firstSecond[i] != nextSecond[i]) ++differing;
    EXPECT_EQ(differing, 2u) << "only qx-timestamp and qx-sign change with the second";
}

INSTANTIATE_FOR_BOTH_PROGRAMS(SignedRequestWire);

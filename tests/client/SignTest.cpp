// The eleven signed headers and the signature, for a fixed timestamp, for
// both programs: only the version differs.
#include "client/ClientState.h"
#include "client/Digest.h"
#include "client/SignedRequest.h"
#include "tests/support/ProgramCases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr char kKey[] = "R7&kQ2w!Zp9#Lm4^Tx8@Hc3*Vb6%Nd1$";
constexpr char kTimestamp[] = "1767225600";  // 2026-01-01 00:00:00 UTC

// What each program must send (not derived from the code under test): the
// signatures are MD5 of the signed text written out by hand, computed once
// with Python's hashlib on the build machine, e.g.
//   hashlib.md5(b"qx-auth-name=tavrinlink&qx-language=cn&qx-oem=tavrinlink"
//               b"&qx-platform=pc&qx-timestamp=1767225600&qx-uid=4242"
//               b"&qx-version=6" + key).hexdigest()
struct CProgramExpectation {
    const char* version;
    const char* defaultSign;      // default state at kTimestamp
    const char* userIdSign;       // user id 4242 logged in, at kTimestamp
    const char* fullLoginSign;    // every login field, at kTimestamp
    const char* nextSecondSign;   // default state one second after kTimestamp
};
constexpr CProgramExpectation kInstallerExpectation{
    "6", "296fc83d24786eeda6f86dd976a2be98", "7a9d287009d30baf667b7f90f49f0e46", "2eff69fd3f72cf05e13832b042f6e01a",
    "e7c1f09424c5bd7f0fcc5c300cdc8dbf"};
constexpr CProgramExpectation kUninstallerExpectation{
    "4", "c54c0fc5b4511f98e9b4b19a6f41d8dc", "dc78e41c53fb892465baa04adb4d988e", "13f4d446f8624f7896ab3a027ea2ecc5",
    "4817bd8df13842606348b08a1bf336da"};

std::map<std::string, std::string> ValuesOf(const std::vector<std::string>& lines) {
    std::map<std::string, std::string> values;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const size_t colon = lines[i].find(':');
        values[lines[i].substr(0, colon)] = lines[i].substr(colon + 1);
    }
    return values;
}

}  // namespace

class SignedHeaders : public CProgramTest {
protected:
    const CProgramExpectation& Expected() const { return *ByProgram(&kInstallerExpectation, &kUninstallerExpectation); }
};

TEST_P(SignedHeaders, DefaultStateGivesElevenLinesInWireOrder) {
    CClientState state;
    std::vector<std::string> lines = {"left over"};
    BuildSignedHeaders(state, kTimestamp, lines);
    const std::string version = Expected().version;
    const std::vector<std::string> expected = {
        "qx-auth-name:tavrinlink", "qx-platform:pc", "qx-version:" + version, "qx-union-id:", "qx-oem:tavrinlink",
        "qx-session-id:", "qx-uid:", "qx-username:", std::string("qx-timestamp:") + kTimestamp, "qx-language:cn",
        std::string("qx-sign:") + Expected().defaultSign,
    };
    EXPECT_EQ(lines, expected);
}

TEST_P(SignedHeaders, SignedTextOfDefaultState) {
    CClientState state;
    std::vector<std::string> lines;
    BuildSignedHeaders(state, kTimestamp, lines);
    EXPECT_EQ(SignedText(ValuesOf(lines)),
              std::string("qx-auth-name=tavrinlink&qx-language=cn&qx-oem=tavrinlink&qx-platform=pc&qx-timestamp=") +
                  kTimestamp + "&qx-version=" + Expected().version + kKey);
    EXPECT_EQ(ComputeSign(ValuesOf(lines)), Expected().defaultSign);
}

TEST_P(SignedHeaders, LoggedInUserIdSitsBetweenTimestampAndVersion) {
    CLoginInfo login;
    login.loggedIn = true;
    login.userId = "4242";
    CClientState state(login);
    std::vector<std::string> lines;
    BuildSignedHeaders(state, kTimestamp, lines);
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[6], "qx-uid:4242");
    EXPECT_EQ(SignedText(ValuesOf(lines)),
              std::string("qx-auth-name=tavrinlink&qx-language=cn&qx-oem=tavrinlink&qx-platform=pc&qx-timestamp=") +
                  kTimestamp + "&qx-uid=4242&qx-version=" + Expected().version + kKey);
}

// The same login fields, logged in or not: the union id does not depend on
// the login, the other fields are sent only for a logged-in user.
TEST_P(SignedHeaders, LoginFieldsAreSentOnlyWhenLoggedIn) {
    const struct {
        const char* name;
        bool loggedIn;
        const char* unionIdLine;
        const char* sessionIdLine;
        const char* userIdLine;
        const char* userNameLine;
    } cases[] = {
        {"logged in", true, "qx-union-id:U1", "qx-session-id:S-77", "qx-uid:4242", "qx-username:li"},
        {"not logged in", false, "qx-union-id:U1", "qx-session-id:", "qx-uid:", "qx-username:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CLoginInfo login;
        login.loggedIn = c.loggedIn;
        login.unionId = "U1";
        login.sessionId = "S-77";
        login.userId = "4242";
        login.userName = "li";
        CClientState state(login);
        std::vector<std::string> lines;
        BuildSignedHeaders(state, kTimestamp, lines);
        ASSERT_EQ(lines.size(), 11u);
        EXPECT_EQ(lines[3], c.unionIdLine);
        EXPECT_EQ(lines[5], c.sessionIdLine);
        EXPECT_EQ(lines[6], c.userIdLine);
        EXPECT_EQ(lines[7], c.userNameLine);
    }
}

// The signature line of each login state and moment; the rows differ only
// in data.
TEST_P(SignedHeaders, SignatureOfEachStateAndMoment) {
    CLoginInfo userId;
    userId.loggedIn = true;
    userId.userId = "4242";
    CLoginInfo fullLogin = userId;
    fullLogin.unionId = "U1";
    fullLogin.sessionId = "S-77";
    fullLogin.userName = "li";
    const struct {
        const char* name;
        CLoginInfo login;
        const char* timestamp;
        const char* sign;
    } cases[] = {
        {"default state", CLoginInfo(), kTimestamp, Expected().defaultSign},
        {"logged-in user id", userId, kTimestamp, Expected().userIdSign},
        {"every login field", fullLogin, kTimestamp, Expected().fullLoginSign},
        // A different timestamp gives a different signature.
        {"default state one second later", CLoginInfo(), "1767225601", Expected().nextSecondSign},
    };
    std::vector<std::string> signLines;
    for (const auto& c : cases) {
        CClientState state(c.login);
        std::vector<std::string> lines;
        BuildSignedHeaders(state, c.timestamp, lines);
        ASSERT_EQ(lines.size(), 11u) << c.name;
        EXPECT_EQ(lines[10], std::string("qx-sign:") + c.sign) << c.name;
        signLines.push_back(lines[10]);
    }
    EXPECT_NE(signLines.front(), signLines.back()) << "the timestamp is part of the signature";
}

// The signed client's own timestamp is the current time in seconds.
TEST_P(SignedHeaders, TheCurrentTimestampIsTheTimeNow) {
    CClientState state;
    std::vector<std::string> lines;
    const long long before = std::stoll(CurrentTimestamp());
    BuildSignedHeaders(state, CurrentTimestamp(), lines);
    const long long after = std::stoll(CurrentTimestamp());
    ASSERT_EQ(lines.size(), 11u);
    const long long stamped = std::stoll(lines[8].substr(std::string("qx-timestamp:").size()));
    EXPECT_GE(stamped, before);
    EXPECT_LE(stamped, after);
    // The moment is not known in advance: the expected signature is the MD5
    // (checked against RFC 1321's vectors in DigestTest) of the signed text
    // as written out here, not what the signing code assembles.
    const std::string signedText =
        "qx-auth-name=tavrinlink&qx-language=cn&qx-oem=tavrinlink&qx-platform=pc&qx-timestamp=" +
        std::to_string(stamped) + "&qx-version=" + Expected().version + kKey;
    EXPECT_EQ(lines[10], "qx-sign:" + Md5Hex(signedText));
}

INSTANTIATE_FOR_BOTH_PROGRAMS(SignedHeaders);

TEST(WriteToString, AppendsAndReportsEverythingConsumed) {
    std::string target = "ab";
    char chunk[] = "cdefgh";
    EXPECT_EQ(WriteToString(chunk, 2, 3, &target), 6u);
    EXPECT_EQ(target, "abcdefgh");
    EXPECT_EQ(WriteToString(chunk, 1, 0, &target), 0u);
    EXPECT_EQ(target, "abcdefgh");
}

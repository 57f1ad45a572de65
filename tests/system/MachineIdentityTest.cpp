// Machine identity: the NetBIOS steps against a scripted NetBIOS, the adapter
// list against made-up adapter lists, and both against what Wine provides.
#include "system/MachineIdentity.h"

#include "system/DiagnosticLog.h"
#include "tests/support/TestFiles.h"


#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

namespace {

// ---- a scripted NetBIOS ----------------------------------------------------

struct NetbiosCall {
    // What one NetBIOS call carried, copied when the call is made.
    UCHAR command;
    UCHAR lana;
    std::string callName;
    WORD length;
};

// Canned answers for the fake. The adapters listed in lanas are paired by index with resetCodes;
// the status query copies mac into its buffer.
struct NetbiosScript {
    UCHAR enumCode = NRC_GOODRET;
    std::vector<UCHAR> lanas;
    std::vector<UCHAR> resetCodes;  // one per listed adapter, in order
    UCHAR statusCode = NRC_GOODRET;
    UCHAR mac[6] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
    std::vector<NetbiosCall> calls;
};

// Global because the fake is reached through a plain function pointer.
NetbiosScript g_script;

// Records each call before answering it, so even a call that fails appears in the steps. The call
// name is kept as all NCBNAMSZ bytes, nulls included.
UCHAR APIENTRY FakeNetbios(PNCB control) {
    g_script.calls.push_back({control->ncb_command, control->ncb_lana_num,
                              std::string(reinterpret_cast<const char*>(control->ncb_callname), NCBNAMSZ),
                              control->ncb_length});
    switch (control->ncb_command) {
    case NCBENUM: {
        if (g_script.enumCode != NRC_GOODRET) return g_script.enumCode;
        auto* adapters = reinterpret_cast<LANA_ENUM*>(control->ncb_buffer);
        adapters->length = static_cast<UCHAR>(g_script.lanas.size());
        for (std::size_t i = 0; i < g_script.lanas.size(); ++i) adapters->lana[i] = g_script.lanas[i];
        return NRC_GOODRET;
    }
    case NCBRESET: {
        for (std::size_t i = 0; i < g_script.lanas.size(); ++i) {
            // A reset answers with the code paired to its adapter; an adapter not in the list gets
            // NRC_BRIDGE.
            if (g_script.lanas[i] == control->ncb_lana_num) return g_script.resetCodes[i];
        }
        return NRC_BRIDGE;
    }
    case NCBASTAT: {
        if (g_script.statusCode != NRC_GOODRET) return g_script.statusCode;
        auto* status = reinterpret_cast<ADAPTER_STATUS*>(control->ncb_buffer);
        // Fills in only the six address bytes of the status record.
        std::memcpy(status->adapter_address, g_script.mac, 6);
        return NRC_GOODRET;
    }
    default:
        // Any other command gets NRC_ILLCMD, so an unexpected call shows up both in the steps and
        // in the result.
        return NRC_ILLCMD;
    }
}

class GetMacTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_script = NetbiosScript();
        // Puts a marker into the outputs so that the failure tests can tell they were left
        // untouched. The 17 bytes are 16 characters and the terminator.
        std::memcpy(m_macText, "previous content", 17);
    }
    std::vector<std::pair<UCHAR, UCHAR>> CommandsAndLanas() const {
        std::vector<std::pair<UCHAR, UCHAR>> steps;
        for (const NetbiosCall& call : g_script.calls) steps.emplace_back(call.command, call.lana);
        return steps;
    }
    void ExpectOutputsUntouched() const {
        EXPECT_STREQ(m_macText, "previous content");
        EXPECT_EQ(m_strWindowMac, L"previous");
    }

    // Eight spare bytes past kMacTextBufferBytes let a test plant a byte beyond the end and see
    // that it is not overwritten.
    char m_macText[kMacTextBufferBytes + 8] = {};
    std::wstring m_strWindowMac = L"previous";
};

using Steps = std::vector<std::pair<UCHAR, UCHAR>>;

}  // namespace

// Traced result: the address is printed as uppercase hex pairs joined by dashes, so 0xab becomes
// "AB". Only adapter 3 is reset because its reset succeeds, and the status query goes to it.
TEST_F(GetMacTextTest, FormatsTheFirstAdapterAddress) {
    g_script.lanas = {3, 5};
    g_script.resetCodes = {NRC_GOODRET, NRC_GOODRET};
    const UCHAR mac[6] = {0xab, 0x0c, 0xff, 0x00, 0x9e, 0x01};
    std::memcpy(g_script.mac, mac, 6);
    m_macText[kMacTextBufferBytes] = 'z';
    ASSERT_EQ(GetMacTextWith(&FakeNetbios, m_macText, m_strWindowMac), 0);
    EXPECT_STREQ(m_macText, "AB-0C-FF-00-9E-01");
    EXPECT_EQ(m_macText[kMacTextBufferBytes], 'z');  // nothing beyond the 18 bytes
    EXPECT_EQ(m_strWindowMac, L"AB-0C-FF-00-9E-01");
    EXPECT_EQ(CommandsAndLanas(), (Steps{{NCBENUM, 0}, {NCBRESET, 3}, {NCBASTAT, 3}}));
    EXPECT_EQ(g_script.calls[0].length, sizeof(LANA_ENUM));
    // The status call name is "*" followed by fifteen nulls, 16 bytes in all.
    EXPECT_EQ(g_script.calls[2].callName, std::string("*\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16));
    EXPECT_EQ(g_script.calls[2].length, 600);
}

// Resets go on until one succeeds, here at adapter 5, yet the status query still goes to adapter
// 3, the first one listed.
TEST_F(GetMacTextTest, StatusGoesToTheFirstAdapterWhenOnlyTheSecondResets) {
    g_script.lanas = {3, 5};
    g_script.resetCodes = {NRC_BRIDGE, NRC_GOODRET};
    ASSERT_EQ(GetMacTextWith(&FakeNetbios, m_macText, m_strWindowMac), 0);
    EXPECT_STREQ(m_macText, "00-1A-2B-3C-4D-5E");
    EXPECT_EQ(CommandsAndLanas(), (Steps{{NCBENUM, 0}, {NCBRESET, 3}, {NCBRESET, 5}, {NCBASTAT, 3}}));
}

// When every reset fails, the code of the last one is returned, no status query is made and the
// outputs are untouched.
TEST_F(GetMacTextTest, EveryResetFailingGivesTheLastCode) {
    g_script.lanas = {3, 5};
    g_script.resetCodes = {NRC_BRIDGE, NRC_NORESOURCES};
    EXPECT_EQ(GetMacTextWith(&FakeNetbios, m_macText, m_strWindowMac), NRC_NORESOURCES);
    EXPECT_EQ(CommandsAndLanas(), (Steps{{NCBENUM, 0}, {NCBRESET, 3}, {NCBRESET, 5}}));
    ExpectOutputsUntouched();
}

TEST_F(GetMacTextTest, EnumerationFailureGivesItsCode) {
    g_script.enumCode = NRC_SYSTEM;
    EXPECT_EQ(GetMacTextWith(&FakeNetbios, m_macText, m_strWindowMac), NRC_SYSTEM);
    // Nothing is tried after the enumeration fails.
    EXPECT_EQ(g_script.calls.size(), 1u);
    ExpectOutputsUntouched();
}

TEST_F(GetMacTextTest, StatusFailureGivesItsCode) {
    g_script.lanas = {0};
    g_script.resetCodes = {NRC_GOODRET};
    g_script.statusCode = NRC_CMDTMO;
    EXPECT_EQ(GetMacTextWith(&FakeNetbios, m_macText, m_strWindowMac), NRC_CMDTMO);
    ExpectOutputsUntouched();
}

// With no adapter listed there is no reset, and the status query goes to adapter number 0.
TEST_F(GetMacTextTest, NoListedAdapterGoesStraightToTheStatusQuery) {
    ASSERT_EQ(GetMacTextWith(&FakeNetbios, m_macText, m_strWindowMac), 0);
    EXPECT_EQ(CommandsAndLanas(), (Steps{{NCBENUM, 0}, {NCBASTAT, 0}}));
    EXPECT_STREQ(m_macText, "00-1A-2B-3C-4D-5E");
}

TEST(GetMacText, GivesTheMachineAddressUnderThisSystem) {
    char macText[kMacTextBufferBytes] = {};
    std::wstring windowMac;
    const int code = GetMacText(macText, windowMac);
    ASSERT_EQ(code, 0) << "NetBIOS code " << code;
    EXPECT_TRUE(std::regex_match(macText, std::regex("[0-9A-F]{2}(-[0-9A-F]{2}){5}"))) << macText;
    // The wide copy holds exactly the first kMacTextLength characters of the text.
    EXPECT_EQ(windowMac, std::wstring(macText, macText + kMacTextLength));
}

// ---- adapter list ----------------------------------------------------------

namespace {

// The descriptions the fake reports, in order; g_adapterQueries counts the calls made to it.
std::vector<std::string> g_fakeAdapters;
int g_adapterQueries = 0;

// Behaves like the real size exchange. An empty list gives ERROR_NO_DATA. A buffer too small for
// one record per description gets the needed size and ERROR_BUFFER_OVERFLOW. Otherwise the records
// are filled and linked in order, each description cut to its field size minus one.
ULONG WINAPI FakeAdaptersInfo(PIP_ADAPTER_INFO buffer, PULONG size) {
    ++g_adapterQueries;
    if (g_fakeAdapters.empty()) return ERROR_NO_DATA;
    const ULONG needed = static_cast<ULONG>(g_fakeAdapters.size() * sizeof(IP_ADAPTER_INFO));
    if (*size < needed) {
        *size = needed;
        return ERROR_BUFFER_OVERFLOW;
    }
    std::memset(buffer, 0, needed);
    for (std::size_t i = 0; i < g_fakeAdapters.size(); ++i) {
        std::strncpy(buffer[i].Description, g_fakeAdapters[i].c_str(), sizeof(buffer[i].Description) - 1);
        buffer[i].Index = static_cast<DWORD>(i);
        buffer[i].Next = i + 1 < g_fakeAdapters.size() ? &buffer[i + 1] : nullptr;
    }
    return NO_ERROR;
}

const char kTap[] = "TAP-Windows Adapter V9";

}  // namespace

TEST(ListAdapters, ListsDescriptionsInSystemOrderBeyondTheFirstBuffer) {
    // Three records do not fit the first 648-byte guess: the size is asked for.
    g_fakeAdapters = {"Intel(R) Ethernet Connection I219-V", "Realtek PCIe GbE Family Controller", kTap};
    g_adapterQueries = 0;
    std::vector<std::string> adapters;
    ASSERT_TRUE(ListAdaptersWith(&FakeAdaptersInfo, adapters));
    EXPECT_EQ(adapters, g_fakeAdapters);
    // Two queries: the first reports the size, the second fills the buffer.
    EXPECT_EQ(g_adapterQueries, 2);
}

TEST(ListAdapters, OneAdapterFitsTheFirstBuffer) {
    g_fakeAdapters = {"Intel(R) Ethernet Connection I219-V"};
    std::vector<std::string> adapters;
    ASSERT_TRUE(ListAdaptersWith(&FakeAdaptersInfo, adapters));
    EXPECT_EQ(adapters, g_fakeAdapters);
}

// Counts the failure lines in the program's log.
size_t AdapterFailuresLogged() {
    // Every occurrence of the failure line, with its leading space and CRLF, is counted; the
    // search resumes one byte past each match.
    const std::string log = testsupport::ReadFileBytes(DiagnosticLogPath());
    const std::string line = u8" GetAdaptersInfo函数调用失败.\r\n";
    size_t count = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
    return count;
}

TEST(ListAdapters, NoAdaptersFailsAndLeavesTheListAlone) {
    g_fakeAdapters.clear();
    // Filled in advance so the test can see that a failure leaves the list as it was rather than
    // clearing it.
    std::vector<std::string> adapters = {"kept"};
    const size_t loggedBefore = AdapterFailuresLogged();
    EXPECT_FALSE(ListAdaptersWith(&FakeAdaptersInfo, adapters));
    EXPECT_EQ(adapters, std::vector<std::string>{"kept"});
    // What it writes to standard output reaches the log as well.
    EXPECT_EQ(AdapterFailuresLogged(), loggedBefore + 1);
    // An empty description list never has the tap adapter.
    EXPECT_FALSE(HasTapAdapter(std::vector<std::string>()));
}

TEST(ListAdapters, RealQueryAgreesWithItsResult) {
    std::vector<std::string> adapters;
    const bool listed = ListAdapters(adapters);
    // Success means at least one adapter; failure leaves the list empty.
    EXPECT_EQ(listed, !adapters.empty());
}

struct TapCase {
    std::vector<std::string> descriptions;
    bool hasTap;
};

class HasTapAdapterTest : public ::testing::TestWithParam<TapCase> {};

// The cases show a case-sensitive match of kTap at the start of any one description. A suffix such
// as " #2" still matches; text before the name, lower case, another version, or a shorter name
// does not.
TEST_P(HasTapAdapterTest, LooksForADescriptionStartingWithTheTapName) {
    EXPECT_EQ(HasTapAdapter(GetParam().descriptions), GetParam().hasTap);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HasTapAdapterTest,
    ::testing::Values(TapCase{{}, false}, TapCase{{kTap}, true},
                      TapCase{{"Intel(R) Ethernet Connection I219-V", kTap}, true},
                      TapCase{{"Realtek PCIe GbE Family Controller", "Intel(R) Wi-Fi 6 AX201 160MHz", kTap}, true},
                      TapCase{{"TAP-Windows Adapter V9 #2"}, true},
                      TapCase{{"Intel(R) Ethernet Connection I219-V"}, false},
                      TapCase{{"My TAP-Windows Adapter V9"}, false},
                      TapCase{{"tap-windows adapter v9"}, false},
                      TapCase{{"TAP-Windows Adapter V8"}, false},
                      TapCase{{"TAP-Windows Adapter V"}, false}));

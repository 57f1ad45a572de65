// Route repair: the IPv4 test, the gateway choice on printed route tables in
// the route tool's own column layout, and the whole repair against a stand-in
// route.exe placed in this prefix's system folder (where the repair starts it
// from, whatever lies in the current folder).
#include "system/RouteRepair.h"

#include "tests/support/SystemToolStandIn.h"
#include "tests/system/SystemTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using systest::CScopedEnvironment;
using systest::CScratchFolder;

// ---- IsIPv4Text ------------------------------------------------------------

struct IPv4Case {
    const char* text;
    bool isIPv4;
};

class IsIPv4TextTest : public ::testing::TestWithParam<IPv4Case> {};

TEST_P(IsIPv4TextTest, MatchesTheWholeText) {
    EXPECT_EQ(IsIPv4Text(GetParam().text), GetParam().isIPv4) << '"' << GetParam().text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IsIPv4TextTest,
    ::testing::Values(IPv4Case{"10.0.0.1", true}, IPv4Case{"0.0.0.0", true}, IPv4Case{"255.255.255.255", true},
                      IPv4Case{"203.0.113.7", true}, IPv4Case{"199.249.230.100", true},
                      IPv4Case{"256.1.1.1", false}, IPv4Case{"1.2.3", false}, IPv4Case{"1.2.3.4 ", false},
                      IPv4Case{" 1.2.3.4", false}, IPv4Case{"1.2.3.4\n", false}, IPv4Case{"1.2.3.4\r\n", false},
                      IPv4Case{"1.2.3.4.5", false}, IPv4Case{"01.2.3.4", false}, IPv4Case{"1.2.3.04", false},
                      IPv4Case{"1.2.3.", false}, IPv4Case{"", false}, IPv4Case{"a.b.c.d", false},
                      IPv4Case{"1,2,3,4", false}, IPv4Case{"1.2.3.4|5.6.7.8", false},
                      IPv4Case{"https://1.2.3.4/", false}, IPv4Case{"1.2.3.4 & calc", false}));

// ---- ChooseRouteGateway on printed tables ----------------------------------

namespace {

std::string Lines(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines) text += std::string(line) + "\r\n";
    return text;
}

const char kHeader[] = "===========================================================================";

// The head of "route print 0.0.0.0": the interface list with MAC columns.
std::string InterfaceList() {
    return Lines({kHeader, "Interface List", " 12...00 15 5d 2a 0b 10 ......Intel(R) Ethernet Connection I219-V",
                  " 19...00 ff 8e 0a 00 01 ......TAP-Windows Adapter V9",
                  "  1...........................Software Loopback Interface 1", kHeader, ""});
}

std::string ActiveRoutes(std::initializer_list<const char*> routes) {
    std::string text = Lines({"IPv4 Route Table", kHeader, "Active Routes:",
                              "Network Destination        Netmask          Gateway       Interface  Metric"});
    for (const char* route : routes) text += std::string(route) + "\r\n";
    return text + Lines({kHeader});
}

std::string NoPersistentRoutes() { return Lines({"Persistent Routes:", "  None", ""}); }

std::string Ipv6Tail() {
    return Lines({"IPv6 Route Table", kHeader, "Active Routes:", "  None", "Persistent Routes:", "  None"});
}

}  // namespace

TEST(ChooseRouteGateway, OneDefaultRoute) {
    const std::string output =
        InterfaceList() +
        ActiveRoutes({"          0.0.0.0          0.0.0.0      192.168.1.1    192.168.1.100     25"}) +
        NoPersistentRoutes() + Ipv6Tail();
    EXPECT_EQ(ChooseRouteGateway(output), "192.168.1.1");
}

TEST(ChooseRouteGateway, OnLinkGatewayTakesTheInterface) {
    const std::string output =
        InterfaceList() + ActiveRoutes({"          0.0.0.0          0.0.0.0         On-link        10.8.0.6     35"}) +
        NoPersistentRoutes() + Ipv6Tail();
    EXPECT_EQ(ChooseRouteGateway(output), "10.8.0.6");
}

TEST(ChooseRouteGateway, LaterQualifyingRouteWinsOverALowerMetric) {
    const std::string output =
        InterfaceList() +
        ActiveRoutes({"          0.0.0.0          0.0.0.0      192.168.1.1    192.168.1.100     25",
                      "          0.0.0.0          0.0.0.0         10.8.0.5        10.8.0.6     35"}) +
        NoPersistentRoutes() + Ipv6Tail();
    EXPECT_EQ(ChooseRouteGateway(output), "10.8.0.5");
}

TEST(ChooseRouteGateway, VpnHalfRoutesAndUnusedRoutes) {
    // A VPN's 0.0.0.0/1 route and a route parked at a metric of many digits.
    const std::string output =
        InterfaceList() +
        ActiveRoutes({"          0.0.0.0          0.0.0.0      192.168.1.1    192.168.1.100     25",
                      "          0.0.0.0        128.0.0.0         10.8.0.5        10.8.0.6    291",
                      "          0.0.0.0          0.0.0.0      172.16.0.1      172.16.0.10  99999999"}) +
        NoPersistentRoutes() + Ipv6Tail();
    EXPECT_EQ(ChooseRouteGateway(output), "10.8.0.5");
}

TEST(ChooseRouteGateway, MetricsAreComparedAsText) {
    struct Case {
        const char* metric;
        bool used;
    } cases[] = {{"9999999", false}, {"99999999", false}, {"9999998", true},   {"10000000", true},
                 {"4294967295", true}, {"25", true},      {"99999990", false}, {"0", true}};
    for (const Case& c : cases) {
        const std::string route = "          0.0.0.0          0.0.0.0      172.16.0.1      172.16.0.10  " +
                                  std::string(c.metric);
        const std::string output =
            InterfaceList() +
            ActiveRoutes({"          0.0.0.0          0.0.0.0      192.168.1.1    192.168.1.100     25",
                          route.c_str()}) +
            NoPersistentRoutes() + Ipv6Tail();
        EXPECT_EQ(ChooseRouteGateway(output), c.used ? "172.16.0.1" : "192.168.1.1") << c.metric;
    }
}

TEST(ChooseRouteGateway, PersistentRouteOfFourColumnsShiftsTheGroups) {
    // The persistent line adds four tokens (address, netmask, gateway,
    // metric): the next active route, read five at a time, is out of step.
    const std::string output =
        InterfaceList() +
        ActiveRoutes({"          0.0.0.0          0.0.0.0      192.168.1.1    192.168.1.100     25"}) +
        Lines({"Persistent Routes:", "  Network Address          Netmask  Gateway Address  Metric",
               "          0.0.0.0          0.0.0.0      192.168.1.1  Default", ""}) +
        Ipv6Tail();
    // Tokens: [0.0.0.0 0.0.0.0 192.168.1.1 192.168.1.100 25] [0.0.0.0 0.0.0.0
    // 192.168.1.1 Default\r]: the second group has no metric token.
    EXPECT_EQ(ChooseRouteGateway(output), "192.168.1.1");

    const std::string shifted =
        InterfaceList() +
        ActiveRoutes({"          0.0.0.0          0.0.0.0      192.168.1.1    192.168.1.100     25"}) +
        Lines({"Persistent Routes:", "  Network Address          Netmask  Gateway Address  Metric",
               "          0.0.0.0          0.0.0.0      192.168.7.1  Default",
               "          0.0.0.0          0.0.0.0         10.0.0.1        1",
               "          0.0.0.0        128.0.0.0         10.0.0.2        1", ""}) +
        Ipv6Tail();
    // Tokens 5-9: 0.0.0.0 0.0.0.0 192.168.7.1 Default\r 0.0.0.0 (metric
    // "0.0.0.0" passes); tokens 10-14: 0.0.0.0 10.0.0.1 1\r 0.0.0.0 128.0.0.0
    // (passes, and its gateway column holds the metric of the line before);
    // tokens 15-16 make no group.
    EXPECT_EQ(ChooseRouteGateway(shifted), "1\r");
}

TEST(ChooseRouteGateway, AnyLineMentioningTheAddressQualifies) {
    // "10.0.0.0" contains "0.0.0.0": such a line joins the token sequence.
    const std::string output =
        Lines({"          0.0.0.0          0.0.0.0      192.168.1.1    192.168.1.100     25",
               "         10.0.0.0        255.0.0.0         On-link        10.8.0.6    291"});
    EXPECT_EQ(ChooseRouteGateway(output), "10.8.0.6");
}

TEST(ChooseRouteGateway, NothingUsableGivesEmptyText) {
    EXPECT_EQ(ChooseRouteGateway(""), "");
    EXPECT_EQ(ChooseRouteGateway(InterfaceList() + ActiveRoutes({}) + NoPersistentRoutes() + Ipv6Tail()), "");
    // Four tokens are too few.
    EXPECT_EQ(ChooseRouteGateway("0.0.0.0 0.0.0.0 192.168.1.1 25\r\n"), "");
    // Only unused routes.
    EXPECT_EQ(ChooseRouteGateway(ActiveRoutes(
                  {"          0.0.0.0          0.0.0.0      192.168.1.1    192.168.1.100  9999999"})),
              "");
}

TEST(ChooseRouteGateway, LinesEndingInLineFeedOnly) {
    EXPECT_EQ(ChooseRouteGateway("IPv4\n          0.0.0.0          0.0.0.0      192.168.1.1    192.168.1.100     25\n"),
              "192.168.1.1");
}

// ---- AddHostRoute with the stand-in route tool ------------------------------

class AddHostRouteTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_routeTool.Installed()) << "cannot replace " << systest::Narrow(m_routeTool.Path());
    }

    CSystemToolStandIn m_routeTool{L"route.exe", systest::HelperPath(L"RouteStandIn.exe")};
    CScratchFolder m_folder{L"tavrin route"};
    std::wstring m_strFixture = m_folder / L"route print.txt";
    std::wstring m_strRecord = m_folder / L"route calls.txt";
    CScopedEnvironment m_fixtureFile{L"TAVRIN_ROUTE_FIXTURE", m_strFixture};
    CScopedEnvironment m_recordFile{L"TAVRIN_ROUTE_RECORD", m_strRecord};
};

TEST_F(AddHostRouteTest, AddsTheHostRouteThroughTheDefaultGateway) {
    ASSERT_TRUE(systest::WriteBytes(
        m_strFixture, InterfaceList() +
                          ActiveRoutes({"          0.0.0.0          0.0.0.0      192.168.1.1    192.168.1.100     25"}) +
                          NoPersistentRoutes() + Ipv6Tail()));
    EXPECT_EQ(AddHostRoute("203.0.113.7"), 0);
    EXPECT_EQ(systest::WaitForLines(m_strRecord, 2), "route print 0.0.0.0\nroute add 203.0.113.7 192.168.1.1\n");
}

TEST_F(AddHostRouteTest, OnLinkRouteUsesTheInterface) {
    ASSERT_TRUE(systest::WriteBytes(
        m_strFixture,
        InterfaceList() + ActiveRoutes({"          0.0.0.0          0.0.0.0         On-link        10.8.0.6     35"})));
    EXPECT_EQ(AddHostRoute("198.51.100.20"), 0);
    EXPECT_EQ(systest::WaitForLines(m_strRecord, 2), "route print 0.0.0.0\nroute add 198.51.100.20 10.8.0.6\n");
}

TEST_F(AddHostRouteTest, WithoutAGatewayTheCommandEndsInABlank) {
    ASSERT_TRUE(systest::WriteBytes(m_strFixture, ""));
    EXPECT_EQ(AddHostRoute("203.0.113.7"), 0);
    EXPECT_EQ(systest::WaitForLines(m_strRecord, 2), "route print 0.0.0.0\nroute add 203.0.113.7 \n");
}

// The elevated programs run from a downloads folder: a route.exe there, in
// the current folder, must never be what runs.
TEST_F(AddHostRouteTest, ARouteToolInTheCurrentFolderIsNeverStarted) {
    CScratchFolder planted(L"tavrin planted");
    const std::wstring plantedRecord = planted / L"planted calls.txt";
    ASSERT_TRUE(::CopyFileW(systest::HelperPath(L"RecordCommandLine.exe").c_str(), (planted / L"route.exe").c_str(),
                            FALSE));
    CScopedEnvironment plantedRecordFile(L"TAVRIN_RECORD_FILE", plantedRecord);
    wchar_t previous[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(::SetCurrentDirectoryW(planted.Path().c_str()));
    ASSERT_TRUE(systest::WriteBytes(m_strFixture, ActiveRoutes({"          0.0.0.0          0.0.0.0      192.168.1.1 "
                                                                "   192.168.1.100     25"})));
    EXPECT_EQ(AddHostRoute("203.0.113.7"), 0);
    // Both starts are over once System32's tool has recorded the second.
    EXPECT_EQ(systest::WaitForLines(m_strRecord, 2), "route print 0.0.0.0\nroute add 203.0.113.7 192.168.1.1\n");
    ::SetCurrentDirectoryW(previous);
    EXPECT_FALSE(systest::Exists(plantedRecord)) << systest::ReadBytes(plantedRecord);
}

TEST_F(AddHostRouteTest, TextThatIsNoAddressRunsNothing) {
    EXPECT_EQ(AddHostRoute("203.0.113.7 & calc"), 0);
    EXPECT_EQ(AddHostRoute("203.0.113.7 "), 0);
    // The route print would have run (and been recorded) before returning.
    EXPECT_FALSE(systest::Exists(m_strRecord));
}

TEST(AddHostRoute, WithoutARouteToolNothingHappens) {
    wchar_t system[MAX_PATH] = {};
    ::GetSystemDirectoryW(system, MAX_PATH);
    if (systest::Exists(std::wstring(system) + L"\\route.exe")) GTEST_SKIP() << "this system has a route tool";
    EXPECT_EQ(AddHostRoute("203.0.113.7"), 0);
}

// Route repair: the IPv4 test, the gateway choice on printed route tables in
// the route tool's own column layout, and the whole repair against a stand-in
// route.exe placed in this prefix's system folder (where the repair starts it
// from, whatever lies in the current folder).
#include "system/RouteRepair.h"

#include "tests/support/SystemToolStandIn.h"
#include "tests/support/HostLinks.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestProcess.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testsupport::CScopedEnvironment;
using testsupport::CScratchFolder;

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

// One printed table and the gateway it gives; the rows differ only in data.
struct CGatewayCase {
    std::string name;
    std::string output;
    std::string gateway;
};

const char kDefaultRoute[] = "          0.0.0.0          0.0.0.0      192.168.1.1    192.168.1.100     25";

// Every printed table of the checks, with the whole print (interfaces,
// active, persistent and IPv6 routes) where the layout matters.
std::vector<CGatewayCase> GatewayCases() {
    std::vector<CGatewayCase> cases = {
        {"OneDefaultRoute", InterfaceList() + ActiveRoutes({kDefaultRoute}) + NoPersistentRoutes() + Ipv6Tail(),
         "192.168.1.1"},
        {"OnLinkGatewayTakesTheInterface",
         InterfaceList() + ActiveRoutes({"          0.0.0.0          0.0.0.0         On-link        10.8.0.6     35"}) +
             NoPersistentRoutes() + Ipv6Tail(),
         "10.8.0.6"},
        {"LaterQualifyingRouteWinsOverALowerMetric",
         InterfaceList() +
             ActiveRoutes({kDefaultRoute, "          0.0.0.0          0.0.0.0         10.8.0.5        10.8.0.6     35"}) +
             NoPersistentRoutes() + Ipv6Tail(),
         "10.8.0.5"},
        // A VPN's 0.0.0.0/1 route and a route parked at a metric of many digits.
        {"VpnHalfRoutesAndUnusedRoutes",
         InterfaceList() +
             ActiveRoutes({kDefaultRoute, "          0.0.0.0        128.0.0.0         10.8.0.5        10.8.0.6    291",
                           "          0.0.0.0          0.0.0.0      172.16.0.1      172.16.0.10  99999999"}) +
             NoPersistentRoutes() + Ipv6Tail(),
         "10.8.0.5"},
        // The persistent line adds four tokens (address, netmask, gateway,
        // metric): the next active route, read five at a time, is out of step.
        // Tokens: [0.0.0.0 0.0.0.0 192.168.1.1 192.168.1.100 25] [0.0.0.0
        // 0.0.0.0 192.168.1.1 Default\r]: the second group has no metric token.
        {"PersistentRouteOfFourColumnsShiftsTheGroups",
         InterfaceList() + ActiveRoutes({kDefaultRoute}) +
             Lines({"Persistent Routes:", "  Network Address          Netmask  Gateway Address  Metric",
                    "          0.0.0.0          0.0.0.0      192.168.1.1  Default", ""}) +
             Ipv6Tail(),
         "192.168.1.1"},
        // Tokens 5-9: 0.0.0.0 0.0.0.0 192.168.7.1 Default\r 0.0.0.0 (metric
        // "0.0.0.0" passes); tokens 10-14: 0.0.0.0 10.0.0.1 1\r 0.0.0.0 128.0.0.0
        // (passes, and its gateway column holds the metric of the line before);
        // tokens 15-16 make no group.
        {"PersistentRoutesPutAMetricIntoTheGatewayColumn",
         InterfaceList() + ActiveRoutes({kDefaultRoute}) +
             Lines({"Persistent Routes:", "  Network Address          Netmask  Gateway Address  Metric",
                    "          0.0.0.0          0.0.0.0      192.168.7.1  Default",
                    "          0.0.0.0          0.0.0.0         10.0.0.1        1",
                    "          0.0.0.0        128.0.0.0         10.0.0.2        1", ""}) +
             Ipv6Tail(),
         "1\r"},
        // "10.0.0.0" contains "0.0.0.0": such a line joins the token sequence.
        {"AnyLineMentioningTheAddressQualifies",
         Lines({kDefaultRoute, "         10.0.0.0        255.0.0.0         On-link        10.8.0.6    291"}), "10.8.0.6"},
        {"NothingGivesEmptyText", "", ""},
        {"NoActiveRouteGivesEmptyText", InterfaceList() + ActiveRoutes({}) + NoPersistentRoutes() + Ipv6Tail(), ""},
        {"FourTokensAreTooFew", "0.0.0.0 0.0.0.0 192.168.1.1 25\r\n", ""},
        {"OnlyUnusedRoutesGiveEmptyText",
         ActiveRoutes({"          0.0.0.0          0.0.0.0      192.168.1.1    192.168.1.100  9999999"}), ""},
        {"LinesEndingInLineFeedOnly",
         "IPv4\n          0.0.0.0          0.0.0.0      192.168.1.1    192.168.1.100     25\n", "192.168.1.1"},
    };
    // Metrics are compared as text: a second default route with each metric
    // is used (its gateway wins, being later) or parked (the first one stays).
    const struct {
        const char* name;
        const char* metric;
        bool used;
    } metrics[] = {{"Metric9999999IsParked", "9999999", false},     {"Metric99999999IsParked", "99999999", false},
                   {"Metric9999998IsUsed", "9999998", true},        {"Metric10000000IsUsed", "10000000", true},
                   {"Metric4294967295IsUsed", "4294967295", true},  {"Metric25IsUsed", "25", true},
                   {"Metric99999990IsParked", "99999990", false},   {"Metric0IsUsed", "0", true}};
    for (const auto& metric : metrics) {
        const std::string route =
            "          0.0.0.0          0.0.0.0      172.16.0.1      172.16.0.10  " + std::string(metric.metric);
        cases.push_back({metric.name,
                         InterfaceList() + ActiveRoutes({kDefaultRoute, route.c_str()}) + NoPersistentRoutes() +
                             Ipv6Tail(),
                         metric.used ? "172.16.0.1" : "192.168.1.1"});
    }
    return cases;
}

}  // namespace

class ChooseRouteGatewayTest : public ::testing::TestWithParam<CGatewayCase> {};

TEST_P(ChooseRouteGatewayTest, GivesTheGatewayOfThePrintedTable) {
    EXPECT_EQ(ChooseRouteGateway(GetParam().output), GetParam().gateway);
}

INSTANTIATE_TEST_SUITE_P(PrintedTables, ChooseRouteGatewayTest, ::testing::ValuesIn(GatewayCases()),
                         [](const ::testing::TestParamInfo<CGatewayCase>& info) { return info.param.name; });

// ---- AddHostRoute with the stand-in route tool ------------------------------

class AddHostRouteTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_routeTool.Installed()) << "cannot replace " << testsupport::Narrow(m_routeTool.Path());
    }

    CSystemToolStandIn m_routeTool{L"route.exe", testsupport::HelperPath(L"RouteStandIn.exe")};
    CScratchFolder m_folder{L"tavrin route"};
    std::wstring m_strFixture = m_folder / L"route print.txt";
    std::wstring m_strRecord = m_folder / L"route calls.txt";
    CScopedEnvironment m_fixtureFile{L"TAVRIN_ROUTE_FIXTURE", m_strFixture};
    CScopedEnvironment m_recordFile{L"TAVRIN_ROUTE_RECORD", m_strRecord};
};

// A printed table, the destination, and the two starts of route.exe that
// follow: the print, then the add through the chosen gateway.
struct CHostRouteCase {
    const char* name;
    std::string print;
    const char* destination;
    const char* calls;
};

class AddHostRouteTableTest : public AddHostRouteTest, public ::testing::WithParamInterface<CHostRouteCase> {};

TEST_P(AddHostRouteTableTest, PrintsTheTableThenAddsTheRoute) {
    ASSERT_TRUE(testsupport::WriteFileBytes(m_strFixture, GetParam().print));
    EXPECT_EQ(AddHostRoute(GetParam().destination), 0);
    EXPECT_EQ(testsupport::WaitForLines(m_strRecord, 2), GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, AddHostRouteTableTest,
    ::testing::Values(
        CHostRouteCase{"ThroughTheDefaultGateway",
                       InterfaceList() + ActiveRoutes({kDefaultRoute}) + NoPersistentRoutes() + Ipv6Tail(),
                       "203.0.113.7", "route print 0.0.0.0\nroute add 203.0.113.7 192.168.1.1\n"},
        CHostRouteCase{"OnLinkRouteUsesTheInterface",
                       InterfaceList() +
                           ActiveRoutes({"          0.0.0.0          0.0.0.0         On-link        10.8.0.6     35"}),
                       "198.51.100.20", "route print 0.0.0.0\nroute add 198.51.100.20 10.8.0.6\n"},
        CHostRouteCase{"WithoutAGatewayTheCommandEndsInABlank", "", "203.0.113.7",
                       "route print 0.0.0.0\nroute add 203.0.113.7 \n"}),
    [](const ::testing::TestParamInfo<CHostRouteCase>& info) { return std::string(info.param.name); });

// The elevated programs run from a downloads folder: a route.exe there, in
// the current folder, must never be what runs.
TEST_F(AddHostRouteTest, ARouteToolInTheCurrentFolderIsNeverStarted) {
    CScratchFolder planted(L"tavrin planted");
    const std::wstring plantedRecord = planted / L"planted calls.txt";
    ASSERT_TRUE(::CopyFileW(testsupport::HelperPath(L"RecordCommandLine.exe").c_str(), (planted / L"route.exe").c_str(),
                            FALSE));
    CScopedEnvironment plantedRecordFile(L"TAVRIN_RECORD_FILE", plantedRecord);
    wchar_t previous[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(::SetCurrentDirectoryW(planted.Path().c_str()));
    ASSERT_TRUE(testsupport::WriteFileBytes(m_strFixture, ActiveRoutes({kDefaultRoute})));
    EXPECT_EQ(AddHostRoute("203.0.113.7"), 0);
    // Both starts are over once System32's tool has recorded the second.
    EXPECT_EQ(testsupport::WaitForLines(m_strRecord, 2), "route print 0.0.0.0\nroute add 203.0.113.7 192.168.1.1\n");
    ::SetCurrentDirectoryW(previous);
    EXPECT_FALSE(testsupport::Exists(plantedRecord)) << testsupport::ReadFileBytes(plantedRecord);
}

TEST_F(AddHostRouteTest, TextThatIsNoAddressRunsNothing) {
    EXPECT_EQ(AddHostRoute("203.0.113.7 & calc"), 0);
    EXPECT_EQ(AddHostRoute("203.0.113.7 "), 0);
    // The route print would have run (and been recorded) before returning.
    EXPECT_FALSE(testsupport::Exists(m_strRecord));
}

TEST(AddHostRoute, WithoutARouteToolNothingHappens) {
    wchar_t system[MAX_PATH] = {};
    ::GetSystemDirectoryW(system, MAX_PATH);
    if (testsupport::Exists(std::wstring(system) + L"\\route.exe")) GTEST_SKIP() << "this system has a route tool";
    EXPECT_EQ(AddHostRoute("203.0.113.7"), 0);
}

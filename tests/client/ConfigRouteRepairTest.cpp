// A configuration that is a single IPv4 address repairs the host route once.
// "route" is played by the system tests' RouteStandIn (Wine has no route
// tool), put into this prefix's System32: the programs start it from there
// and nowhere else.
#include "client/ServiceList.h"
#include "system/UniqueHandle.h"
#include "tests/client/ServiceTestFixture.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SystemToolStandIn.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestProcess.h"

#include <string>
#include <vector>

namespace {

using testsupport::CScopedEnvironment;

constexpr char kPrimary[] = "conf1.tavrinip.example";
// route.exe's runs end within this; far longer than a run takes.
constexpr DWORD kRouteToolEndMs = 20000;

size_t CountStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
    size_t count = 0;
    for (const std::string& line : lines) count += line.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
    return count;
}

}  // namespace

class RouteRepair : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        ASSERT_TRUE(m_routeTool.Installed()) << "cannot put route.exe into System32: " << ::GetLastError();
        ASSERT_TRUE(testsupport::WriteFileBytes(
            m_strFixture, "IPv4 Route Table\r\n"
                          "Network Destination        Netmask          Gateway       Interface  Metric\r\n"
                          "          0.0.0.0          0.0.0.0      192.168.1.1    192.168.1.100     25\r\n"));
    }

    // The command lines route.exe was started with. The repair starts
    // "route add" without waiting for it; every route.exe it started has
    // ended once none is left in the prefix (the tests that put a route tool
    // into System32 hold one lock, so no other test runs one meanwhile).
    std::vector<std::string> RouteCommands() {
        EXPECT_TRUE(testsupport::WaitUntilNoProcessNamed(L"route.exe", kRouteToolEndMs)) << "route.exe still runs";
        return testsupport::SplitLines(testsupport::ReadFileBytes(m_strRecord));
    }

private:
    CSystemToolStandIn m_routeTool{L"route.exe", testsupport::HelperPath(L"RouteStandIn.exe")};
    testsupport::CScratchFolder m_folder{L"tavrin route"};
    std::wstring m_strFixture = m_folder / L"route-print.txt";
    std::wstring m_strRecord = m_folder / L"route-record.txt";
    CScopedEnvironment m_recordFile{L"TAVRIN_ROUTE_RECORD", m_strRecord};
    CScopedEnvironment m_fixtureFile{L"TAVRIN_ROUTE_FIXTURE", m_strFixture};
};

TEST_F(RouteRepair, SingleIPv4ConfigurationAddsTheHostRouteOnce) {
    Host(kPrimary, standin::Config("10.20.30.40"));
    EXPECT_EQ(FetchServiceList(State()), 1);
    EXPECT_EQ(State().CandidateAddresses(), (std::vector<std::wstring>{L"10.20.30.40"}));
    const std::vector<std::string> commands = RouteCommands();
    EXPECT_EQ(CountStartingWith(commands, "route print 0.0.0.0"), 1u);
    ASSERT_EQ(CountStartingWith(commands, "route add"), 1u);
    EXPECT_NE(std::find(commands.begin(), commands.end(), "route add 10.20.30.40 192.168.1.1"), commands.end())
        << ::testing::PrintToString(commands);
}

TEST_F(RouteRepair, AlmostIPv4TextIsOnlyACandidate) {
    for (const char* text : {"10.20.30.40 ", "10.20.30.040", "1.2.3", "10.20.30.40|10.1.1.1"}) {
        CClientState state;  // FetchServiceList starts no thread
        Host(kPrimary, standin::Config(text));
        EXPECT_EQ(FetchServiceList(state), 1) << text;
        EXPECT_FALSE(state.CandidateAddresses().empty());
    }
    EXPECT_TRUE(RouteCommands().empty()) << "route was started";
}

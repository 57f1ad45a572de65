// Download of the service address list, the list worker and the whole chain
// up to the report, against the stand-in.
#include "client/ApiRequests.h"
#include "client/Digest.h"
#include "client/MarkedPage.h"
#include "client/ServiceList.h"
#include "client/ServiceLookup.h"
#include "client/ServiceProbe.h"
#include "tests/client/ServiceTestFixture.h"
#include "tests/support/StoredUrlScope.h"

#include <cstdlib>

namespace {
constexpr char kPrimary[] = "conf1.tavrinip.example";
constexpr char kFallback[] = "conf2.tavrinip.example";
}  // namespace

class ServiceList : public ServiceTest {
protected:
    // The configuration hosts are the programs' fixed names: every test has
    // its own session, so their records are this test's alone.
    std::vector<CRecordedRequest> ConfigRecords() {
        std::vector<CRecordedRequest> found;
        for (const CRecordedRequest& record : Session().Records()) {
            if (record.host == kPrimary || record.host == kFallback) found.push_back(record);
        }
        return found;
    }
};

TEST_F(ServiceList, PrimaryHostGivesTheCandidatesInOrder) {
    Host(kPrimary, standin::Config("http://api1.list1.example|http://api2.list1.example"));
    const long long before = std::atoll(CurrentTimestamp().c_str());
    EXPECT_EQ(FetchServiceList(State()), 1);
    EXPECT_EQ(State().CandidateAddresses(),
              (std::vector<std::wstring>{L"http://api1.list1.example", L"http://api2.list1.example"}));
    const auto records = ConfigRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].method, "GET");
    EXPECT_EQ(records[0].host, kPrimary);
    EXPECT_EQ(records[0].path, "/quenlo/bg.gif");
    ASSERT_EQ(records[0].query.compare(0, 5, "time="), 0) << records[0].query;
    const long long stamped = std::atoll(records[0].query.c_str() + 5);
    EXPECT_GE(stamped, before);
    EXPECT_LE(stamped, before + 60);
}

TEST_F(ServiceList, UpperCaseDigitsDecodeAlike) {
    Host(kPrimary, standin::Config("http://api1.list2.example", "upper"));
    EXPECT_EQ(FetchServiceList(State()), 1);
    EXPECT_EQ(State().CandidateAddresses(), (std::vector<std::wstring>{L"http://api1.list2.example"}));
}

TEST_F(ServiceList, PrimaryDownGivesTheListFromTheFallbackWithoutQuery) {
    Host(kPrimary, standin::Refuse());
    Host(kFallback, standin::Config("http://api3.list3.example"));
    EXPECT_EQ(FetchServiceList(State()), 1);
    EXPECT_EQ(State().CandidateAddresses(), (std::vector<std::wstring>{L"http://api3.list3.example"}));
    const auto records = ConfigRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].host, kPrimary);
    EXPECT_EQ(records[1].host, kFallback);
    EXPECT_EQ(records[1].url, "http://conf2.tavrinip.example/quenlo/bg.gif");
    EXPECT_EQ(records[1].query, "");
}

TEST_F(ServiceList, UndecodablePrimaryPayloadsFallThroughToTheFallback) {
    const Json::Value broken[] = {
        standin::Payload("414"),                          // odd number of digits
        standin::Payload("4141414141414141"),             // fewer than 26 bytes after base64
        standin::Page("<html>404 no markers</html>", 404),
        standin::HtmlError(500),
        standin::Payload(""),
    };
    for (const Json::Value& behaviour : broken) {
        CClientState state;  // FetchServiceList starts no thread
        Host(kPrimary, behaviour);
        Host(kFallback, standin::Config("http://api4.list4.example"));
        EXPECT_EQ(FetchServiceList(state), 1) << behaviour.toStyledString();
        EXPECT_EQ(state.CandidateAddresses(), (std::vector<std::wstring>{L"http://api4.list4.example"}));
    }
}

TEST_F(ServiceList, NothingDecodableFromEitherHostGivesZero) {
    Host(kPrimary, standin::Payload("414"));
    Host(kFallback, standin::Refuse());
    EXPECT_EQ(FetchServiceList(State()), 0);
    EXPECT_TRUE(State().CandidateAddresses().empty());
    EXPECT_EQ(ConfigRecords().size(), 2u);
}

TEST_F(ServiceList, WorkerSendsOneListMessageAfterTheThirdCall) {
    Host(kPrimary, standin::FailingFirst(standin::Config("http://api5.list5.example"), 2));
    Host(kFallback, standin::Refuse());
    ASSERT_TRUE(StartListWorker());
    ASSERT_TRUE(PumpUntilWorkersEnded(30000));
    EXPECT_EQ(Sink().Count(kListLoaded), 1);
    const auto records = ConfigRecords();
    // primary, fallback, (100 ms) primary, fallback, (100 ms) primary
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[2].host, kPrimary);
    EXPECT_EQ(records[4].host, kPrimary);
    EXPECT_GE(records[2].time - records[1].time, 0.09);
    EXPECT_GE(records[4].time - records[3].time, 0.09);
    EXPECT_EQ(State().CandidateAddresses(), (std::vector<std::wstring>{L"http://api5.list5.example"}));
}

TEST_F(ServiceList, WorkerGivesUpSilentlyAfterFiveFailures) {
    Host(kPrimary, standin::Refuse());
    Host(kFallback, standin::Payload("0"));
    ASSERT_TRUE(StartListWorker());
    ASSERT_TRUE(PumpUntilWorkersEnded(60000));
    EXPECT_EQ(ConfigRecords().size(), 10u);
    EXPECT_EQ(Sink().Count(kListLoaded), 0);
    EXPECT_TRUE(State().CandidateAddresses().empty());
}

// The whole road: list, probes, winner, report, with handlers that do what
// the programs' handlers of 2061 and 2056 do.
TEST_F(ServiceList, ChainFromListToReport) {
    Host(kPrimary, standin::Config("http://dead.chain.example|http://live.chain.example|http://html.chain.example"));
    Host("live.chain.example", standin::JsonAnswer());
    Host("html.chain.example", standin::HtmlError(503));
    Sink().OnMessage([&](UINT message) {
        if (message == kListLoaded) StartProbing(SharedState(), Workers());
        if (message == kAddressChosen) SendClientLog(State(), "00-1A-2B-3C-4D-5E");
    });
    ASSERT_TRUE(StartListWorker());
    // The list worker ends only after its 2061 was handled, which started the probes.
    ASSERT_TRUE(PumpUntilWorkersEnded(60000));

    EXPECT_EQ(Sink().Count(kListLoaded), 1);
    EXPECT_EQ(Sink().Count(kAddressChosen), 1);
    EXPECT_EQ(State().BaseAddress(), L"http://live.chain.example//");
    const auto live = RecordsFor("live.chain.example");
    ASSERT_EQ(live.size(), 2u);
    EXPECT_TRUE(live[0].IsApiCall("api/client/check_update"));
    EXPECT_EQ(live[1].url, "http://live.chain.example//api/client/client_log");
    EXPECT_EQ(live[1].body.compare(0, 29, "client_num=00-1A-2B-3C-4D-5E&"), 0);
    EXPECT_EQ(RecordsFor("dead.chain.example").size(), 5u);
    EXPECT_EQ(RecordsFor("html.chain.example").size(), 5u);
    // Every API request the stand-in saw was signed correctly, and the empty
    // headers never reached the wire.
    for (const CRecordedRequest& record : Session().Records()) {
        if (record.method != "POST") continue;
        EXPECT_EQ(record.signature, "valid") << record.url;
        for (const char* empty : {"qx-union-id", "qx-session-id", "qx-uid", "qx-username"}) {
            EXPECT_FALSE(record.HasHeader(empty)) << empty << " on " << record.url;
        }
    }
}

// The lookup as the programs run it: the stored address or the list, the
// probes, the report, each on a worker that the lookup owns.
class ServiceStartup : public ServiceList {
protected:
    CStoredUrlScope m_storedUrl;
    CServiceLookup m_lookup;
};

TEST_F(ServiceStartup, StoredAddressIsProbedFirstAsItIs) {
    ASSERT_TRUE(m_storedUrl.SetString(L"http://stored.startup1.example/"));
    Host("stored.startup1.example", standin::JsonAnswer());
    ASSERT_TRUE(m_lookup.Start(Sink().Handle()));
    ASSERT_TRUE(Sink().PumpUntil([&] { return Sink().Count(kAddressChosen) >= 1; }, 20000));
    const auto records = Session().Records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].url, "http://stored.startup1.example/api/client/check_update");
    EXPECT_TRUE(ConfigRecords().empty());  // no list download on this path
    EXPECT_EQ(m_lookup.State().BaseAddress(), L"http://stored.startup1.example/");
}

TEST_F(ServiceStartup, EmptyStoredAddressStillTakesTheProbePath) {
    ASSERT_TRUE(m_storedUrl.SetString(L""));
    ASSERT_TRUE(m_lookup.Start(Sink().Handle()));
    // The empty address gives the bare API path, read as host "api".
    const auto records = PumpUntilRecords("api", 1, 20000);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].url, "http://api/client/check_update");
    EXPECT_TRUE(ConfigRecords().empty());
}

TEST_F(ServiceStartup, WithoutStoredAddressTheListIsFetchedFirst) {
    ASSERT_TRUE(m_storedUrl.Remove());
    Host(kPrimary, standin::Config("http://api.startup3.example"));
    ASSERT_TRUE(m_lookup.Start(Sink().Handle()));
    ASSERT_TRUE(Sink().PumpUntil([&] { return Sink().Count(kListLoaded) >= 1; }, 20000));
    // The probe of an empty stored address in the test before may still be
    // retrying against the bare host "api" through this process's proxy
    // setting: only this worker's own exchanges count here.
    std::vector<std::string> hosts;
    for (const auto& record : Session().Records())
        if (record.host != "api") hosts.push_back(record.host);
    ASSERT_FALSE(hosts.empty());
    EXPECT_EQ(hosts[0], kPrimary);
    EXPECT_EQ(m_lookup.State().CandidateAddresses(), (std::vector<std::wstring>{L"http://api.startup3.example"}));
}

// The window's part is only to hand the lookup's messages back to it: the
// list starts the probes, the answer the report, and every worker of the
// lookup has ended when Finish says so.
TEST_F(ServiceStartup, TheLookupRunsFromTheListToTheReportAndEndsItsWorkers) {
    ASSERT_TRUE(m_storedUrl.Remove());
    Host(kPrimary, standin::Config("http://dead.startup4.example|http://live.startup4.example"));
    Host("live.startup4.example", standin::JsonAnswer());
    Sink().OnMessage([&](UINT message) { EXPECT_TRUE(m_lookup.HandleMessage(message)) << message; });
    ASSERT_TRUE(m_lookup.Start(Sink().Handle()));
    ASSERT_TRUE(Sink().PumpUntil([&] { return m_lookup.LookupSettled(); }, 60000));
    const auto live = PumpUntilRecords("live.startup4.example", 2, 20000);
    // While the program runs, the dead candidate keeps its attempts.
    EXPECT_EQ(PumpUntilRecords("dead.startup4.example", 5, 20000).size(), 5u);
    ASSERT_TRUE(m_lookup.Finish(60000));
    EXPECT_TRUE(m_lookup.RunningLookupWorkers().empty());
    EXPECT_EQ(Sink().Count(kListLoaded), 1);
    EXPECT_EQ(Sink().Count(kAddressChosen), 1);
    EXPECT_EQ(m_lookup.State().BaseAddress(), L"http://live.startup4.example//");
    ASSERT_EQ(live.size(), 2u);
    EXPECT_TRUE(live[0].IsApiCall("api/client/check_update"));
    EXPECT_EQ(live[1].url, "http://live.startup4.example//api/client/client_log");
    EXPECT_EQ(RecordsFor("dead.startup4.example").size(), 5u);
}

// Once the program's end has begun, a worker that still finds an address
// tells no window: the message would wait for a thread that waits for it.
// Once the program ends, nobody waits for an address: the probe stops at
// its next look instead of retrying, its winner's linger is cut short, and
// nothing reaches the window. Its natural course here (two failures 100 ms
// apart, the answer, then a 2 s linger) is longer than Finish's limit.
TEST_F(ServiceStartup, FinishStopsTheLookupAndNothingReachesTheWindow) {
    ASSERT_TRUE(m_storedUrl.SetString(L"http://late.startup5.example/"));
    Host("late.startup5.example", standin::FailingFirst(standin::JsonAnswer(), 2));
    ASSERT_TRUE(m_lookup.Start(Sink().Handle()));
    EXPECT_TRUE(m_lookup.Finish(1500)) << "a lookup worker outlived the program's end";
    EXPECT_TRUE(m_lookup.RunningLookupWorkers().empty());
    EXPECT_LE(RecordsFor("late.startup5.example").size(), 3u);
    Sink().PumpUntil([] { return false; }, 0);
    EXPECT_EQ(Sink().Count(kAddressChosen), 0);
}

// The winner's linger alone: a probe that has won lingers 2 s, unless the
// program is ending.
TEST_F(ServiceStartup, AWinnersLingerEndsWithTheProgram) {
    ASSERT_TRUE(m_storedUrl.SetString(L"http://linger.startup6.example/"));
    Host("linger.startup6.example", standin::JsonAnswer());
    ASSERT_TRUE(m_lookup.Start(Sink().Handle()));
    ASSERT_TRUE(Sink().PumpUntil([&] { return Sink().Count(kAddressChosen) == 1; }, 20000));
    EXPECT_TRUE(m_lookup.Finish(1500)) << "the linger was not cut short";
    EXPECT_EQ(m_lookup.State().BaseAddress(), L"http://linger.startup6.example/");
}

// The parallel probe of candidate service addresses against the stand-in.
#include "client/ApiRequests.h"
#include "client/ServiceProbe.h"
#include "client/SignedRequest.h"
#include "tests/client/ServiceTestFixture.h"

#include <atomic>
#include <memory>

using ServiceProbe = ServiceTest;

// The slow host is appended first and answers 400 ms late, so the fast host winning shows that the
// first JSON answer decides, not the order of the candidate list.
TEST_F(ServiceProbe, TwoJsonCandidatesGiveExactlyOneMessageAndTheFirstAnswer) {
    Host("fast.probe1.example", standin::JsonAnswer());
    Host("slow.probe1.example", standin::Delayed(standin::JsonAnswer(), 400));
    State().AppendCandidateAddress(L"http://slow.probe1.example");
    State().AppendCandidateAddress(L"http://fast.probe1.example");
    std::wstring addressAtMessage;
    // Reads the base address at the moment the message is handled, so an address written only
    // after the message was posted would show up here as empty.
    Sink().OnMessage([&](UINT message) {
        if (message == kAddressChosen) addressAtMessage = State().BaseAddress();
    });

    // In every test here the return equals the number of candidates: two addresses give 2.
    EXPECT_EQ(StartProbing(SharedState(), Workers()), 2);
    ASSERT_TRUE(Sink().PumpUntil([&] { return Sink().Count(kAddressChosen) >= 1; }, 20000));
    // The slower candidate answers JSON too: once its worker has ended, a
    // (wrong) second message would have been handled.
    ASSERT_TRUE(PumpUntilWorkersEnded(20000));

    EXPECT_EQ(Sink().Count(kAddressChosen), 1);
    EXPECT_EQ(State().BaseAddress(), L"http://fast.probe1.example//");
    EXPECT_EQ(addressAtMessage, L"http://fast.probe1.example//");  // stored before the message
    // The not-chosen flag is true with no winner (see the empty-list test) and false once a winner
    // is stored.
    EXPECT_FALSE(State().IsAddressNotChosen());
    const auto fast = RecordsFor("fast.probe1.example");
    const auto slow = RecordsFor("slow.probe1.example");
    ASSERT_EQ(fast.size(), 1u);
    ASSERT_EQ(slow.size(), 1u);  // a JSON answer ends the loser's probe too
    EXPECT_EQ(fast[0].url, "http://fast.probe1.example//api/client/check_update");
    EXPECT_EQ(fast[0].method, "POST");
}

// Four hosts answer JSON with no delay, so their workers race for the win; the race must still
// give exactly one message.
TEST_F(ServiceProbe, SimultaneousJsonAnswersStillGiveOneMessage) {
    for (int i = 0; i < 4; ++i) {
        const std::string host = "c" + std::to_string(i) + ".probe2.example";
        Host(host, standin::JsonAnswer());
        State().AppendCandidateAddress(L"http://" + std::wstring(host.begin(), host.end()));
    }
    EXPECT_EQ(StartProbing(SharedState(), Workers()), 4);
    ASSERT_TRUE(PumpUntilWorkersEnded(20000));
    EXPECT_EQ(Sink().Count(kAddressChosen), 1);
    const std::wstring chosen = State().BaseAddress();
    // Which host wins the race is not fixed, so only the common prefix and the "//" suffix are
    // checked.
    EXPECT_EQ(chosen.substr(0, 8), L"http://c");
    EXPECT_EQ(chosen.substr(chosen.size() - 2), L"//");
}

// A round is dealt out to several workers: the losers on every worker keep
// their five spaced attempts after another worker's candidate won, and the
// win is told once.
TEST_F(ServiceProbe, DeadCandidatesOnEveryWorkerKeepTheirAttemptsAroundOneWinner) {
    const std::vector<std::string> dead = {"refuse1.probe12.example", "html1.probe12.example",
                                           "refuse2.probe12.example", "html2.probe12.example"};
    for (const std::string& host : dead) {
        // Hosts named "html…" answer a 503 page and the others refuse the connection, so both
        // kinds of failure run on the workers.
        Host(host, host.compare(0, 4, "html") == 0 ? standin::HtmlError(503) : standin::Refuse());
        State().AppendCandidateAddress(L"http://" + std::wstring(host.begin(), host.end()));
    }
    Host("live.probe12.example", standin::JsonAnswer());
    State().AppendCandidateAddress(L"http://live.probe12.example");

    // Five candidates, four dead and one live, give a return of 5.
    EXPECT_EQ(StartProbing(SharedState(), Workers()), 5);
    ASSERT_TRUE(PumpUntilWorkersEnded(20000));  // every probe made its last attempt

    EXPECT_EQ(Sink().Count(kAddressChosen), 1);
    EXPECT_EQ(State().BaseAddress(), L"http://live.probe12.example//");
    EXPECT_EQ(RecordsFor("live.probe12.example").size(), 1u);
    for (const std::string& host : dead) {
        const auto records = RecordsFor(host);
        // Five attempts each, at least 90 ms apart, even though the live candidate won on its
        // first attempt.
        ASSERT_EQ(records.size(), 5u) << host;
        for (size_t i = 1; i < records.size(); ++i)
            EXPECT_GE(records[i].time - records[i - 1].time, 0.09) << host << " attempt " << i + 1;
    }
}

TEST_F(ServiceProbe, HtmlAnsweringCandidateIsTriedFiveTimesAndDropped) {
    Host("html.probe3.example", standin::HtmlError(502));
    State().AppendCandidateAddress(L"http://html.probe3.example");
    EXPECT_EQ(StartProbing(SharedState(), Workers()), 1);
    ASSERT_TRUE(PumpUntilWorkersEnded(20000));  // the probe made its last attempt

    const auto records = RecordsFor("html.probe3.example");
    // An HTML error page never wins, so the probe uses all five attempts.
    ASSERT_EQ(records.size(), 5u);
    for (size_t i = 1; i < records.size(); ++i) {
        // The 100 ms pause lies between two attempts (lower bound only).
        EXPECT_GE(records[i].time - records[i - 1].time, 0.09) << "attempt " << i + 1;
    }
    EXPECT_EQ(Sink().Count(kAddressChosen), 0);
    // Without a winner the base address stays empty.
    EXPECT_EQ(State().BaseAddress(), L"");
    EXPECT_TRUE(State().IsAddressNotChosen());
}

TEST_F(ServiceProbe, JsonOnTheThirdAttemptWins) {
    // FailingFirst(…, 2) fails the first two requests, so the third attempt gets JSON and the host
    // records exactly three requests.
    Host("flaky.probe4.example", standin::FailingFirst(standin::JsonAnswer(), 2));
    State().AppendCandidateAddress(L"http://flaky.probe4.example");
    StartProbing(SharedState(), Workers());
    ASSERT_TRUE(Sink().PumpUntil([&] { return Sink().Count(kAddressChosen) >= 1; }, 20000));
    EXPECT_EQ(RecordsFor("flaky.probe4.example").size(), 3u);
    EXPECT_EQ(State().BaseAddress(), L"http://flaky.probe4.example//");
}

// "403 Forbidden" begins with a digit and is accepted as an answer, while an HTML page that only
// contains "{}" is rejected and retried.
TEST_F(ServiceProbe, AnswerStartingWithANumberWinsAnHtmlPageDoesNot) {
    Host("number.probe5.example", standin::Page("403 Forbidden", 403));
    Host("page.probe5.example", standin::Page("<html><body>{}</body></html>", 200));
    State().AppendCandidateAddress(L"http://page.probe5.example");
    State().AppendCandidateAddress(L"http://number.probe5.example");
    StartProbing(SharedState(), Workers());
    ASSERT_TRUE(Sink().PumpUntil([&] { return Sink().Count(kAddressChosen) >= 1; }, 20000));
    // The page host keeps retrying after the number host has won, so the test waits for its fifth
    // attempt before counting.
    PumpUntilRecords("page.probe5.example", 5, 20000);
    EXPECT_EQ(State().BaseAddress(), L"http://number.probe5.example//");
    EXPECT_EQ(RecordsFor("page.probe5.example").size(), 5u);
}

TEST_F(ServiceProbe, SignatureCheckingServiceAnswersTheUpdateCheck) {
    // The stand-in answers JSON only when "qx-sign" matches its own signature.
    Host("signed.probe6.example", standin::JsonAnswer());
    const std::string body = CheckUpdate(State(), L"http://signed.probe6.example//", L"open", L"", L"brevik_vpn", L"");
    EXPECT_EQ(body.substr(0, 1), "{");
    const auto records = RecordsFor("signed.probe6.example");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].signature, "valid");
}

TEST_F(ServiceProbe, EveryCandidateGetsTwoSlashesAppended) {
    Host("slash.probe7.example", standin::JsonAnswer());
    State().AppendCandidateAddress(L"http://slash.probe7.example/");
    StartProbing(SharedState(), Workers());
    ASSERT_TRUE(Sink().PumpUntil([&] { return Sink().Count(kAddressChosen) >= 1; }, 20000));
    const auto records = RecordsFor("slash.probe7.example");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].url, "http://slash.probe7.example///api/client/check_update");
    EXPECT_EQ(State().BaseAddress(), L"http://slash.probe7.example///");
}

TEST_F(ServiceProbe, EmptyCandidateListStartsNothing) {
    // No candidates means no worker is started, no message is sent, and the not-chosen flag stays
    // as the new state had it.
    EXPECT_EQ(StartProbing(SharedState(), Workers()), 0);
    EXPECT_EQ(Workers().StartedCount(), 0u);
    EXPECT_EQ(Sink().Count(kAddressChosen), 0);
    EXPECT_TRUE(State().IsAddressNotChosen());
}

TEST_F(ServiceProbe, StartingProbesAgainRearmsTheFlag) {
    // A second StartProbing over the same candidate re-arms the not-chosen flag, so the second win
    // posts a second message and the count reaches 2.
    Host("first.probe8.example", standin::JsonAnswer());
    State().AppendCandidateAddress(L"http://first.probe8.example");
    StartProbing(SharedState(), Workers());
    ASSERT_TRUE(Sink().PumpUntil([&] { return Sink().Count(kAddressChosen) >= 1; }, 20000));
    EXPECT_FALSE(State().IsAddressNotChosen());
    StartProbing(SharedState(), Workers());
    ASSERT_TRUE(Sink().PumpUntil([&] { return Sink().Count(kAddressChosen) >= 2; }, 20000));
}

TEST_F(ServiceProbe, ProbeOfAKeptAddressUsesItAsItIs) {
    Host("kept.probe9.example", standin::JsonAnswer());
    // RunServiceProbe called directly probes the given address unchanged, with no "//" appended,
    // unlike the candidates that StartProbing deals out.
    ASSERT_TRUE(Workers().Start([state = SharedState()] { RunServiceProbe(*state, L"http://kept.probe9.example/"); }));
    ASSERT_TRUE(Sink().PumpUntil([&] { return Sink().Count(kAddressChosen) >= 1; }, 20000));
    const auto records = RecordsFor("kept.probe9.example");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].url, "http://kept.probe9.example/api/client/check_update");
    EXPECT_EQ(State().BaseAddress(), L"http://kept.probe9.example/");
}

TEST_F(ServiceProbe, UnreachableCandidateGivesAnEmptyBodyAndEnds) {
    // Hang never answers; CheckUpdate must still return, with an empty body, after exactly one
    // request.
    Host("hang.probe10.example", standin::Hang());
    // Asserts that the call ends (the 5 s transfer limit), not how fast.
    const std::string body =
        CheckUpdate(State(), L"http://hang.probe10.example//", L"open", L"", L"brevik_vpn", L"www.tavrinip.example");
    EXPECT_EQ(body, "");
    EXPECT_EQ(RecordsFor("hang.probe10.example").size(), 1u);

    // A refused connection also gives an empty body.
    Host("reset.probe10.example", standin::Refuse());
    EXPECT_EQ(CheckUpdate(State(), L"http://reset.probe10.example//", L"open", L"", L"brevik_vpn", L""), "");
}

// The probe of a kept address: its winner lingers 2 s after the handler,
// then returns 1.
TEST_F(ServiceProbe, AKeptAddressProbeReturnsOneOnceItsWinnerHasLingered) {
    Host("kept.probe11.example", standin::JsonAnswer());
    // The result lives in a shared pointer so that the worker can still write it if it outlives
    // this test's frame.
    const auto returned = std::make_shared<std::atomic<DWORD>>(0);
    ASSERT_TRUE(Workers().Start([state = SharedState(), returned] {
        returned->store(RunServiceProbe(*state, L"http://kept.probe11.example//"));
    }));
    ASSERT_TRUE(Sink().PumpUntil([&] { return Sink().Count(kAddressChosen) >= 1; }, 20000));
    EXPECT_EQ(State().BaseAddress(), L"http://kept.probe11.example//");
    ASSERT_TRUE(PumpUntilWorkersEnded(20000));
    // The probe of a kept address returns 1 only after its linger, which is why the test waits for
    // the worker to end before reading the value.
    EXPECT_EQ(returned->load(), 1u);
}

// Base fixture of the service client's integration tests: a stand-in session
// used as this process's proxy, a hidden window that receives 2056/2061, and
// a fresh client state per test, shared with every worker the test starts:
// a probe that outlives its test still has its state. Each test uses host
// names of its own, so a late request of an earlier test's thread cannot be
// mistaken for one of its own.
#pragma once

#include "client/ClientState.h"
#include "client/CurlHandles.h"
#include "client/ServiceStartup.h"
#include "system/WorkerThread.h"
#include "tests/support/MessageSink.h"
#include "tests/support/StandinSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

inline constexpr unsigned kAddressChosen = 2056;
inline constexpr unsigned kListLoaded = 2061;

class ServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(EnsureCurlReady()); }

    void SetUp() override {
        std::string error;
        m_session = CStandinSession::Open(CStandinScenario(), error);
        ASSERT_TRUE(m_session) << error;
        m_session->UseAsProxy();
        m_state = std::make_shared<CClientState>();
        m_state->SetMessageWindow(m_sink.Handle());
    }

    // A worker still running sends nothing to a window of a later test.
    void TearDown() override { m_state->SetMessageWindow(nullptr); }

    CClientState& State() { return *m_state; }
    const std::shared_ptr<CClientState>& SharedState() { return m_state; }

    // Runs the list worker on its own thread for this test's state, in Workers().
    bool StartListWorker() {
        return m_workers.Start([state = m_state] { RunServiceListWorker(*state); });
    }
    // The workers this test started (StartListWorker, and StartProbing given
    // this group).
    CWorkerGroup& Workers() { return m_workers; }
    // Pumps messages until every worker in Workers() has ended, so that
    // nothing more can reach the stand-in or the sink; false at `timeoutMs`.
    bool PumpUntilWorkersEnded(DWORD timeoutMs) {
        return m_sink.PumpUntil([&] { return m_workers.Running().empty(); }, timeoutMs);
    }
    CStandinSession& Session() { return *m_session; }
    CMessageSink& Sink() { return m_sink; }

    void Host(const std::string& name, const Json::Value& behaviour) {
        ASSERT_TRUE(m_session->SetHost(name, behaviour));
    }

    // Records whose host is `host`.
    std::vector<CRecordedRequest> RecordsFor(const std::string& host) {
        std::vector<CRecordedRequest> found;
        for (const CRecordedRequest& record : m_session->Records()) {
            if (record.host == host) found.push_back(record);
        }
        return found;
    }

    // Pumps messages until `host` has `count` records (or `timeoutMs`).
    std::vector<CRecordedRequest> PumpUntilRecords(const std::string& host, size_t count, DWORD timeoutMs) {
        m_sink.PumpUntil([&] { return RecordsFor(host).size() >= count; }, timeoutMs);
        return RecordsFor(host);
    }

private:
    std::unique_ptr<CStandinSession> m_session;
    CMessageSink m_sink;
    CWorkerGroup m_workers;
    std::shared_ptr<CClientState> m_state;
};

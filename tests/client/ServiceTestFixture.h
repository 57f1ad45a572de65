// Base fixture of the service client's integration tests: a stand-in session
// used as this process's proxy, a hidden window that receives 2056/2061, and
// a fresh client state per test. The state is deliberately never freed:
// probe threads are not joined and may outlive the test. Each test uses host
// names of its own, so a late request of an earlier test's thread cannot be
// mistaken for one of its own.
#pragma once

#include "client/ClientState.h"
#include "client/ServiceStartup.h"
#include "system/UniqueHandle.h"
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
    static void SetUpTestSuite() { ASSERT_TRUE(InitServiceClient()); }

    void SetUp() override {
        std::string error;
        m_session = CStandinSession::Open(CStandinScenario(), error);
        ASSERT_TRUE(m_session) << error;
        m_session->UseAsProxy();
        m_state = new CClientState();
        m_state->SetMessageWindow(m_sink.Handle());
    }

    CClientState& State() { return *m_state; }

    // Runs the list worker on its own thread for this test's state; its
    // handle joins Workers().
    bool StartListWorker() {
        CUniqueHandle thread(::CreateThread(nullptr, 0, &ListWorkerThread, m_state, 0, nullptr));
        if (!thread.valid()) return false;
        m_workers.push_back(std::move(thread));
        return true;
    }
    // Handles of the workers this test started (StartListWorker, and
    // StartProbing given this list).
    std::vector<CUniqueHandle>& Workers() { return m_workers; }
    // Pumps messages until every worker in Workers() has ended, so that
    // nothing more can reach the stand-in or the sink; false at `timeoutMs`.
    bool PumpUntilWorkersEnded(DWORD timeoutMs) {
        return m_sink.PumpUntil(
            [&] {
                return std::all_of(m_workers.begin(), m_workers.end(), [](const CUniqueHandle& worker) {
                    return ::WaitForSingleObject(worker.get(), 0) == WAIT_OBJECT_0;
                });
            },
            timeoutMs);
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
    static DWORD WINAPI ListWorkerThread(LPVOID state) noexcept {
        return RunServiceListWorker(*static_cast<CClientState*>(state));
    }

    std::unique_ptr<CStandinSession> m_session;
    CMessageSink m_sink;
    std::vector<CUniqueHandle> m_workers;
    CClientState* m_state = nullptr;
};

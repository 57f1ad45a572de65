// Times the service choice: from the start of probing (the body of the 2061
// handler) to the arrival of message 2056 at the main window. One measurement
// per process, as in the programs, which probe once per run.
//   bench_probe single ROUND    one candidate, answering JSON (stand-in)
//   bench_probe crowded ROUND   nine hanging and nine refusing candidates
//                               served by the stand-in, listed before the one
//                               answering JSON
//   bench_probe direct ROUND    the same eighteen dead candidates, but left
//                               to the network stack: a loopback listener
//                               that completes connections and never reads
//                               them, and a loopback port nobody listens on;
//                               only the live candidate goes to the stand-in
//   bench_probe raw-single|raw-crowded|raw-direct ROUND
//                               the same candidates reached through Winsock
//                               alone (RawProbe.h): the platform's cost of
//                               the sockets, without libcurl
// ROUND makes the host names unique per run. Prints to standard error:
//   probe case=crowded seconds=S started=S candidates=N live_rank=R live_wait=S
// started: when StartProbing had started its workers (0 on the raw sides);
// live_rank: the live request's place in the stand-in's arrival order
// (1 = first); live_wait: its arrival after the stand-in's first request of
// the run.
// Needs TAVRIN_STANDIN_DIR (Wine path of the running stand-in's state folder).
#include <winsock2.h>

#include "client/ClientState.h"
#include "client/CurlHandles.h"
#include "client/ServiceProbe.h"
#include "system/WorkerThread.h"
#include "tests/bench/BenchClock.h"
#include "tests/bench/RawProbe.h"
#include "tests/support/MessageSink.h"
#include "tests/support/StandinSession.h"
#include "tests/support/TestText.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr UINT kAddressChosen = 2056;
constexpr DWORD kWaitLimitMs = 20000;
constexpr int kHangingCandidates = 9;
constexpr int kRefusingCandidates = 9;

// A loopback TCP socket bound to a free port; with `listening`, connections
// complete in the kernel's backlog and are never read (they hang); without,
// every connection is refused. Closed with the process.
int LoopbackPort(bool listening) {
    const SOCKET socketHandle = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socketHandle == INVALID_SOCKET) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof(address);
    if (::bind(socketHandle, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(socketHandle, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    if (listening && ::listen(socketHandle, 64) != 0) return 0;
    return ntohs(address.sin_port);
}

// The dead candidates of a case, in list order: hosts the stand-in serves
// (crowded) or loopback ports that bypass it (direct); none for single.
struct CDeadCandidates {
    std::vector<std::string> hosts;
    std::vector<int> ports;
};

// Fills `dead` for `mode` and adds its hosts to `scenario`. False (reported)
// when a loopback port could not be opened.
bool MakeDeadCandidates(const std::string& mode, const std::string& suffix, CStandinScenario& scenario,
                        CDeadCandidates& dead) {
    if (mode == "crowded") {
        for (int i = 0; i < kHangingCandidates; ++i) {
            dead.hosts.push_back("hang" + std::to_string(i) + suffix);
            scenario.Host(dead.hosts.back(), standin::Hang());
        }
        for (int i = 0; i < kRefusingCandidates; ++i) {
            dead.hosts.push_back("refuse" + std::to_string(i) + suffix);
            scenario.Host(dead.hosts.back(), standin::Refuse());
        }
    } else if (mode == "direct") {
        const int hangingPort = LoopbackPort(true);
        const int refusingPort = LoopbackPort(false);
        if (hangingPort == 0 || refusingPort == 0) {
            std::fprintf(stderr, "probe: no loopback port: error %d\n", ::WSAGetLastError());
            return false;
        }
        dead.ports.insert(dead.ports.end(), kHangingCandidates, hangingPort);
        dead.ports.insert(dead.ports.end(), kRefusingCandidates, refusingPort);
    }
    return true;
}

// Prints the run's line (see the top of this file) and ends the process
// without waiting for the probes that still retry: the measurement is taken.
[[noreturn]] void ReportAndExit(const std::string& caseName, double seconds, double startedAt, int candidates,
                                CStandinSession& session, const std::string& liveHost) {
    // Where the live request queued at the stand-in (read after the measurement).
    int liveRank = 0;
    double firstArrival = -1;
    double liveArrival = -1;
    int rank = 0;
    for (const CRecordedRequest& record : session.Records()) {
        ++rank;
        if (firstArrival < 0 || record.time < firstArrival) firstArrival = record.time;
        if (record.host == liveHost && liveRank == 0) {
            liveRank = rank;
            liveArrival = record.time;
        }
    }
    std::fprintf(stderr, "probe case=%s seconds=%.6f started=%.6f candidates=%d live_rank=%d live_wait=%.4f\n",
                 caseName.c_str(), seconds, startedAt, candidates, liveRank,
                 liveArrival >= 0 ? liveArrival - firstArrival : -1.0);
    std::fflush(stderr);
    ::ExitProcess(0);
}

// A request as a client sends it to a proxy.
std::string ProxyRequest(const std::string& host) {
    return "GET http://" + host + "/ HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
}

// The raw sides: the same candidates and stand-in behaviours, with the live
// candidate's answer a plain page (the raw client signs nothing).
int RunRawProbe(const std::string& mode, const std::string& suffix) {
    CStandinScenario scenario;
    const std::string liveHost = "live" + suffix;
    scenario.Host(liveHost, standin::Page("{\"ok\":true}"));
    CDeadCandidates dead;
    if (!MakeDeadCandidates(mode, suffix, scenario, dead)) return 1;
    std::string error;
    const std::unique_ptr<CStandinSession> session = CStandinSession::Open(scenario, error);
    if (!session) {
        std::fprintf(stderr, "probe: %s\n", error.c_str());
        return 1;
    }
    const auto proxyPort = static_cast<unsigned short>(session->Port());
    std::vector<CRawTarget> targets;
    for (const std::string& host : dead.hosts) targets.push_back({proxyPort, ProxyRequest(host), false});
    for (const int port : dead.ports)
        targets.push_back({static_cast<unsigned short>(port), ProxyRequest("dead" + suffix), false});
    targets.push_back({proxyPort, ProxyRequest(liveHost), true});
    const double seconds = TimeRawProbe(targets, ProbeWorkerCount(), kWaitLimitMs, error);
    if (seconds < 0) {
        std::fprintf(stderr, "probe: %s\n", error.c_str());
        return 1;
    }
    ReportAndExit("raw-" + mode, seconds, 0, static_cast<int>(targets.size()), *session, liveHost);
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc == 3 ? argv[1] : "";
    const bool raw = mode.rfind("raw-", 0) == 0;
    if (raw) mode.erase(0, 4);
    if (mode != "single" && mode != "crowded" && mode != "direct") {
        std::fprintf(stderr, "usage: bench_probe [raw-]single|crowded|direct ROUND\n");
        return 2;
    }
    const std::string suffix = std::string(".r") + argv[2] + ".bench.example";
    if (raw) {
        WSADATA winsock;
        if (::WSAStartup(MAKEWORD(2, 2), &winsock) != 0) {
            std::fprintf(stderr, "probe: no Winsock\n");
            return 1;
        }
        return RunRawProbe(mode, suffix);
    }
    if (!EnsureCurlReady()) {
        std::fprintf(stderr, "probe: libcurl did not initialise\n");
        return 1;
    }

    CStandinScenario scenario;
    const std::string liveHost = "live" + suffix;
    scenario.Host(liveHost, standin::JsonAnswer());
    CDeadCandidates dead;
    if (!MakeDeadCandidates(mode, suffix, scenario, dead)) return 1;
    // Shared with the probe workers: those that lose may outlive main's scope.
    const auto state = std::make_shared<CClientState>();
    for (const std::string& host : dead.hosts) state->AppendCandidateAddress(L"http://" + testsupport::Widen(host));
    for (const int port : dead.ports) state->AppendCandidateAddress(L"http://127.0.0.1:" + std::to_wstring(port));
    // Last in the list: every worker starts its earlier candidates first.
    state->AppendCandidateAddress(L"http://" + testsupport::Widen(liveHost));

    std::string error;
    const std::unique_ptr<CStandinSession> session = CStandinSession::Open(scenario, error);
    if (!session) {
        std::fprintf(stderr, "probe: %s\n", error.c_str());
        return 1;
    }
    session->UseAsProxy();
    // The direct candidates are loopback addresses: they bypass the proxy.
    if (mode == "direct") ::SetEnvironmentVariableA("no_proxy", "127.0.0.1");

    CMessageSink sink;
    state->SetMessageWindow(sink.Handle());
    CBenchClock clock;
    double chosenAt = -1;
    sink.OnMessage([&](UINT message) {
        if (message == kAddressChosen && chosenAt < 0) chosenAt = clock.Seconds();
    });
    clock.Restart();
    CWorkerGroup workers;  // not waited for: the losers' retries end with the process
    const int started = StartProbing(state, workers);
    const double startedAt = clock.Seconds();
    if (!sink.PumpUntil([&] { return chosenAt >= 0; }, kWaitLimitMs)) {
        std::fprintf(stderr, "probe: no 2056 within %lu ms\n", static_cast<unsigned long>(kWaitLimitMs));
        return 1;
    }

    // The winner's worker lingers and the losers keep retrying.
    ReportAndExit(mode, chosenAt, startedAt, started, *session, liveHost);
}

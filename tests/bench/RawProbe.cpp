/*
 * Times how long a set of loopback HTTP targets take until the one marked live returns a whole
 * answer, using Winsock alone. TimeRawProbe deals the targets round-robin over at most `workers`
 * threads, each owning its own CRawSocket list. Each thread starts a non-blocking connect on all
 * its sockets, then loops Step, which polls with a 1 ms select, sends each request once its
 * connect completes and appends whatever arrives. The threads share one CRawRun: the clock
 * restarted just before they are created, the limit, and `over`, which a whole live answer or any
 * worker's error sets to stop them all.
 */
#include "tests/bench/RawProbe.h"

#include "system/UniqueHandle.h"
#include "tests/bench/BenchClock.h"

#include <atomic>
#include <cstdlib>

namespace {

// kConnecting waits for a pending connect, kSent waits for answer bytes, and kEnded sockets are
// closed and skipped by Step.
enum class ERawState { kConnecting, kSent, kEnded };

struct CRawSocket {
    // Points into the caller's target vector, which must outlive the run.
    const CRawTarget* target = nullptr;
    CUniqueSocket socket;
    ERawState state = ERawState::kEnded;
    std::string answer;
};

// What the threads of one run share.
struct CRawRun {
    CBenchClock clock;
    DWORD limitMs = 0;
    // Read by every thread's loop; set by the live target's thread or by any thread that records
    // an error.
    std::atomic<bool> over{false};
    double liveSeconds = -1;  // written once, by the live target's thread
};

struct CRawWorker {
    CRawRun* run = nullptr;
    std::vector<CRawSocket> sockets;
    // Non-empty stops this thread's loop and, through run.over, every other thread.
    std::string error;
};

// True once `answer` holds a head and as many body bytes as it announced.
bool IsWholeAnswer(const std::string& answer) {
    const size_t headEnd = answer.find("\r\n\r\n");
    if (headEnd == std::string::npos) return false;
    size_t bodyLength = 0;
    // Example: for "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n{\"ok\":true}" the answer is
    // whole once its size reaches headEnd + 4 + 11; with no such field the head alone counts. 15
    // skips the field name, and strtoul skips the space after it.
    const size_t field = answer.find("Content-Length:");
    if (field != std::string::npos && field < headEnd)
        bodyLength = std::strtoul(answer.c_str() + field + 15, nullptr, 10);
    return answer.size() >= headEnd + 4 + bodyLength;
}

void End(CRawSocket& raw) {
    raw.socket.reset();
    raw.state = ERawState::kEnded;
}

// Only a failure to make the socket or make it non-blocking sets `error` and so stops the worker;
// a refused or failed connect ends just this socket.
void Connect(CRawSocket& raw, std::string& error) {
    raw.socket.reset(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    u_long nonBlocking = 1;
    if (!raw.socket || ::ioctlsocket(raw.socket.get(), FIONBIO, &nonBlocking) != 0) {
        error = "socket: error " + std::to_string(::WSAGetLastError());
        End(raw);
        return;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(raw.target->port);
    // Set before connect so that a connect finishing at once is still picked up through the
    // writable set in Step.
    raw.state = ERawState::kConnecting;
    if (::connect(raw.socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 &&
        ::WSAGetLastError() != WSAEWOULDBLOCK)
        End(raw);
}

// One look at the worker's sockets: sends to the connected ones, reads the
// answered ones. The run is over when the live answer is whole.
void Step(CRawWorker& worker) {
    fd_set readable, writable, failed;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    for (const CRawSocket& raw : worker.sockets) {
        if (raw.state == ERawState::kConnecting) {
            FD_SET(raw.socket.get(), &writable);
            FD_SET(raw.socket.get(), &failed);
        } else if (raw.state == ERawState::kSent) {
            FD_SET(raw.socket.get(), &readable);
        }
    }
    // The same short wait as the service choice's early rounds. Winsock's
    // select() fails on three empty sets: a worker left with nothing naps.
    if (readable.fd_count + writable.fd_count == 0) {
        ::Sleep(1);
        return;
    }
    // A 1 ms wait: {0 seconds, 1000 microseconds}.
    timeval limit{0, 1000};
    if (::select(0, &readable, &writable, &failed, &limit) == SOCKET_ERROR) {
        worker.error = "select: error " + std::to_string(::WSAGetLastError());
        return;
    }
    for (CRawSocket& raw : worker.sockets) {
        if (raw.state == ERawState::kConnecting) {
            // Winsock reports a failed non-blocking connect, such as to the refusing port, in the
            // except set.
            if (FD_ISSET(raw.socket.get(), &failed)) {
                End(raw);
            } else if (FD_ISSET(raw.socket.get(), &writable)) {
                const std::string& request = raw.target->request;
                const int length = static_cast<int>(request.size());
                // A short send ends the socket; the rest of the request is not retried.
                if (::send(raw.socket.get(), request.data(), length, 0) == length)
                    raw.state = ERawState::kSent;
                else
                    End(raw);
            }
        } else if (raw.state == ERawState::kSent && FD_ISSET(raw.socket.get(), &readable)) {
            char buffer[4096];
            const int received = ::recv(raw.socket.get(), buffer, sizeof(buffer), 0);
            // Zero means the peer closed and a negative value is an error; only the live target's
            // close counts as a failure of the run.
            if (received <= 0) {
                End(raw);
                if (raw.target->live) worker.error = "the live candidate closed without a whole answer";
                continue;
            }
            raw.answer.append(buffer, static_cast<size_t>(received));
            if (raw.target->live && IsWholeAnswer(raw.answer)) {
                // Written before `over` is set, and read by TimeRawProbe only after every thread
                // has ended.
                worker.run->liveSeconds = worker.run->clock.Seconds();
                worker.run->over = true;
            }
        }
    }
}

DWORD WINAPI RawWorkerThread(LPVOID param) {
    CRawWorker& worker = *static_cast<CRawWorker*>(param);
    CRawRun& run = *worker.run;
    for (CRawSocket& raw : worker.sockets) Connect(raw, worker.error);
    while (worker.error.empty() && !run.over && run.clock.Seconds() * 1000 < run.limitMs) Step(worker);
    if (!worker.error.empty()) run.over = true;
    // Closes every socket, the hanging ones included.
    for (CRawSocket& raw : worker.sockets) End(raw);
    return 0;
}

}  // namespace

double TimeRawProbe(const std::vector<CRawTarget>& targets, size_t workers, DWORD limitMs, std::string& error) {
    if (targets.empty() || workers == 0) {
        error = "nothing to probe";
        return -1;
    }
    CRawRun run;
    run.limitMs = limitMs;
    // Example: 19 targets and 4 workers give target i to worker i % 4, so worker 2 holds targets
    // 2, 6, 10, 14 and 18.
    std::vector<CRawWorker> shares(std::min(workers, targets.size()));
    for (size_t i = 0; i < targets.size(); ++i) {
        CRawWorker& share = shares[i % shares.size()];
        share.run = &run;
        share.sockets.emplace_back();
        share.sockets.back().target = &targets[i];
    }
    // Restarted before the threads are created, so thread start-up counts in the live time.
    run.clock.Restart();
    std::vector<CUniqueHandle> threads;
    std::vector<HANDLE> waitable;
    for (CRawWorker& share : shares) {
        threads.emplace_back(::CreateThread(nullptr, 0, &RawWorkerThread, &share, 0, nullptr));
        if (!threads.back()) {
            error = "no thread: error " + std::to_string(::GetLastError());
            // Stops the threads already running; the wait below covers only those.
            run.over = true;
            break;
        }
        waitable.push_back(threads.back().get());
    }
    ::WaitForMultipleObjects(static_cast<DWORD>(waitable.size()), waitable.data(), TRUE, INFINITE);
    for (const CRawWorker& share : shares)
        if (error.empty() && !share.error.empty()) error = share.error;
    // No error and no live time means the limit passed first.
    if (run.liveSeconds < 0 && error.empty()) error = "no answer from the live candidate in time";
    return error.empty() ? run.liveSeconds : -1;
}

// Worker threads of the windowed programs. A window's thread only draws, reads
// input and hands work out: whatever waits on the network, the disk or another
// process runs on a worker started here and reports back by posted messages.
#pragma once

#include "system/UniqueHandle.h"

#include <functional>
#include <vector>

// Starts `job` on a thread of its own; the thread owns its copy of the job and
// frees it when the job returns. A job must not throw (an escaping exception
// is caught and dropped). Returns the thread's handle, or an invalid handle
// when no thread could be started: the job has then not run.
CUniqueHandle StartWorkerThread(std::function<void()> job) noexcept;

// Jobs that must reach their end before the program does: the program starts
// them from its window's thread and waits for them only after its window is
// gone (WaitAll), so that no user ever watches a window that waits.
class CWorkerGroup {
public:
    CWorkerGroup() = default;
    CWorkerGroup(const CWorkerGroup&) = delete;
    CWorkerGroup& operator=(const CWorkerGroup&) = delete;

    // StartWorkerThread, keeping the handle. False when the thread could not
    // start (the job has not run). The starting thread only.
    bool Start(std::function<void()> job) noexcept;

    // Waits until every job started so far has ended, at most `timeoutMs` in
    // all. True when they all ended. The starting thread only.
    bool WaitAll(DWORD timeoutMs) noexcept;

    // The handles of the jobs that have not ended yet, for a message loop
    // that waits on them; they stay owned here. The starting thread only.
    std::vector<HANDLE> Running() const noexcept;
    // How many jobs were started so far.
    size_t StartedCount() const noexcept { return m_threads.size(); }

private:
    std::vector<CUniqueHandle> m_threads;
};

// Worker threads; see WorkerThread.h.
#include "system/WorkerThread.h"

#include <memory>

namespace {

DWORD WINAPI RunJob(LPVOID param) noexcept {
    const std::unique_ptr<std::function<void()>> job(static_cast<std::function<void()>*>(param));
    try {
        (*job)();
    } catch (...) {
        // A job contains its own failures; nothing may cross the thread's edge.
    }
    return 0;
}

}  // namespace

CUniqueHandle StartWorkerThread(std::function<void()> job) noexcept {
    try {
        auto owned = std::make_unique<std::function<void()>>(std::move(job));
        CUniqueHandle thread(::CreateThread(nullptr, 0, &RunJob, owned.get(), 0, nullptr));
        // The thread owns the job only once it exists.
        if (thread) owned.release();
        return thread;
    } catch (...) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return CUniqueHandle();
    }
}

bool CWorkerGroup::Start(std::function<void()> job) noexcept {
    try {
        m_threads.reserve(m_threads.size() + 1);
    } catch (...) {
        return false;
    }
    CUniqueHandle thread = StartWorkerThread(std::move(job));
    if (!thread) return false;
    m_threads.push_back(std::move(thread));
    return true;
}

bool CWorkerGroup::WaitAll(DWORD timeoutMs) noexcept {
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    bool allEnded = true;
    for (CUniqueHandle& thread : m_threads) {
        const ULONGLONG now = ::GetTickCount64();
        const DWORD left = timeoutMs == INFINITE ? INFINITE : (now >= deadline ? 0 : static_cast<DWORD>(deadline - now));
        if (::WaitForSingleObject(thread.get(), left) != WAIT_OBJECT_0) allEnded = false;
    }
    return allEnded;
}

std::vector<HANDLE> CWorkerGroup::Running() const noexcept {
    std::vector<HANDLE> running;
    try {
        for (const CUniqueHandle& thread : m_threads)
            if (::WaitForSingleObject(thread.get(), 0) == WAIT_TIMEOUT) running.push_back(thread.get());
    } catch (...) {
        // Out of memory: reported as nothing running, so that no caller waits on a partial list.
        running.clear();
    }
    return running;
}

// Workers and their groups: a job runs on its own thread and frees what it
// holds when it returns; a group knows which of its jobs still run and waits
// for them within a limit.
#include "system/WorkerThread.h"
#include "tests/support/Polling.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

// A manual-reset event that the jobs wait on, so that a test decides when
// they end.
class CGate {
public:
    CGate() : m_hEvent(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    bool valid() const { return m_hEvent.valid(); }
    void Open() { ::SetEvent(m_hEvent.get()); }
    void Wait() const { ::WaitForSingleObject(m_hEvent.get(), INFINITE); }

private:
    CUniqueHandle m_hEvent;
};

TEST(WorkerThread, AJobRunsOnItsOwnThreadAndFreesItsCopyWhenItReturns) {
    const auto held = std::make_shared<int>(7);
    const auto ranOn = std::make_shared<DWORD>(0);
    CUniqueHandle worker = StartWorkerThread([held, ranOn] { *ranOn = ::GetCurrentThreadId(); });
    ASSERT_TRUE(worker.valid());
    ASSERT_EQ(::WaitForSingleObject(worker.get(), 60000), WAIT_OBJECT_0);
    EXPECT_NE(*ranOn, 0u);
    EXPECT_NE(*ranOn, ::GetCurrentThreadId());
    EXPECT_EQ(held.use_count(), 1) << "the thread kept its copy of the job";
}

TEST(WorkerThread, AnExceptionEndsOnlyTheJob) {
    CUniqueHandle worker = StartWorkerThread([] { throw std::runtime_error("contained"); });
    ASSERT_TRUE(worker.valid());
    ASSERT_EQ(::WaitForSingleObject(worker.get(), 60000), WAIT_OBJECT_0);
    DWORD exitCode = 1;
    ASSERT_TRUE(::GetExitCodeThread(worker.get(), &exitCode));
    EXPECT_EQ(exitCode, 0u);
}

TEST(WorkerGroup, KnowsWhichJobsStillRunAndWaitsWithinItsLimit) {
    CGate gate;
    ASSERT_TRUE(gate.valid());
    CWorkerGroup group;
    EXPECT_TRUE(group.Running().empty());
    EXPECT_TRUE(group.WaitAll(0)) << "no job: nothing to wait for";
    for (int job = 0; job < 2; ++job) ASSERT_TRUE(group.Start([&gate] { gate.Wait(); }));
    EXPECT_EQ(group.StartedCount(), 2u);
    EXPECT_EQ(group.Running().size(), 2u);
    EXPECT_FALSE(group.WaitAll(0)) << "held jobs counted as ended";
    gate.Open();
    EXPECT_TRUE(group.WaitAll(60000));
    EXPECT_TRUE(group.Running().empty());
    EXPECT_EQ(group.StartedCount(), 2u);
}

TEST(WorkerGroup, RunningListsOnlyTheJobsThatHaveNotEnded) {
    CGate gate;
    ASSERT_TRUE(gate.valid());
    CWorkerGroup group;
    ASSERT_TRUE(group.Start([] {}));
    ASSERT_TRUE(group.Start([&gate] { gate.Wait(); }));
    // The held job never ends before the gate opens: the list shrinks to it
    // once the other job's thread has ended, and no further.
    ASSERT_TRUE(testsupport::WaitFor([&] { return group.Running().size() == 1; }, 60000));
    EXPECT_FALSE(group.WaitAll(0));
    gate.Open();
    ASSERT_TRUE(group.WaitAll(60000));
}

}  // namespace

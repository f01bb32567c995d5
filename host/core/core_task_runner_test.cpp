#include "core/core_task_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <set>

namespace vostral::core {
namespace {

TEST(ThreadPoolRunner, RunsEveryTaskBeforeShutdown)
{
    for (std::size_t threads : {1u, 2u, 4u, 8u}) {
        SCOPED_TRACE(threads);
        std::atomic<int> done = 0;
        {
            ThreadPoolRunner runner(threads);
            for (int i = 0; i < 500; ++i)
                runner.spawn([&done] { ++done; });
        }
        EXPECT_EQ(done, 500);
    }
}

TEST(ThreadPoolRunner, RunsTasksConcurrentlyOffTheCallingThread)
{
    constexpr std::size_t kThreads = 4;
    std::latch all_started(kThreads);
    std::mutex mutex;
    std::set<std::thread::id> ids;
    {
        ThreadPoolRunner runner(kThreads);
        for (std::size_t i = 0; i < kThreads; ++i) {
            runner.spawn([&] {
                {
                    std::lock_guard lock(mutex);
                    ids.insert(std::this_thread::get_id());
                }
                // Completes only when every task runs at the same time, one per worker.
                all_started.arrive_and_wait();
            });
        }
    }
    EXPECT_EQ(ids.size(), kThreads);
    EXPECT_EQ(ids.count(std::this_thread::get_id()), 0u);
}

TEST(ThreadPoolRunner, TasksMaySpawnMoreTasks)
{
    std::atomic<int> done = 0;
    {
        ThreadPoolRunner runner(2);
        for (int i = 0; i < 10; ++i) {
            runner.spawn([&] {
                runner.spawn([&done] { ++done; });
                ++done;
            });
        }
    }
    EXPECT_EQ(done, 20);
}

TEST(ThreadPoolRunner, ZeroThreadsStillRuns)
{
    std::atomic<int> done = 0;
    {
        ThreadPoolRunner runner(0);
        runner.spawn([&done] { ++done; });
    }
    EXPECT_EQ(done, 1);
}

} // namespace
} // namespace vostral::core

// Where asynchronous command bodies run: the interface, and a fixed pool of worker threads.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vostral::core {

// Runs asynchronous command bodies off the calling thread.
class TaskRunner {
public:
    virtual ~TaskRunner() = default;
    virtual void spawn(std::function<void()> task) = 0;
};

class ThreadPoolRunner final : public TaskRunner {
public:
    explicit ThreadPoolRunner(std::size_t thread_count = 4);
    // Runs every task already queued, then joins the workers.
    ~ThreadPoolRunner() override;

    ThreadPoolRunner(const ThreadPoolRunner&) = delete;
    ThreadPoolRunner& operator=(const ThreadPoolRunner&) = delete;

    void spawn(std::function<void()> task) override;

private:
    void work();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    bool m_stopping = false;
    std::vector<std::thread> m_workers;
};

} // namespace vostral::core

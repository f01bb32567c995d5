// A fixed pool of worker threads that runs the asynchronous command bodies.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "bridge/bridge_router.h"

namespace vostral::core {

class ThreadPoolRunner final : public bridge::TaskRunner {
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

#include "core/core_task_runner.h"

#include <utility>

namespace vostral::core {

ThreadPoolRunner::ThreadPoolRunner(std::size_t thread_count)
{
    if (thread_count == 0)
        thread_count = 1;
    m_workers.reserve(thread_count);
    for (std::size_t i = 0; i < thread_count; ++i)
        m_workers.emplace_back([this] { work(); });
}

ThreadPoolRunner::~ThreadPoolRunner()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
}

void ThreadPoolRunner::spawn(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void ThreadPoolRunner::work()
{
    while (true) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            // Workers leave only once the queue is drained, so every accepted task runs and
            // answers its caller even while the host shuts down.
            if (m_queue.empty())
                return;
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        if (task)
            task();
    }
}

} // namespace vostral::core

#include "shell/shell_glib.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vostral::shell {

namespace {

// Cleared when the event loop has ended, so a late task does not wait for it for ever.
std::atomic<bool> g_event_loop_running{false};

} // namespace

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

void set_event_loop_running(bool running) { g_event_loop_running = running; }

void post_to_main(std::function<void()> work)
{
    gpointer boxed = hand_to_c(std::make_unique<std::function<void()>>(std::move(work)));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        boxed, take_back_from_c<std::function<void()>>);
}

bool run_on_main_and_wait(const std::function<void()>& work)
{
    if (on_main_thread()) {
        work();
        return true;
    }
    // Shared with the main-thread source, which may outlive this wait when the loop has ended.
    struct Call {
        std::function<void()> work;
        std::mutex mutex;
        std::condition_variable done_signal;
        bool done = false;
    };
    auto call = std::make_shared<Call>();
    call->work = work;
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto& shared = *static_cast<std::shared_ptr<Call>*>(data);
            shared->work();
            std::lock_guard lock(shared->mutex);
            shared->done = true;
            shared->done_signal.notify_one();
            return G_SOURCE_REMOVE;
        },
        hand_to_c(std::make_unique<std::shared_ptr<Call>>(call)), take_back_from_c<std::shared_ptr<Call>>);
    std::unique_lock lock(call->mutex);
    while (!call->done_signal.wait_for(lock, std::chrono::milliseconds(100), [&] { return call->done; })) {
        if (!g_event_loop_running.load())
            return false;
    }
    return true;
}

} // namespace vostral::shell

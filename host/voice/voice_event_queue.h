// The room's events on their way to the page: filled from the media library's threads, emptied
// by the page's long poll.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

namespace vostral::voice {

using Json = nlohmann::json;

class EventQueue {
public:
    using Clock = std::chrono::steady_clock;

    // While the page's last take of levels with an answer is at most this old, new levels wait
    // for its next answer: the page sends its microphone every 40 ms.
    static constexpr std::chrono::milliseconds kAnswerWindow{150};

    // Beyond `capacity` queued events the oldest are dropped: a page that stopped polling must
    // not make the host hold a whole call's events.
    explicit EventQueue(std::size_t capacity = 4096, std::function<Clock::time_point()> now = Clock::now);

    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    // Any thread. A "levels" event replaces a queued one, so meter readings never pile up: the
    // page only ever wants the latest. While the page takes levels with its answers (see
    // take_answer_levels), a "levels" event is held for the next answer instead of waking the
    // poll: a poll answered twenty times a second for levels alone cost the page and the host
    // more than the levels are worth.
    void push(Json event);

    // The "levels" of the latest levels event held for an answer, if any (taken); notes that the
    // page takes its levels this way.
    [[nodiscard]] std::optional<Json> take_answer_levels();

    // Starts a poll and supersedes the one waiting before it (which then answers with nothing).
    // Returns the ticket to wait with.
    [[nodiscard]] std::uint64_t begin_poll();

    // Waits until at least one event is queued, the time-out passes, a newer poll began or the
    // queue shut down; returns the queued events (taking them) or nothing.
    [[nodiscard]] std::vector<Json> wait(std::uint64_t ticket, std::chrono::milliseconds timeout);

    // Answers every waiting poll with nothing and leaves the queued events to the next poll: a
    // poll the page began for a room it has left must not take the next room's first events.
    void end_polls();

    // Forgets every queued event (a new room starts with an empty queue).
    void clear();

    // Wakes every waiter; every later wait answers at once.
    void shutdown();

    [[nodiscard]] std::size_t size() const;

private:
    const std::size_t m_capacity;
    const std::function<Clock::time_point()> m_now;
    mutable std::mutex m_mutex;
    std::optional<Json> m_answer_levels;
    std::optional<Clock::time_point> m_answer_taken;
    std::condition_variable m_changed;
    std::deque<Json> m_events;
    std::uint64_t m_poll = 0;
    bool m_shut_down = false;
};

} // namespace vostral::voice

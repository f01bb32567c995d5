// The page's reconnection policy applied to the room library, which reconnects on its own and
// lets no one set how often or how long: the library's own attempts are counted (it reports each
// failed one in its log) and the engine gives the room up once the policy has no retry left.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

namespace vostral::voice {

struct ReconnectPolicy {
    // The delay before retry n (from 0); the retries end with the list. Empty: no retry at all.
    std::vector<std::chrono::milliseconds> retry_delays;
};

// Longest the page may ask for: more retries than this are not a policy but a wait.
inline constexpr std::size_t kMaxRetries = 10;
inline constexpr std::chrono::milliseconds kMaxRetryDelay{60'000};

// True for the library's log line of a reconnection attempt that failed.
[[nodiscard]] bool is_failed_reconnect_attempt(std::string_view message);

// One reconnection of one room, measured against the policy. Retry n is due once the delays of
// retries 0..n have passed since the connection was lost; the room is given up once every retry
// has failed and the last one was due, or, should an attempt hang (or its failure go unreported),
// `attempt_limit` after the last retry was due.
class ReconnectWatch {
public:
    using Clock = std::chrono::steady_clock;

    ReconnectWatch(ReconnectPolicy policy, std::chrono::milliseconds attempt_limit);

    // The library lost the connection and tries again; nothing while already reconnecting.
    void started(Clock::time_point now);
    void attempt_failed();
    // Reconnected, or the room is gone.
    void ended();

    [[nodiscard]] bool reconnecting() const { return m_started.has_value(); }
    [[nodiscard]] bool give_up(Clock::time_point now) const;
    // When give_up() may next turn true (none while not reconnecting).
    [[nodiscard]] std::optional<Clock::time_point> next_check() const;

private:
    [[nodiscard]] Clock::time_point last_retry_due() const;

    ReconnectPolicy m_policy;
    std::chrono::milliseconds m_attempt_limit;
    std::optional<Clock::time_point> m_started;
    std::size_t m_failed = 0;
};

} // namespace vostral::voice

/*
 * Counts the failed attempts reported between started() and ended() and turns them, with the time
 * the caller passes in, into the decision to give the room up. No clock is read and no timer is
 * set here, so the caller has to ask give_up() again at the time next_check() names.
 */
#include "voice/voice_reconnect.h"

#include <numeric>

namespace vostral::voice {

bool is_failed_reconnect_attempt(std::string_view message)
{
    // The library's own words: "resuming connection failed: ..." after a resume, "restarting
    // connection failed: ..." after a full reconnect.
    return message.starts_with("resuming connection failed") || message.starts_with("restarting connection failed");
}

ReconnectWatch::ReconnectWatch(ReconnectPolicy policy, std::chrono::milliseconds attempt_limit)
    : m_policy(std::move(policy)), m_attempt_limit(attempt_limit)
{
}

void ReconnectWatch::started(Clock::time_point now)
{
    if (m_started)
        return;
    m_started = now;
    m_failed = 0;
}

void ReconnectWatch::attempt_failed()
{
    if (m_started)
        ++m_failed;
}

void ReconnectWatch::ended()
{
    m_started.reset();
    m_failed = 0;
}

ReconnectWatch::Clock::time_point ReconnectWatch::last_retry_due() const
{
    // Callers check m_started first, since it is dereferenced here. Delays of 0 and 1000 ms give
    // the start plus 1000 ms; an empty list gives the start itself.
    return *m_started + std::accumulate(m_policy.retry_delays.begin(), m_policy.retry_delays.end(),
                                        std::chrono::milliseconds(0));
}

bool ReconnectWatch::give_up(Clock::time_point now) const
{
    if (!m_started)
        return false;
    const auto due = last_retry_due();
    if (m_failed >= m_policy.retry_delays.size() && now >= due)
        return true;
    return now >= due + m_attempt_limit;
}

std::optional<ReconnectWatch::Clock::time_point> ReconnectWatch::next_check() const
{
    if (!m_started)
        return std::nullopt;
    const auto due = last_retry_due();
    // These are the two deadlines of give_up(), so both methods have to change together.
    return m_failed >= m_policy.retry_delays.size() ? due : due + m_attempt_limit;
}

} // namespace vostral::voice

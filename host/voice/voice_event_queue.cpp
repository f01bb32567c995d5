#include "voice/voice_event_queue.h"

#include <algorithm>
#include <utility>

namespace vostral::voice {

namespace {

bool is_levels(const Json& event)
{
    auto type = event.find("type");
    return type != event.end() && type->is_string() && type->get_ref<const std::string&>() == "levels";
}

} // namespace

EventQueue::EventQueue(std::size_t capacity, std::function<Clock::time_point()> now)
    : m_capacity(std::max<std::size_t>(capacity, 1)), m_now(std::move(now))
{
}

void EventQueue::push(Json event)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_shut_down)
            return;
        const bool levels = is_levels(event);
        if (levels && m_answer_taken && m_now() - *m_answer_taken <= kAnswerWindow) {
            m_answer_levels = std::move(event);
            return;
        }
        if (levels) {
            std::erase_if(m_events, is_levels);
            m_answer_levels.reset();
        }
        m_events.push_back(std::move(event));
        while (m_events.size() > m_capacity)
            m_events.pop_front();
    }
    m_changed.notify_all();
}

std::optional<Json> EventQueue::take_answer_levels()
{
    std::lock_guard lock(m_mutex);
    m_answer_taken = m_now();
    std::optional<Json> levels;
    if (m_answer_levels) {
        levels = std::move((*m_answer_levels)["levels"]);
        m_answer_levels.reset();
    }
    return levels;
}

std::uint64_t EventQueue::begin_poll()
{
    std::uint64_t ticket;
    {
        std::lock_guard lock(m_mutex);
        ticket = ++m_poll;
    }
    m_changed.notify_all();
    return ticket;
}

std::vector<Json> EventQueue::wait(std::uint64_t ticket, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, timeout, [&] { return m_shut_down || m_poll != ticket || !m_events.empty(); });
    std::vector<Json> taken;
    if (m_shut_down || m_poll != ticket)
        return taken;
    taken.reserve(m_events.size());
    for (Json& event : m_events)
        taken.push_back(std::move(event));
    m_events.clear();
    return taken;
}

void EventQueue::end_polls()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_poll;
    }
    m_changed.notify_all();
}

void EventQueue::clear()
{
    std::lock_guard lock(m_mutex);
    m_events.clear();
    m_answer_levels.reset();
}

void EventQueue::shutdown()
{
    {
        std::lock_guard lock(m_mutex);
        m_shut_down = true;
        m_events.clear();
        m_answer_levels.reset();
    }
    m_changed.notify_all();
}

std::size_t EventQueue::size() const
{
    std::lock_guard lock(m_mutex);
    return m_events.size();
}

} // namespace vostral::voice

#include "bridge/bridge_page_guard.h"

#include "bridge/bridge_navigation.h"

namespace vostral::bridge {

void CaptureGate::top_document(std::string_view uri)
{
    top_local_ = is_local_address(uri);
    foreign_frame_ = false;
}

void CaptureGate::frame_document(std::string_view uri)
{
    if (!is_local_address(uri))
        foreign_frame_ = true;
}

bool ReloadBudget::take(Clock::time_point now)
{
    while (!reloads_.empty() && now - reloads_.front() >= period_)
        reloads_.pop_front();
    if (reloads_.size() >= max_reloads_)
        return false;
    reloads_.push_back(now);
    return true;
}

} // namespace vostral::bridge

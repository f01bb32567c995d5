#include "platform/platform_scheduling.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

namespace vostral::platform {
namespace {

// Whether a new thread of this process may take SCHED_FIFO (then gives it back).
bool new_thread_gets_fifo()
{
    pthread_t thread;
    bool granted = false;
    auto body = [](void* result) -> void* {
        sched_param param{};
        param.sched_priority = 1;
        bool ok = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
        if (ok) {
            param.sched_priority = 0;
            (void)pthread_setschedparam(pthread_self(), SCHED_OTHER, &param);
        }
        *static_cast<bool*>(result) = ok;
        return nullptr;
    };
    if (pthread_create(&thread, nullptr, body, &granted) != 0)
        return false;
    pthread_join(thread, nullptr);
    return granted;
}

// Runs in a child process of its own: the limit and the capabilities it drops are the process's
// and the thread's for good. Whatever this machine grants (an ordinary user usually has no
// real-time allowance, root has all of it), afterwards a thread started by the caller is refused.
TEST(PlatformScheduling, ThreadsStartedAfterwardsAreRefusedRealTimeScheduling)
{
    EXPECT_EXIT(
        {
            // Grant what an unprivileged user may be granted too, so the limit is tested as well.
            rlimit limit{};
            if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_max > 0) {
                limit.rlim_cur = 1;
                (void)setrlimit(RLIMIT_RTPRIO, &limit);
            }
            auto forgone = forgo_realtime_scheduling();
            if (forgone.is_error()) {
                std::fprintf(stderr, "%s\n", forgone.error().text.c_str());
                std::exit(2);
            }
            if (getrlimit(RLIMIT_RTPRIO, &limit) != 0 || limit.rlim_cur != 0)
                std::exit(3);
            std::exit(new_thread_gets_fifo() ? 4 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(PlatformScheduling, GivingUpTwiceIsHarmless)
{
    EXPECT_EXIT(
        {
            bool ok = !forgo_realtime_scheduling().is_error() && !forgo_realtime_scheduling().is_error();
            std::exit(ok && !new_thread_gets_fifo() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace vostral::platform

/*
 * Checks the reconnection watch against made-up time points, so that no test has to wait: a watch
 * is told of a loss and of failed attempts, then asked for its verdict at chosen moments after the
 * loss. Recognising the log lines is checked on its own, from a table.
 */
#include "voice/voice_reconnect.h"

#include <gtest/gtest.h>

namespace vostral::voice {
namespace {

using namespace std::chrono_literals;
using Clock = ReconnectWatch::Clock;

// The page's policy: one retry at once, one after a second, then give up.
const ReconnectPolicy kPagePolicy{{0ms, 1000ms}};
constexpr auto kAttemptLimit = 10s;

TEST(VoiceReconnect, TheLibrarysFailedAttemptsAreToldFromItsOtherLines)
{
    struct Case {
        const char* line;
        bool failed;
    };
    // The lines announcing an attempt share their first two words with those reporting a failure,
    // so a match on "resuming connection" alone would count attempts that are still running.
    for (const Case& c : {
             Case{"resuming connection failed: signal failure: transport connection error: IO error: Connection refused", true},
             Case{"restarting connection failed: signal failure: transport connection error", true},
             Case{"resuming connection... attempt: 1", false},
             Case{"restarting connection... attempt: 2", false},
             Case{"failed to reconnect to the livekit room", false},
             Case{"signal connection failed on v1 path: Connection(\"IO error\")", false},
             Case{"", false},
         }) {
        EXPECT_EQ(is_failed_reconnect_attempt(c.line), c.failed) << c.line;
    }
}

TEST(VoiceReconnect, WithTheServerGoneTheRoomIsGivenUpOnceBothRetriesFailedAndTheSecondWasDue)
{
    ReconnectWatch watch(kPagePolicy, kAttemptLimit);
    const auto lost = Clock::time_point{} + 100s;
    watch.started(lost);
    EXPECT_TRUE(watch.reconnecting());
    watch.attempt_failed();
    watch.attempt_failed();
    // Both failed at once: the second retry's second has not passed yet.
    EXPECT_FALSE(watch.give_up(lost + 999ms));
    // The delays 0 + 1000 ms put the last retry one second after the loss; with both failures
    // counted, the attempt limit is not added.
    EXPECT_EQ(watch.next_check(), lost + 1000ms);
    EXPECT_TRUE(watch.give_up(lost + 1000ms));
}

TEST(VoiceReconnect, ARetryLeftKeepsTheRoomUntilTheAttemptLimit)
{
    ReconnectWatch watch(kPagePolicy, kAttemptLimit);
    const auto lost = Clock::time_point{} + 100s;
    watch.started(lost);
    watch.attempt_failed();
    // The last retry was due after 1 s, but only one of two failures is counted, so the deadline
    // is 1 s + 10 s = 11 s after the loss.
    EXPECT_FALSE(watch.give_up(lost + 5s));
    EXPECT_EQ(watch.next_check(), lost + 1000ms + kAttemptLimit);
    EXPECT_TRUE(watch.give_up(lost + 1000ms + kAttemptLimit));
}

TEST(VoiceReconnect, AReconnectionEndsTheWatchAndALaterLossStartsAfresh)
{
    ReconnectWatch watch(kPagePolicy, kAttemptLimit);
    const auto lost = Clock::time_point{} + 100s;
    watch.started(lost);
    watch.attempt_failed();
    watch.ended();
    EXPECT_FALSE(watch.reconnecting());
    EXPECT_FALSE(watch.give_up(lost + 1h));
    EXPECT_EQ(watch.next_check(), std::nullopt);
    // Failures reported outside a reconnection count for nothing.
    watch.attempt_failed();
    watch.attempt_failed();
    const auto again = lost + 60s;
    watch.started(again);
    // A second "started" while reconnecting keeps the first start.
    watch.started(again + 5s);
    watch.attempt_failed();
    // Had any of the three earlier failures carried over, the count would have reached two and the
    // room would be given up here.
    EXPECT_FALSE(watch.give_up(again + 2s));
    watch.attempt_failed();
    // Had the second start replaced the first, the last retry would not be due before again + 6 s.
    EXPECT_TRUE(watch.give_up(again + 1000ms));
}

TEST(VoiceReconnect, APolicyWithoutRetriesGivesUpAtOnce)
{
    ReconnectWatch watch(ReconnectPolicy{}, kAttemptLimit);
    const auto lost = Clock::time_point{} + 100s;
    watch.started(lost);
    // With no delays, zero failures are enough and the deadline is the loss itself.
    EXPECT_TRUE(watch.give_up(lost));
}

} // namespace
} // namespace vostral::voice

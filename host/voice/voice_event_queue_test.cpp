#include "voice/voice_event_queue.h"

#include <gtest/gtest.h>

#include <future>

namespace vostral::voice {
namespace {

using namespace std::chrono_literals;

Json event(const char* type) { return Json{{"type", type}}; }
Json levels(double value) { return Json{{"type", "levels"}, {"levels", {{"TR_a", value}}}}; }

TEST(VoiceEventQueue, AWaitingPollAnswersAsSoonAsAnEventArrives)
{
    EventQueue queue;
    std::uint64_t ticket = queue.begin_poll();
    // Far longer than the test may take: only the event can end this wait in time.
    auto poll = std::async(std::launch::async, [&] { return queue.wait(ticket, 60s); });
    queue.push(event("participantConnected"));
    ASSERT_EQ(poll.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(poll.get(), std::vector<Json>{event("participantConnected")});
    EXPECT_EQ(queue.size(), 0u);
}

TEST(VoiceEventQueue, AnEmptyQueueAnswersNothingAfterTheTimeOut)
{
    EventQueue queue;
    EXPECT_TRUE(queue.wait(queue.begin_poll(), 10ms).empty());
}

TEST(VoiceEventQueue, OnlyTheLatestLevelsEventIsKeptAndEventsKeepTheirOrder)
{
    EventQueue queue;
    queue.push(levels(0.1));
    queue.push(event("trackSubscribed"));
    queue.push(levels(0.2));
    queue.push(event("trackMuted"));
    queue.push(levels(0.3));
    EXPECT_EQ(queue.wait(queue.begin_poll(), 0ms),
              (std::vector<Json>{event("trackSubscribed"), event("trackMuted"), levels(0.3)}));
}

TEST(VoiceEventQueue, ShutdownWakesAWaitingPollAndLaterPollsAnswerAtOnce)
{
    EventQueue queue;
    std::uint64_t ticket = queue.begin_poll();
    auto poll = std::async(std::launch::async, [&] { return queue.wait(ticket, 60s); });
    queue.shutdown();
    ASSERT_EQ(poll.wait_for(30s), std::future_status::ready);
    EXPECT_TRUE(poll.get().empty());
    queue.push(event("participantConnected"));
    EXPECT_TRUE(queue.wait(queue.begin_poll(), 60s).empty());
}

TEST(VoiceEventQueue, ANewPollSupersedesTheWaitingOneWhichLeavesTheEventsToIt)
{
    EventQueue queue;
    std::uint64_t first = queue.begin_poll();
    auto stale = std::async(std::launch::async, [&] { return queue.wait(first, 60s); });
    std::uint64_t second = queue.begin_poll();
    ASSERT_EQ(stale.wait_for(30s), std::future_status::ready);
    queue.push(event("trackPublished"));
    EXPECT_TRUE(stale.get().empty());
    EXPECT_EQ(queue.wait(second, 60s), std::vector<Json>{event("trackPublished")});
}

TEST(VoiceEventQueue, BeyondItsCapacityTheOldestEventsGo)
{
    EventQueue queue(3);
    for (const char* type : {"a", "b", "c", "d", "e"})
        queue.push(event(type));
    EXPECT_EQ(queue.wait(queue.begin_poll(), 0ms), (std::vector<Json>{event("c"), event("d"), event("e")}));
}

TEST(VoiceEventQueue, WhileThePageTakesLevelsWithItsAnswersLevelsWaitForTheNextAnswer)
{
    auto now = EventQueue::Clock::time_point{};
    EventQueue queue(4096, [&] { return now; });
    // Nobody took levels with an answer yet: they go to the poll.
    EXPECT_EQ(queue.take_answer_levels(), std::nullopt);
    queue.push(levels(0.1));
    queue.push(levels(0.2));
    EXPECT_EQ(queue.take_answer_levels(), Json({{"TR_a", 0.2}}));
    EXPECT_EQ(queue.take_answer_levels(), std::nullopt);
    queue.push(event("trackMuted"));
    EXPECT_EQ(queue.wait(queue.begin_poll(), 0ms), std::vector<Json>{event("trackMuted")});

    // The page stopped sending (muted): once its last take is older than the window, levels
    // wake the poll again and none wait for an answer.
    queue.push(levels(0.3));
    now += EventQueue::kAnswerWindow + 1ms;
    queue.push(levels(0.4));
    EXPECT_EQ(queue.wait(queue.begin_poll(), 0ms), std::vector<Json>{levels(0.4)});
    EXPECT_EQ(queue.take_answer_levels(), std::nullopt);

    // Levels held for an answer belong to the room: a new room starts without them.
    queue.push(levels(0.5));
    queue.clear();
    EXPECT_EQ(queue.take_answer_levels(), std::nullopt);
}

} // namespace
} // namespace vostral::voice

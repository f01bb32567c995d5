#include "voice/voice_engine.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "room.pb.h"

namespace vostral::voice {
namespace {

namespace proto = livekit::proto;
using namespace std::chrono_literals;

// A loopback port that was just free: bound, read back, closed.
int refused_port()
{
    const int socket_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_GE(socket_fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    EXPECT_EQ(::getsockname(socket_fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ::close(socket_fd);
    return ntohs(address.sin_port);
}

TEST(VoiceEngine, ARefusedMediaServerFailsWithinTheTimeOutAndTheEngineStaysUsable)
{
    EventQueue events;
    auto opened = FfiRoomEngine::open(events, FfiEngineOptions{});
    ASSERT_FALSE(opened.is_error()) << opened.error().text;
    auto engine = opened.release_value();

    const std::string token = "eyJhbGciOiJIUzI1NiJ9.secret-token-of-the-test";
    const auto started = std::chrono::steady_clock::now();
    auto joined = engine->connect("ws://127.0.0.1:" + std::to_string(refused_port()), token, std::nullopt);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(joined.is_error());
    EXPECT_FALSE(joined.error().text.empty());
    EXPECT_EQ(joined.error().text.find(token), std::string::npos) << joined.error().text;
    EXPECT_LT(took, 21s);

    // Not in a room: the room's commands say so, leaving is nothing.
    EXPECT_EQ(engine->publish_audio("microphone", 64000, true).error().text, kNotInRoom);
    EXPECT_EQ(engine->stats().error().text, kNotInRoom);
    EXPECT_EQ(engine->mute("TR_x", true).error().text, kNotInRoom);
    EXPECT_FALSE(engine->disconnect().is_error());
    EXPECT_FALSE(engine->screen_stop().is_error());
    EXPECT_EQ(engine->screen_start(30, 3000000).error().text, kScreenShareUnavailable);
    // Pushed audio without a microphone is dropped.
    engine->push_audio(std::vector<std::int16_t>(480));
    engine.reset();
    EXPECT_EQ(events.size(), 0u);
}

TEST(VoiceEngine, TheFactoryMakesOneEngineAtATimeAndSaysWhyItCannot)
{
    EventQueue events;
    EngineFactory factory = ffi_engine_factory(FfiEngineOptions{});
    auto first = factory(events);
    ASSERT_FALSE(first.is_error()) << first.error().text;
    auto second = factory(events);
    ASSERT_TRUE(second.is_error());
    EXPECT_TRUE(second.error().text.starts_with("Voice is not available: ")) << second.error().text;
}

TEST(VoiceEngine, TheTokenNeverShowsInAnErrorText)
{
    struct Case {
        const char* text;
        const char* token;
        const char* expected;
    };
    const Case cases[] = {
        {"failed: ws://h/rtc?access_token=abc.def&auto_subscribe=1", "", "failed: ws://h/rtc?access_token=***&auto_subscribe=1"},
        {"bad token abc.def here", "abc.def", "bad token *** here"},
        {"url \"ws://h/rtc?access_token=abc\" refused", "", "url \"ws://h/rtc?access_token=***\" refused"},
        {"access_token=x access_token=y", "", "access_token=*** access_token=***"},
        {"nothing secret", "abc", "nothing secret"},
        {"ConnectRequest { url: \"ws://h\", token: \"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ4In0.c2lnbmF0dXJl\" }", "",
         "ConnectRequest { url: \"ws://h\", token: \"***\" }"},
        {"eyJ alone stays", "", "eyJ alone stays"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(without_token(test.text, test.token), test.expected) << test.text;
}

TEST(VoiceEngine, EveryOwnedHandleLeftInAMessageIsDropped)
{
    proto::ConnectCallback callback;
    auto* result = callback.mutable_result();
    result->mutable_room()->mutable_handle()->set_id(0);
    result->mutable_local_participant()->mutable_handle()->set_id(0);
    auto* participant = result->add_participants();
    participant->mutable_participant()->mutable_handle()->set_id(0);
    participant->add_publications()->mutable_handle()->set_id(0);
    participant->add_publications()->mutable_handle()->set_id(0);
    // Ids that are no handle of a loaded library: dropping them is only forgetting them here.
    std::uint64_t next = 1u << 30;
    auto number = [&](proto::FfiOwnedHandle* handle) { handle->set_id(++next); };
    number(result->mutable_room()->mutable_handle());
    number(participant->mutable_publications(1)->mutable_handle());
    drop_owned_handles(callback);
    EXPECT_EQ(result->room().handle().id(), 0u);
    EXPECT_EQ(participant->publications(1).handle().id(), 0u);
}

} // namespace
} // namespace vostral::voice

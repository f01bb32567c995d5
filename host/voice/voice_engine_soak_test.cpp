// A hundred joins and leaves of a real media server by one engine, as a long day of calls does:
// nothing the engine holds of the room library (handles), and none of its threads, may be left
// behind. Needs a media server: tests/voice/engine_soak.test.mjs starts one and runs this with
// VOSTRAL_TEST_MEDIA_URL, VOSTRAL_TEST_MEDIA_KEY and VOSTRAL_TEST_MEDIA_SECRET set; without them
// it is skipped. It also runs in the sanitizer build, whose leak check covers the engine's own
// memory.
#include "voice/voice_engine.h"

#include <gtest/gtest.h>

#include <sodium.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/core_base64.h"
#include "voice/voice_ffi_client.h"

namespace vostral::voice {
namespace {

using namespace std::chrono_literals;

constexpr int kJoins = 100;

std::string base64url(std::string_view bytes)
{
    return core::encode_base64url_unpadded(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// A room token as the chat server mints it: a JWT (HS256) with the media server's key.
std::string room_token(const std::string& key, const std::string& secret, const std::string& room,
                       const std::string& identity)
{
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    const nlohmann::json claims = {
        {"iss", key},
        {"sub", identity},
        {"name", identity},
        {"nbf", now - 60},
        {"exp", now + 3600},
        {"video", {{"room", room}, {"roomJoin", true}, {"canPublish", true}, {"canSubscribe", true}}},
    };
    const std::string signed_part =
        base64url(R"({"alg":"HS256","typ":"JWT"})") + "." + base64url(claims.dump());
    std::uint8_t mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(secret.data()), secret.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(signed_part.data()),
                                  signed_part.size());
    crypto_auth_hmacsha256_final(&state, mac);
    return signed_part + "." + core::encode_base64url_unpadded(mac, sizeof mac);
}

// A field of /proc/self/status ("Threads", "VmRSS" in kB).
long status_field(const std::string& name)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(name + ":"))
            return std::strtol(line.c_str() + name.size() + 1, nullptr, 10);
    }
    return -1;
}

const char* env(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

TEST(VoiceEngineSoak, AHundredJoinsAndLeavesLeaveNoHandleAndNoThreadBehind)
{
    const char* url = env("VOSTRAL_TEST_MEDIA_URL");
    const char* key = env("VOSTRAL_TEST_MEDIA_KEY");
    const char* secret = env("VOSTRAL_TEST_MEDIA_SECRET");
    if (!url || !key || !secret)
        GTEST_SKIP() << "no media server (VOSTRAL_TEST_MEDIA_URL, _KEY, _SECRET)";
    ASSERT_GE(sodium_init(), 0);

    EventQueue events;
    auto opened = FfiRoomEngine::open(events, FfiEngineOptions{});
    ASSERT_FALSE(opened.is_error()) << opened.error().text;
    auto engine = opened.release_value();

    // One call: join, publish the microphone, speak for 100 ms, leave.
    auto call = [&](int round) {
        auto joined = engine->connect(url, room_token(key, secret, "soak", "soak"), std::nullopt);
        ASSERT_FALSE(joined.is_error()) << "join " << round << ": " << joined.error().text;
        auto sid = engine->publish_audio("microphone", 32000, true);
        ASSERT_FALSE(sid.is_error()) << "publish " << round << ": " << sid.error().text;
        for (int frame = 0; frame < 10; ++frame)
            engine->push_audio(std::vector<std::int16_t>(480, static_cast<std::int16_t>(frame * 100)));
        ASSERT_FALSE(engine->disconnect().is_error()) << "leave " << round;
    };

    // The first call sets up what the library keeps for the process (its runtime, codecs).
    call(0);
    if (HasFatalFailure())
        return;
    const long threads_after_one = status_field("Threads");
    const long rss_after_one = status_field("VmRSS");

    for (int round = 1; round < kJoins; ++round) {
        call(round);
        if (HasFatalFailure())
            return;
    }

    // What a call's last events carry (frames, tracks) is dropped as the engine's event thread gets
    // to them, and the threads of a call (and the library's name lookups, which linger a while) end
    // on their own: wait for that rather than for a fixed time. Out of a room the engine holds
    // no handle at all.
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    long threads = status_field("Threads");
    while ((FfiHandle::held() != 0 || threads > threads_after_one) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(200ms);
        threads = status_field("Threads");
    }
    EXPECT_EQ(FfiHandle::held(), 0u) << "handles still held after " << kJoins << " calls";
    EXPECT_LE(threads, threads_after_one) << "threads left after " << kJoins << " calls";

    const long rss = status_field("VmRSS");
    std::printf("[soak] %d calls: handles held %zu, threads %ld (after one: %ld), "
                "resident memory %ld kB -> %ld kB (%.1f kB per call)\n",
                kJoins, FfiHandle::held(), threads, threads_after_one, rss_after_one, rss,
                static_cast<double>(rss - rss_after_one) / (kJoins - 1));
    engine.reset();
    EXPECT_EQ(FfiHandle::held(), 0u) << "handles still held once the engine is gone";
}

} // namespace
} // namespace vostral::voice

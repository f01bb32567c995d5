/*
 * Checks where the room library is looked for and how the client behaves when driven against the
 * loaded library. The location tests need no client. The others share a fixture that opens one
 * client per test and logs its events; as only one may be open, each must be destroyed before the
 * next test starts. Loopback sockets play the media server, a closed port for quick failure and a
 * silent one for a connection that stays pending. Callbacks come on the library's threads, so
 * tests that expect them in the sink wait on a condition variable with a generous limit.
 */
#include "voice/voice_ffi_client.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <optional>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace vostral::voice {
namespace {

namespace proto = livekit::proto;
using namespace std::chrono_literals;

// Only paths are computed, so none of these files has to exist. The second candidate is relative
// to the executable's folder: /opt/build/host/voice/../lib/vostral becomes
// /opt/build/host/lib/vostral, and /usr/bin leads to /usr/lib/vostral.
TEST(FfiLibraryLocations, LooksBesideTheExecutableThenInTheInstalledFolder) {
    const auto locations = ffi_library_locations("/opt/build/host/voice/vostral_voice_tests", std::nullopt);
    ASSERT_EQ(locations.size(), 2u);
    EXPECT_EQ(locations[0].library, "/opt/build/host/voice/rtc-node.linux-x64-gnu.node");
    EXPECT_EQ(locations[0].napi_stubs, "/opt/build/host/voice/libvostral_napi_stubs.so");
    EXPECT_EQ(locations[1].library, "/opt/build/host/lib/vostral/rtc-node.linux-x64-gnu.node");

    const auto installed = ffi_library_locations("/usr/bin/vostral", std::nullopt);
    EXPECT_EQ(installed[1].library, "/usr/lib/vostral/rtc-node.linux-x64-gnu.node");
    EXPECT_EQ(installed[1].napi_stubs, "/usr/lib/vostral/libvostral_napi_stubs.so");
}

// Both candidates name the same library and differ in where the stubs are expected: first beside
// that library, then beside the executable.
TEST(FfiLibraryLocations, TheEnvironmentNamesTheOnlyLibraryConsidered) {
    const auto locations = ffi_library_locations("/usr/bin/vostral", std::string("/tmp/lk/room.node"));
    ASSERT_EQ(locations.size(), 2u);
    for (const auto& location : locations)
        EXPECT_EQ(location.library, "/tmp/lk/room.node");
    EXPECT_EQ(locations[0].napi_stubs, "/tmp/lk/libvostral_napi_stubs.so");
    EXPECT_EQ(locations[1].napi_stubs, "/usr/bin/libvostral_napi_stubs.so");
}

TEST(FfiLibraryLocations, AMissingLibraryIsAnErrorNamingWhereItLooked) {
    // Set in the real environment, because find_ffi_library reads the variable itself.
    ASSERT_EQ(setenv("VOSTRAL_LIVEKIT_FFI", "/nonexistent/room.node", 1), 0);
    const auto found = find_ffi_library();
    // Removed before the assertions, since a failing ASSERT returns at once and would leave the
    // variable set for the tests that open the library.
    unsetenv("VOSTRAL_LIVEKIT_FFI");
    ASSERT_TRUE(found.is_error());
    EXPECT_NE(found.error().text.find("the room library is missing"), std::string::npos);
    EXPECT_NE(found.error().text.find("/nonexistent/room.node"), std::string::npos);
}

// Records every event that reaches the sink.
struct EventLog {
    // Events are appended on the library's threads, so a test must hold this to read `events`.
    std::mutex mutex;
    std::vector<proto::FfiEvent> events;
    // The returned function keeps a pointer to this log, so the log must outlive the client that
    // uses it.
    FfiEventSink sink() {
        return [this](proto::FfiEvent event) {
            std::lock_guard lock(mutex);
            events.push_back(std::move(event));
        };
    }
};

// A loopback TCP port that accepts connections (the kernel completes the handshake) but never
// answers: a media server that hangs.
class SilentServer {
public:
    // The port stays 0 in the address, so the kernel picks a free one and getsockname reads it
    // back. If a step fails, m_port stays 0, which the tests check before using the server.
    SilentServer() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_fd, 8) != 0)
            return;
        socklen_t length = sizeof address;
        if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~SilentServer() {
        // Descriptors still at -1 were never opened and are skipped.
        for (const int fd : {m_accepted, m_fd}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    // Blocks until a client has connected; keeps that connection open and silent.
    bool accept_one() {
        // There is room for one connection, so call this at most once per server.
        m_accepted = ::accept(m_fd, nullptr, nullptr);
        return m_accepted >= 0;
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    [[nodiscard]] int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_accepted = -1;
    int m_port = 0;
};

proto::FfiRequest connect_request(int port, std::uint64_t timeout_ms) {
    proto::FfiRequest request;
    auto& connect = *request.mutable_connect();
    connect.set_url("ws://127.0.0.1:" + std::to_string(port));
    // Its content does not matter: nothing behind the ports used here reads it.
    connect.set_token("not-a-token");
    // No retries, so a single failed attempt settles the outcome and the wait stays close to
    // `timeout_ms`.
    connect.mutable_options()->set_join_retries(0);
    connect.mutable_options()->set_connect_timeout_ms(timeout_ms);
    return request;
}

class FfiClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = FfiClient::open();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use `client`
        // without a null check.
        ASSERT_FALSE(opened.is_error()) << opened.error().text;
        client = opened.release_value();
        client->set_event_sink(log.sink());
    }

    ErrorOr<FfiHandle> new_audio_source() {
        proto::FfiRequest request;
        auto& source = *request.mutable_new_audio_source();
        source.set_type(proto::AUDIO_SOURCE_NATIVE);
        // Rate and channel count match those in capture_request.
        source.set_sample_rate(48000);
        source.set_num_channels(1);
        auto& options = *source.mutable_options();
        options.set_echo_cancellation(false);
        options.set_noise_suppression(false);
        options.set_auto_gain_control(false);
        // TRY passes the client's error on unchanged, so a test can compare its text.
        auto response = TRY(client->request(request));
        if (!response.has_new_audio_source())
            return make_error("unexpected answer");
        // From here the returned FfiHandle owns the source, and dropping it is up to the caller.
        return FfiHandle::adopt(response.new_audio_source().source().handle());
    }

    static proto::FfiRequest capture_request(std::uint64_t source, const std::vector<std::int16_t>& samples) {
        proto::FfiRequest request;
        auto& capture = *request.mutable_capture_audio_frame();
        capture.set_source_handle(source);
        auto& buffer = *capture.mutable_buffer();
        // Only the address is sent, not the samples, so the vector must stay alive until the
        // library has finished with the frame.
        buffer.set_data_ptr(reinterpret_cast<std::uintptr_t>(samples.data()));
        buffer.set_num_channels(1);
        buffer.set_sample_rate(48000);
        // With one channel this equals the number of samples; in general it would be the size
        // divided by the channels.
        buffer.set_samples_per_channel(static_cast<std::uint32_t>(samples.size()));
        return request;
    }

    // Declared before `client` and so destroyed after it: the client's sink writes here until the
    // client is gone.
    EventLog log;
    std::unique_ptr<FfiClient> client;
};

TEST_F(FfiClientTest, OnlyOneClientAtATime) {
    // SetUp already holds the only slot, so this fails after finding and loading the library but
    // before initialising it again.
    auto second = FfiClient::open();
    ASSERT_TRUE(second.is_error());
    EXPECT_EQ(second.error().text, "the room library is already in use by another client");
}

TEST_F(FfiClientTest, AnAudioFrameIsCapturedAndItsCallbackAnswersTheRequest) {
    auto source = new_audio_source();
    ASSERT_FALSE(source.is_error()) << source.error().text;
    ASSERT_TRUE(source.value().valid());

    const std::vector<std::int16_t> samples(480, 1000); // 10 ms at 48 kHz
    auto event = client->request_async(capture_request(source.value().id(), samples), 10s);
    ASSERT_FALSE(event.is_error()) << event.error().text;
    ASSERT_TRUE(event.value().has_capture_audio_frame());
    // The streamed text is evaluated only if the expectation fails, so the optional is
    // dereferenced only when it holds a value.
    EXPECT_FALSE(callback_error(event.value()).has_value()) << *callback_error(event.value());
    EXPECT_TRUE(callback_async_id(event.value()).has_value());

    // The answered callback went to the request, not to the sink.
    std::lock_guard lock(log.mutex);
    for (const auto& seen : log.events)
        EXPECT_FALSE(seen.has_capture_audio_frame());
}

TEST_F(FfiClientTest, ADroppedHandleIsGoneFromTheLibrary) {
    auto source = new_audio_source();
    ASSERT_FALSE(source.is_error()) << source.error().text;
    FfiHandle handle = source.release_value();
    const std::uint64_t id = handle.id();

    FfiHandle moved = std::move(handle);
    // Reading the moved-from handle is well defined here: the move constructor leaves its id at 0.
    EXPECT_FALSE(handle.valid());
    EXPECT_EQ(moved.id(), id);
    moved.reset();
    EXPECT_FALSE(moved.valid());

    // Dropping it again finds nothing, and the library no longer accepts it.
    EXPECT_FALSE(loaded_ffi_library()->drop_handle(id));
    const std::vector<std::int16_t> samples(480, 0);
    auto event = client->request_async(capture_request(id, samples), 10s);
    // Refusal may take two forms: the request fails outright, or its callback reports an error.
    // Only a callback without an error fails the test.
    if (!event.is_error()) {
        EXPECT_TRUE(callback_error(event.value()).has_value());
    }
}

TEST_F(FfiClientTest, ConnectingToAClosedPortFailsWithAnErrorEvent) {
    // A loopback port that was just free: bound, read back, closed.
    const int socket_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(socket_fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the kernel for a free port. The socket never listens, and after close nothing is
    // bound there to accept the connection.
    ASSERT_EQ(::bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(socket_fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ::close(socket_fd);

    // The library's limit of 5 s lies below the 20 s wait, so its own failure event should arrive
    // before the client's timeout. A failed connection is then a successful request_async whose
    // event carries the error.
    auto event = client->request_async(connect_request(ntohs(address.sin_port), 5000), 20s);
    ASSERT_FALSE(event.is_error()) << event.error().text;
    ASSERT_TRUE(event.value().has_connect());
    const auto error = callback_error(event.value());
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->empty());
}

TEST_F(FfiClientTest, AnUnansweredRequestTimesOutAndItsLateCallbackGoesToTheSink) {
    SilentServer server;
    ASSERT_NE(server.port(), 0);
    std::mutex mutex;
    std::condition_variable arrived;
    std::optional<proto::FfiEvent> late;
    client->set_event_sink([&](proto::FfiEvent event) {
        // Other events may reach the sink too; only the connect callback may end the wait.
        if (!event.has_connect())
            return;
        std::lock_guard lock(mutex);
        late = std::move(event);
        arrived.notify_all();
    });

    // The library gives up on the silent server after its own 1 s; the request waits only 50 ms.
    auto answer = client->request_async(connect_request(server.port(), 1000), 50ms);
    ASSERT_TRUE(answer.is_error());
    // A timeout below one second is printed in milliseconds.
    EXPECT_EQ(answer.error().text, "no answer from the room library within 50 ms");

    std::unique_lock lock(mutex);
    // The wait releases the mutex so that the sink can store the event, and the condition also
    // covers one stored before the lock was taken. 30 s is only an upper limit; about 1 s is
    // expected.
    ASSERT_TRUE(arrived.wait_for(lock, 30s, [&] { return late.has_value(); }));
    // Reaching the sink shows that the timed-out request had removed its registration.
    EXPECT_TRUE(callback_error(*late).has_value());
}

TEST_F(FfiClientTest, DisposeWakesAWaitingRequest) {
    SilentServer server;
    ASSERT_NE(server.port(), 0);
    // Written by the waiter and read only after join, so it needs no lock.
    std::optional<ErrorOr<proto::FfiEvent>> answer;
    // Both limits are 60 s, far longer than the test should take, so that dispose is what ends the
    // wait.
    std::thread waiter([&] { answer.emplace(client->request_async(connect_request(server.port(), 60000), 60s)); });
    // Once the library is connecting, the request is registered and waiting for its callback.
    const bool connected = server.accept_one();
    ASSERT_FALSE(client->dispose().is_error());
    waiter.join();
    // Checked after the join, because leaving the test with a joinable std::thread would terminate
    // the program.
    ASSERT_TRUE(connected);
    ASSERT_TRUE(answer.has_value());
    ASSERT_TRUE(answer->is_error());
    EXPECT_EQ(answer->error().text, "the room engine has been shut down");
}

TEST_F(FfiClientTest, TheSinkCannotShutTheLibraryDown) {
    auto source = new_audio_source();
    ASSERT_FALSE(source.is_error()) << source.error().text;
    std::mutex mutex;
    std::condition_variable called;
    std::optional<std::string> refusal;
    bool in_event_thread = false;
    client->set_event_sink([&](proto::FfiEvent event) {
        if (!event.has_capture_audio_frame())
            return;
        // Runs inside the library's callback, so it must return the error at once and leave the
        // client open.
        auto disposed = client->dispose();
        std::lock_guard lock(mutex);
        in_event_thread = on_ffi_event_thread();
        // Set on either outcome, so the wait below would also end if dispose were accepted, and
        // the text comparison would then fail.
        refusal = disposed.is_error() ? disposed.error().text : "";
        called.notify_all();
    });

    // Sent without waiting: its callback is nobody's, so it reaches the sink.
    const std::vector<std::int16_t> samples(480, 0);
    // Plain request() registers no waiter and leaves `request_async_id` unset. `samples` stays
    // alive through the wait below, which ends once the callback has come.
    auto sent = client->request(capture_request(source.value().id(), samples));
    ASSERT_FALSE(sent.is_error()) << sent.error().text;

    std::unique_lock lock(mutex);
    ASSERT_TRUE(called.wait_for(lock, 30s, [&] { return refusal.has_value(); }));
    EXPECT_TRUE(in_event_thread);
    EXPECT_EQ(*refusal, "the room library cannot be shut down from its own thread");
    // The flag is per thread: set in the sink, but not on the test's own thread.
    EXPECT_FALSE(on_ffi_event_thread());
}

TEST_F(FfiClientTest, NothingIsRequestedAfterDispose) {
    ASSERT_FALSE(client->dispose().is_error());
    // A repeated dispose reports success and does nothing.
    ASSERT_FALSE(client->dispose().is_error());
    auto source = new_audio_source();
    ASSERT_TRUE(source.is_error());
    // The refusal comes from request(), before anything is encoded or sent.
    EXPECT_EQ(source.error().text, "the room engine has been shut down");
}

TEST_F(FfiClientTest, ARequestWithoutItsRequiredFieldsIsNotSent) {
    proto::FfiRequest request;
    // The required buffer is left out, so the client refuses the request and names the field by
    // its path. The handle value 1 never reaches the library.
    request.mutable_capture_audio_frame()->set_source_handle(1);
    auto answer = client->request(request);
    ASSERT_TRUE(answer.is_error());
    EXPECT_NE(answer.error().text.find("capture_audio_frame.buffer"), std::string::npos) << answer.error().text;
}

TEST_F(FfiClientTest, OnlyRequestsWithACallbackIdCanWait) {
    proto::FfiRequest request;
    // This message has no `request_async_id`, so request_async refuses it before sending and the 1
    // s wait never begins. Its other missing fields do not matter, because that check comes later,
    // in request().
    request.mutable_new_audio_source()->set_type(proto::AUDIO_SOURCE_NATIVE);
    auto answer = client->request_async(request, 1s);
    ASSERT_TRUE(answer.is_error());
    EXPECT_EQ(answer.error().text, "not an asynchronous room request");
}

} // namespace
} // namespace vostral::voice

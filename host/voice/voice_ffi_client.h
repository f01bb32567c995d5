// The host's connection to LiveKit's room library: requests and responses, the events it sends
// from its own threads, owned handles, and shutdown.
//
// Threads: `request` and `request_async` may be called from any thread except the library's own
// (inside the event sink). The event sink runs on the library's threads: it must copy or move the
// event somewhere and return at once, never wait for anything and never destroy the client.
// Only one client may be open at a time, because the library has one event callback per process.
#pragma once

#include "core/core_result.h"
#include "voice/voice_ffi_library.h"

#include "ffi.pb.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace vostral::voice {

// Owns one handle of the room library (a room, track, source, frame buffer ...) and drops it when
// destroyed. Move-only. Dropping needs no client: the library stays loaded for the process.
class FfiHandle {
public:
    FfiHandle() = default;
    explicit FfiHandle(std::uint64_t id);
    static FfiHandle adopt(const livekit::proto::FfiOwnedHandle& owned) { return FfiHandle(owned.id()); }
    ~FfiHandle() { reset(); }

    FfiHandle(FfiHandle&& other) noexcept : m_id(std::exchange(other.m_id, 0)) {}
    FfiHandle& operator=(FfiHandle&& other) noexcept;
    FfiHandle(const FfiHandle&) = delete;
    FfiHandle& operator=(const FfiHandle&) = delete;

    [[nodiscard]] std::uint64_t id() const { return m_id; }
    [[nodiscard]] bool valid() const { return m_id != 0; }
    explicit operator bool() const { return valid(); }
    // Gives up ownership without dropping; returns the id.
    std::uint64_t release();
    // Drops the handle now (nothing when empty).
    void reset();

    // How many handles FfiHandle objects hold in this process right now: what a leak check counts.
    [[nodiscard]] static std::size_t held();

private:
    std::uint64_t m_id = 0;
};

using FfiEventSink = std::function<void(livekit::proto::FfiEvent)>;

struct FfiClientOptions {
    // Where the library is; empty: find_ffi_library().
    std::optional<FfiLibraryLocation> location;
    // true: the library's log lines arrive as FfiEvent logs instead of going to standard error.
    bool capture_logs = false;
    // Reported to the media server as the client's kind and version.
    std::string sdk = "cpp";
    // Empty: this program's version.
    std::string sdk_version;
};

class FfiClient {
public:
    // Loads the library (once per process) and initialises it with this client's event callback.
    [[nodiscard]] static ErrorOr<std::unique_ptr<FfiClient>> open(FfiClientOptions options = {});
    // Disposes the library's state (see dispose()).
    ~FfiClient();
    FfiClient(const FfiClient&) = delete;
    FfiClient& operator=(const FfiClient&) = delete;

    // Receives every event that no request_async() is waiting for (room and track events,
    // streams, logs, callbacks of requests nobody waits for or that timed out, which may own
    // handles to drop). Events arriving while no sink is set are dropped. Replaceable at any time.
    void set_event_sink(FfiEventSink sink);

    // One synchronous request. The error texts say what failed, for the log or the page.
    [[nodiscard]] ErrorOr<livekit::proto::FfiResponse> request(const livekit::proto::FfiRequest& request);

    // A request the library answers later with a callback event carrying the request's async id
    // (connect, publish, capture a frame ...). The client sets the request's `request_async_id`
    // itself, so the callback cannot slip past before the answer is read; waits at most `timeout`
    // for it and returns that event (which may still report an error: see callback_error()).
    [[nodiscard]] ErrorOr<livekit::proto::FfiEvent> request_async(livekit::proto::FfiRequest request,
                                                                  std::chrono::milliseconds timeout);

    // Closes every room and drops every handle in the library, wakes waiting requests with an
    // error, stops delivering events. Idempotent; must not be called on the library's threads
    // (from the sink): that is refused with an error.
    ErrorOr<void> dispose();

    struct Dispatcher;

private:
    FfiClient(const FfiFunctions* functions, std::shared_ptr<Dispatcher> dispatcher);

    const FfiFunctions* m_functions;
    std::shared_ptr<Dispatcher> m_dispatcher;
    std::atomic<bool> m_disposed{false};
};

// The async id of a callback event (the `async_id` of the event's message), if it has one.
[[nodiscard]] std::optional<std::uint64_t> callback_async_id(const livekit::proto::FfiEvent& event);

// The `error` text a callback event carries, if it carries one.
[[nodiscard]] std::optional<std::string> callback_error(const livekit::proto::FfiEvent& event);

// True on the room library's threads while they deliver an event to this process.
[[nodiscard]] bool on_ffi_event_thread();

} // namespace vostral::voice

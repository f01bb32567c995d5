/*
 * Sends protobuf requests to the room library through its loaded C functions and routes the events
 * that come back on the library's threads. A request is serialised and answered at once with a
 * response; an asynchronous one is answered again by an event carrying a matching async id. The
 * library's callback finds the open client's dispatcher through a process-wide pointer, and the
 * dispatcher hands the event to the request_async call registered under its id or else to the
 * sink. Disposal closes the dispatcher before it calls the library's own dispose, so waiters wake
 * and later events are discarded.
 */
#include "voice/voice_ffi_client.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace vostral::voice {

namespace proto = livekit::proto;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

namespace {

// True on a thread while on_ffi_event runs there. request_async and dispose read it to refuse
// calls made from inside the sink, where waiting would hold up the library's event delivery.
thread_local bool t_in_event_callback = false;

// Ids this client picks for its asynchronous requests. The library numbers its own handles and
// async ids from 1 upwards, one at a time; starting far above keeps the two ranges apart.
constexpr std::uint64_t kFirstClientAsyncId = std::uint64_t{1} << 52;

// The message set in the "message" oneof of a request, response or event.
const Message* oneof_message(const Message& outer) {
    // Reflection finds the oneof by name, so one helper serves requests, responses and events
    // without a switch over their message types.
    const auto* oneof = outer.GetDescriptor()->FindOneofByName("message");
    if (!oneof)
        return nullptr;
    // Null when no case of the oneof is set, so an empty request or event yields nullptr rather
    // than a default message.
    const auto* field = outer.GetReflection()->GetOneofFieldDescriptor(outer, oneof);
    if (!field || field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE)
        return nullptr;
    return &outer.GetReflection()->GetMessage(outer, field);
}

// Writable counterpart of oneof_message. The pointer leads into `outer`, so request_async can set
// a field through it and then send `outer` itself.
Message* mutable_oneof_message(Message& outer) {
    const auto* oneof = outer.GetDescriptor()->FindOneofByName("message");
    if (!oneof)
        return nullptr;
    const auto* field = outer.GetReflection()->GetOneofFieldDescriptor(outer, oneof);
    if (!field || field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE)
        return nullptr;
    return outer.GetReflection()->MutableMessage(&outer, field);
}

// Absent, repeated or differently typed fields give nullopt. A field that exists but was not set
// gives its default value, because presence is not checked here.
std::optional<std::uint64_t> uint64_field(const Message& message, const char* name) {
    const auto* field = message.GetDescriptor()->FindFieldByName(name);
    if (!field || field->cpp_type() != FieldDescriptor::CPPTYPE_UINT64 || field->is_repeated())
        return std::nullopt;
    return message.GetReflection()->GetUInt64(message, field);
}

// Below one second the text is in whole milliseconds, otherwise in seconds rounded to the nearest
// tenth. 50 ms gives "50 ms"; 1250 ms gives (1250 + 50) / 100 = 13 tenths, so "1.3 s"; 10000 ms
// gives 100 tenths, so "10 s" without a decimal.
std::string duration_text(std::chrono::milliseconds timeout) {
    if (timeout < std::chrono::seconds(1))
        return std::to_string(timeout.count()) + " ms";
    const auto tenths = (timeout.count() + 50) / 100;
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) about `"." + string`.
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0) {
        text += '.';
        text += std::to_string(tenths % 10);
    }
    text += " s";
    return text;
}

} // namespace

// Shared between the client and the library's callback threads; outlives the client while a
// callback still holds it.
struct FfiClient::Dispatcher {
    // Guards the sink pointer, `waiting`, `next_async_id` and `closed`.
    std::mutex mutex;
    // Shared by all waiting requests, hence notify_all: each waiter rechecks its own id and sleeps
    // on if the event was not for it.
    std::condition_variable answered;
    // A shared_ptr, so that deliver can keep the sink it picked alive after unlocking, even if
    // set_event_sink replaces it meanwhile.
    std::shared_ptr<const FfiEventSink> sink;
    // Registered async ids -> their callback event once it arrived.
    std::unordered_map<std::uint64_t, std::optional<proto::FfiEvent>> waiting;
    std::uint64_t next_async_id = kFirstClientAsyncId;
    // Set by dispose and never cleared.
    bool closed = false;

    void deliver(proto::FfiEvent event) {
        std::shared_ptr<const FfiEventSink> target;
        {
            std::lock_guard lock(mutex);
            if (closed)
                return;
            if (const auto id = callback_async_id(event)) {
                const auto entry = waiting.find(*id);
                // An entry takes only its first event. A second one with the same id, or one whose
                // waiter has timed out and erased the entry, falls through to the sink.
                if (entry != waiting.end() && !entry->second) {
                    entry->second = std::move(event);
                    answered.notify_all();
                    return;
                }
            }
            target = sink;
        }
        // Called without the mutex, so a sink may call set_event_sink without deadlocking and a
        // slow one does not block other threads' requests.
        if (target && *target)
            (*target)(std::move(event));
    }
};

namespace {

// The one dispatcher the library's callback feeds (one client at a time).
std::mutex g_current_mutex;
// Filled by open and cleared by the destructor, not by dispose: a client that is disposed but
// still alive keeps a second one from opening.
std::shared_ptr<FfiClient::Dispatcher> g_current;

// The callback's arguments carry no client pointer, so the receiver has to be looked up in
// g_current.
void on_ffi_event(const std::uint8_t* data, std::size_t length) {
    t_in_event_callback = true;
    std::shared_ptr<FfiClient::Dispatcher> dispatcher;
    {
        // Only the pointer is copied under the lock. The copy keeps the dispatcher alive to the
        // end of this event even if the client is destroyed, and the sink runs without the mutex
        // that open and the destructor need.
        std::lock_guard lock(g_current_mutex);
        dispatcher = g_current;
    }
    if (dispatcher) {
        proto::FfiEvent event;
        // Partial: a message the library's newer encoder leaves short is still worth handing on.
        if (event.ParsePartialFromArray(data, static_cast<int>(length)))
            dispatcher->deliver(std::move(event));
    }
    t_in_event_callback = false;
}

} // namespace

// --- FfiHandle ------------------------------------------------------------------------------------

namespace {
// Relaxed order is enough for this tally, since no other data is published through it.
std::atomic<std::size_t> g_held_handles{0};
}

// Id 0 means "no handle" and is not counted. A non-zero id counted here is uncounted in release,
// which reset also goes through; moves pass the id on without touching the count.
FfiHandle::FfiHandle(std::uint64_t id) : m_id(id) {
    if (m_id != 0)
        g_held_handles.fetch_add(1, std::memory_order_relaxed);
}

FfiHandle& FfiHandle::operator=(FfiHandle&& other) noexcept {
    // Without this check a self-move would drop the handle and leave the object empty.
    if (this != &other) {
        reset();
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

std::uint64_t FfiHandle::release() {
    const std::uint64_t id = std::exchange(m_id, 0);
    if (id != 0)
        g_held_handles.fetch_sub(1, std::memory_order_relaxed);
    return id;
}

std::size_t FfiHandle::held() { return g_held_handles.load(std::memory_order_relaxed); }

void FfiHandle::reset() {
    // release clears the id and lowers the count before the library is called, so a repeated reset
    // finds 0 and does nothing.
    const std::uint64_t id = release();
    if (id == 0)
        return;
    if (const FfiFunctions* functions = loaded_ffi_library())
        functions->drop_handle(id);
}

// --- FfiClient ------------------------------------------------------------------------------------

ErrorOr<std::unique_ptr<FfiClient>> FfiClient::open(FfiClientOptions options) {
    const FfiLibraryLocation location = options.location ? *options.location : TRY(find_ffi_library());
    const FfiFunctions* functions = TRY(load_ffi_library(location));

    auto dispatcher = std::make_shared<Dispatcher>();
    {
        // The slot is claimed before initialize, so events sent during initialisation already find
        // a dispatcher, and a second client stops here without initialising the library again.
        std::lock_guard lock(g_current_mutex);
        if (g_current)
            return make_error("the room library is already in use by another client");
        g_current = dispatcher;
    }
    const std::string sdk_version = options.sdk_version.empty() ? VOSTRAL_VERSION : options.sdk_version;
    functions->initialize(&on_ffi_event, options.capture_logs, options.sdk.c_str(), sdk_version.c_str());
    return std::unique_ptr<FfiClient>(new FfiClient(functions, std::move(dispatcher)));
}

FfiClient::FfiClient(const FfiFunctions* functions, std::shared_ptr<Dispatcher> dispatcher)
    : m_functions(functions), m_dispatcher(std::move(dispatcher)) {}

FfiClient::~FfiClient() {
    (void)dispose();
    // Freed only after dispose, so a new client cannot initialise the library while this one is
    // still shutting it down.
    std::lock_guard lock(g_current_mutex);
    if (g_current == m_dispatcher)
        g_current.reset();
}

void FfiClient::set_event_sink(FfiEventSink sink) {
    auto shared = std::make_shared<const FfiEventSink>(std::move(sink));
    std::lock_guard lock(m_dispatcher->mutex);
    m_dispatcher->sink = std::move(shared);
}

ErrorOr<proto::FfiResponse> FfiClient::request(const proto::FfiRequest& request) {
    if (m_disposed)
        return make_error("the room engine has been shut down");
    // Checked before encoding so that the error can name the missing required fields.
    if (!request.IsInitialized())
        return make_error("incomplete request to the room library (missing " + request.InitializationErrorString() + ")");
    std::string bytes;
    if (!request.SerializeToString(&bytes))
        return make_error("cannot encode the request to the room library");

    const std::uint8_t* answer = nullptr;
    std::size_t answer_length = 0;
    FfiHandle answer_handle(m_functions->request(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                                                 &answer, &answer_length));
    // answer_handle drops the answer on every return below, after the bytes were parsed into
    // `response`; nothing returned points into the library's buffer. Handle 0 means there is no
    // answer.
    if (!answer_handle)
        return make_error("the room library refused the request");

    proto::FfiResponse response;
    // An empty answer is accepted and gives a response with no message set.
    if (answer_length > 0 && !response.ParsePartialFromArray(answer, static_cast<int>(answer_length)))
        return make_error("cannot read the room library's answer");
    return response;
}

ErrorOr<proto::FfiEvent> FfiClient::request_async(proto::FfiRequest request, std::chrono::milliseconds timeout) {
    if (on_ffi_event_thread())
        return make_error("a room request cannot wait on the room library's own thread");
    Message* inner = mutable_oneof_message(request);
    // Without a uint64 `request_async_id` no callback could be matched, so such a request, or an
    // empty one, is refused before anything is registered.
    const FieldDescriptor* id_field = inner ? inner->GetDescriptor()->FindFieldByName("request_async_id") : nullptr;
    if (!id_field || id_field->cpp_type() != FieldDescriptor::CPPTYPE_UINT64)
        return make_error("not an asynchronous room request");

    Dispatcher& dispatcher = *m_dispatcher;
    std::uint64_t async_id = 0;
    {
        std::lock_guard lock(dispatcher.mutex);
        if (dispatcher.closed)
            return make_error("the room engine has been shut down");
        // Registered before the library sees the request, because the callback may arrive on
        // another thread before request() has returned. nullopt means "no event yet".
        async_id = dispatcher.next_async_id++;
        dispatcher.waiting.emplace(async_id, std::nullopt);
    }
    inner->GetReflection()->SetUInt64(inner, id_field, async_id);

    // Takes the mutex itself, so it must not be called with the lock held.
    auto forget = [&] {
        std::lock_guard lock(dispatcher.mutex);
        dispatcher.waiting.erase(async_id);
    };
    auto response = this->request(request);
    if (response.is_error()) {
        forget();
        return response.release_error();
    }
    // The library answers with the async id its callback will carry; it takes ours, but should it
    // ever pick its own, wait for that one instead.
    if (const Message* answer = oneof_message(response.value())) {
        if (const auto answered_id = uint64_field(*answer, "async_id"); answered_id && *answered_id != async_id) {
            std::lock_guard lock(dispatcher.mutex);
            dispatcher.waiting.erase(async_id);
            async_id = *answered_id;
            dispatcher.waiting.emplace(async_id, std::nullopt);
        }
    }

    std::unique_lock lock(dispatcher.mutex);
    // The condition is tested before sleeping, so an event that came during request() is returned
    // at once. `closed` is part of it so that dispose ends the wait early.
    const bool arrived = dispatcher.answered.wait_for(lock, timeout, [&] {
        const auto entry = dispatcher.waiting.find(async_id);
        return dispatcher.closed || (entry != dispatcher.waiting.end() && entry->second.has_value());
    });
    auto entry = dispatcher.waiting.find(async_id);
    std::optional<proto::FfiEvent> event;
    // The entry goes whatever the outcome, under the same lock as the check. After a timeout a
    // late callback therefore finds no waiter and reaches the sink.
    if (entry != dispatcher.waiting.end()) {
        event = std::move(entry->second);
        dispatcher.waiting.erase(entry);
    }
    // Tested before `closed`, so an answer that arrived before shutdown is still returned.
    if (event)
        return std::move(*event);
    if (dispatcher.closed)
        return make_error("the room engine has been shut down");
    (void)arrived;
    return make_error("no answer from the room library within " + duration_text(timeout));
}

ErrorOr<void> FfiClient::dispose() {
    if (on_ffi_event_thread())
        return make_error("the room library cannot be shut down from its own thread");
    // The exchange lets one caller through; later calls return success without touching the
    // library.
    if (m_disposed.exchange(true))
        return {};
    {
        // Closing comes first, so events the library sends while disposing are discarded.
        std::lock_guard lock(m_dispatcher->mutex);
        m_dispatcher->closed = true;
        m_dispatcher->sink.reset();
    }
    m_dispatcher->answered.notify_all();
    m_functions->dispose();
    return {};
}

// --- reading callback events --------------------------------------------------------------------

std::optional<std::uint64_t> callback_async_id(const proto::FfiEvent& event) {
    // nullopt tells deliver that no request can be waiting for the event.
    const Message* inner = oneof_message(event);
    return inner ? uint64_field(*inner, "async_id") : std::nullopt;
}

std::optional<std::string> callback_error(const proto::FfiEvent& event) {
    const Message* inner = oneof_message(event);
    if (!inner)
        return std::nullopt;
    const auto* field = inner->GetDescriptor()->FindFieldByName("error");
    if (!field || field->cpp_type() != FieldDescriptor::CPPTYPE_STRING || field->is_repeated())
        return std::nullopt;
    // Separates "no error" from an error whose text is empty, which GetString alone would not.
    if (!inner->GetReflection()->HasField(*inner, field))
        return std::nullopt;
    return inner->GetReflection()->GetString(*inner, field);
}

bool on_ffi_event_thread() { return t_in_event_callback; }

} // namespace vostral::voice

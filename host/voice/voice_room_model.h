// What the host knows of the joined room (participants and their tracks) and how the room
// library's events read as the page's events. Pure bookkeeping: the handles inside the messages
// are the engine's business.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "voice/voice_room_engine.h"

#include "room.pb.h"

namespace vostral::voice {

[[nodiscard]] TrackInfo track_info_from(const livekit::proto::TrackPublicationInfo& info);
[[nodiscard]] std::string quality_name(livekit::proto::ConnectionQuality quality);
[[nodiscard]] std::string disconnect_reason_name(livekit::proto::DisconnectReason reason);

struct ModelUpdate {
    std::vector<nlohmann::json> events;  // for the page, in order
    // Subscriptions that ended with this event (their streams are to be closed).
    std::vector<std::string> ended_subscriptions;
    // The room ended (disconnected by the server, or the connection was lost for good).
    bool room_ended = false;
};

class RoomModel {
public:
    // Starts over with the room a connect answered.
    void reset(const livekit::proto::ConnectCallback::Result& result);
    void clear();

    [[nodiscard]] RoomJoined joined() const;
    [[nodiscard]] const std::string& local_identity() const { return m_local; }

    // A track this client published.
    void add_local_track(TrackInfo track);
    void remove_local_track(const std::string& sid);

    [[nodiscard]] ModelUpdate apply(const livekit::proto::RoomEvent& event);

    // Subscribed remote tracks by sid.
    [[nodiscard]] std::vector<std::string> subscriptions() const;

private:
    struct Participant {
        std::map<std::string, TrackInfo> tracks;  // published, by sid
    };

    // The known track, or a stand-in naming only its sid.
    [[nodiscard]] TrackInfo find_track(const std::string& identity, const std::string& sid) const;
    [[nodiscard]] nlohmann::json track_event(const char* type, const std::string& identity, const TrackInfo& track) const;
    void set_muted(const std::string& identity, const std::string& sid, bool muted);

    std::string m_local;
    std::vector<std::string> m_order;  // remote identities in joining order
    std::map<std::string, Participant> m_participants;  // the local one included
    struct Subscription {
        std::string identity;
        TrackInfo track;
    };
    std::map<std::string, Subscription> m_subscribed;  // by track sid
};

} // namespace vostral::voice

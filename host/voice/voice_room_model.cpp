/*
 * Keeps the state of one joined room and translates the library's room events into JSON events for
 * the page. reset() fills the state from the connect result; after that apply() takes one event at
 * a time, updates the state and returns what to tell the page and which subscriptions ended.
 * Published tracks and subscriptions are stored separately, each with its own copy of the track,
 * because either may end before the other. A disconnect empties everything, so reset() has to come
 * before the next room's events.
 */
#include "voice/voice_room_model.h"

#include <algorithm>
#include <cctype>

namespace vostral::voice {

namespace proto = livekit::proto;
using Json = nlohmann::json;

namespace {

// Any kind other than video reads as audio, an unknown one included.
std::string kind_name(proto::TrackKind kind) { return kind == proto::KIND_VIDEO ? "video" : "audio"; }

std::string source_name(proto::TrackSource source)
{
    switch (source) {
    case proto::SOURCE_CAMERA: return "camera";
    case proto::SOURCE_MICROPHONE: return "microphone";
    case proto::SOURCE_SCREENSHARE: return "screen_share";
    case proto::SOURCE_SCREENSHARE_AUDIO: return "screen_share_audio";
    default: return "unknown";
    }
}

} // namespace

TrackInfo track_info_from(const proto::TrackPublicationInfo& info)
{
    return TrackInfo{info.sid(), kind_name(info.kind()), source_name(info.source()), info.muted()};
}

std::string quality_name(proto::ConnectionQuality quality)
{
    switch (quality) {
    case proto::QUALITY_EXCELLENT: return "excellent";
    case proto::QUALITY_GOOD: return "good";
    case proto::QUALITY_POOR: return "poor";
    case proto::QUALITY_LOST: return "lost";
    default: return "unknown";
    }
}

std::string disconnect_reason_name(proto::DisconnectReason reason)
{
    std::string name = proto::DisconnectReason_Name(reason);
    // Protobuf returns an empty name for a number the enum does not define, which a newer server
    // or library could send.
    if (name.empty())
        return "unknown";
    // The parameter is unsigned char because std::tolower is undefined for negative values other
    // than EOF.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The enum's own unknown value gets the same name as an undefined number; other names are only
    // lowered, so PARTICIPANT_REMOVED becomes "participant_removed".
    return name == "unknown_reason" ? "unknown" : name;
}

void RoomModel::reset(const proto::ConnectCallback::Result& result)
{
    clear();
    m_local = result.local_participant().info().identity();
    // Creates the local entry even before anything is published. It is not put into m_order, which
    // is what keeps the local participant out of joined().
    m_participants[m_local];
    for (const auto& remote : result.participants()) {
        const std::string& identity = remote.participant().info().identity();
        // An identity listed twice gets one place in the order, and its tracks are merged under
        // that one entry.
        if (!m_participants.contains(identity))
            m_order.push_back(identity);
        Participant& participant = m_participants[identity];
        for (const auto& publication : remote.publications()) {
            TrackInfo track = track_info_from(publication.info());
            participant.tracks[track.sid] = track;
        }
    }
}

void RoomModel::clear()
{
    m_local.clear();
    m_order.clear();
    m_participants.clear();
    m_subscribed.clear();
}

// Participants come in the order of m_order, but their tracks come sorted by sid, since they are
// kept in a map.
RoomJoined RoomModel::joined() const
{
    RoomJoined joined{m_local, {}};
    for (const std::string& identity : m_order) {
        ParticipantTracks entry{identity, {}};
        if (auto found = m_participants.find(identity); found != m_participants.end()) {
            for (const auto& [sid, track] : found->second.tracks)
                entry.tracks.push_back(track);
        }
        joined.participants.push_back(std::move(entry));
    }
    return joined;
}

// Stored under the local identity, so that a later mute or unmute event for this sid finds its
// kind and source. A track with the same sid is replaced.
void RoomModel::add_local_track(TrackInfo track)
{
    std::string sid = track.sid;
    m_participants[m_local].tracks[sid] = std::move(track);
}

void RoomModel::remove_local_track(const std::string& sid) { m_participants[m_local].tracks.erase(sid); }

std::vector<std::string> RoomModel::subscriptions() const
{
    std::vector<std::string> sids;
    for (const auto& [sid, subscription] : m_subscribed)
        sids.push_back(sid);
    return sids;
}

// Looks at the published tracks first, then at the subscription's copy, which still has the
// details when a track is unpublished before it is unsubscribed. The last resort keeps the sid and
// fills the rest with defaults, so an event about an unknown track can still be reported. The
// result is a copy, so callers may erase the stored track afterwards.
TrackInfo RoomModel::find_track(const std::string& identity, const std::string& sid) const
{
    if (auto participant = m_participants.find(identity); participant != m_participants.end()) {
        if (auto track = participant->second.tracks.find(sid); track != participant->second.tracks.end())
            return track->second;
    }
    if (auto subscribed = m_subscribed.find(sid); subscribed != m_subscribed.end())
        return subscribed->second.track;
    return TrackInfo{sid, "audio", "unknown", false};
}

Json RoomModel::track_event(const char* type, const std::string& identity, const TrackInfo& track) const
{
    return Json{{"type", type}, {"identity", identity}, {"track", to_json(track)}};
}

// Updates both copies of the track. If the subscription's copy were left out, an unsubscribe
// arriving after the unpublish would report an outdated mute state. A sid found in neither place
// changes nothing.
void RoomModel::set_muted(const std::string& identity, const std::string& sid, bool muted)
{
    if (auto participant = m_participants.find(identity); participant != m_participants.end()) {
        if (auto track = participant->second.tracks.find(sid); track != participant->second.tracks.end())
            track->second.muted = muted;
    }
    if (auto subscribed = m_subscribed.find(sid); subscribed != m_subscribed.end())
        subscribed->second.track.muted = muted;
}

ModelUpdate RoomModel::apply(const proto::RoomEvent& event)
{
    ModelUpdate update;
    switch (event.message_case()) {
    case proto::RoomEvent::kParticipantConnected: {
        const std::string& identity = event.participant_connected().info().info().identity();
        // The local participant already has its entry from reset(); announcing it here would list
        // it among the remote ones.
        if (identity.empty() || identity == m_local)
            break;
        if (!m_participants.contains(identity))
            m_order.push_back(identity);
        // Creates an empty entry for a newcomer and leaves the tracks of a known participant as
        // they are.
        m_participants[identity];
        update.events.push_back(Json{{"type", "participantConnected"}, {"identity", identity}});
        break;
    }
    case proto::RoomEvent::kParticipantDisconnected: {
        const std::string& identity = event.participant_disconnected().participant_identity();
        if (identity == m_local)
            break;
        // Subscriptions the library did not end on its own end with their participant.
        for (auto it = m_subscribed.begin(); it != m_subscribed.end();) {
            // The event and the sid are taken from the entry before it is erased, and erase()
            // supplies the next valid iterator. These events go out ahead of
            // participantDisconnected, so the page sees the tracks end before their owner leaves.
            if (it->second.identity == identity) {
                update.events.push_back(track_event("trackUnsubscribed", identity, it->second.track));
                update.ended_subscriptions.push_back(it->first);
                it = m_subscribed.erase(it);
            } else {
                ++it;
            }
        }
        // The map and the order list are cleared of the identity together; joined() would
        // otherwise still list the participant, without tracks.
        m_participants.erase(identity);
        std::erase(m_order, identity);
        update.events.push_back(Json{{"type", "participantDisconnected"}, {"identity", identity}});
        break;
    }
    case proto::RoomEvent::kTrackPublished: {
        const auto& published = event.track_published();
        TrackInfo track = track_info_from(published.publication().info());
        const std::string& identity = published.participant_identity();
        // A track can introduce a participant that was not announced before. The local identity is
        // already in the map, so its tracks do not add it to the remote order.
        if (!m_participants.contains(identity))
            m_order.push_back(identity);
        m_participants[identity].tracks[track.sid] = track;
        update.events.push_back(track_event("trackPublished", identity, track));
        break;
    }
    case proto::RoomEvent::kTrackUnpublished: {
        const auto& unpublished = event.track_unpublished();
        const std::string& identity = unpublished.participant_identity();
        // Copied before the erase below, because the event still has to describe the track. A
        // subscription to it stays until its own event ends it.
        TrackInfo track = find_track(identity, unpublished.publication_sid());
        if (auto participant = m_participants.find(identity); participant != m_participants.end())
            participant->second.tracks.erase(track.sid);
        update.events.push_back(track_event("trackUnpublished", identity, track));
        break;
    }
    case proto::RoomEvent::kTrackSubscribed: {
        const auto& subscribed = event.track_subscribed();
        const std::string& identity = subscribed.participant_identity();
        const auto& info = subscribed.track().info();
        // The stored publication supplies the source, which is not read from the track message;
        // kind and mute state are then taken from the message as the newer word. Without a known
        // publication the source stays "unknown".
        TrackInfo track = find_track(identity, info.sid());
        track.kind = kind_name(info.kind());
        track.muted = info.muted();
        m_subscribed[track.sid] = Subscription{identity, track};
        update.events.push_back(track_event("trackSubscribed", identity, track));
        break;
    }
    case proto::RoomEvent::kTrackUnsubscribed: {
        const auto& unsubscribed = event.track_unsubscribed();
        const std::string& identity = unsubscribed.participant_identity();
        TrackInfo track = find_track(identity, unsubscribed.track_sid());
        // The sid is reported as ended only if a subscription was really held, so one already
        // ended by its participant leaving is not listed again. The page's event is sent either
        // way.
        if (m_subscribed.erase(track.sid) > 0)
            update.ended_subscriptions.push_back(track.sid);
        update.events.push_back(track_event("trackUnsubscribed", identity, track));
        break;
    }
    case proto::RoomEvent::kTrackMuted:
    case proto::RoomEvent::kTrackUnmuted: {
        bool muted = event.message_case() == proto::RoomEvent::kTrackMuted;
        const std::string& identity =
            muted ? event.track_muted().participant_identity() : event.track_unmuted().participant_identity();
        const std::string& sid = muted ? event.track_muted().track_sid() : event.track_unmuted().track_sid();
        // Has to come before find_track() below, so that the event carries the new mute state.
        set_muted(identity, sid, muted);
        Json json = track_event(muted ? "trackMuted" : "trackUnmuted", identity, find_track(identity, sid));
        // Lets the page tell its own tracks from those of others without comparing identities.
        json["local"] = identity == m_local;
        update.events.push_back(std::move(json));
        break;
    }
    case proto::RoomEvent::kActiveSpeakersChanged: {
        // Starts as an array so that silence, with no speaker at all, reads as an empty list and
        // not as null.
        Json identities = Json::array();
        for (const std::string& identity : event.active_speakers_changed().participant_identities())
            identities.push_back(identity);
        update.events.push_back(Json{{"type", "activeSpeakers"}, {"identities", std::move(identities)}});
        break;
    }
    case proto::RoomEvent::kConnectionQualityChanged: {
        const auto& changed = event.connection_quality_changed();
        update.events.push_back(Json{{"type", "connectionQualityChanged"},
                                     {"identity", changed.participant_identity()},
                                     {"local", changed.participant_identity() == m_local},
                                     {"quality", quality_name(changed.quality())}});
        break;
    }
    case proto::RoomEvent::kReconnecting:
        update.events.push_back(Json{{"type", "reconnecting"}});
        break;
    case proto::RoomEvent::kReconnected:
        update.events.push_back(Json{{"type", "reconnected"}});
        break;
    case proto::RoomEvent::kDisconnected: {
        // Collected before clear() empties the map. Unlike a leaving participant, the end of the
        // room sends no trackUnsubscribed for each track; the single disconnected event stands for
        // them all.
        for (const auto& [sid, subscription] : m_subscribed)
            update.ended_subscriptions.push_back(sid);
        update.events.push_back(
            Json{{"type", "disconnected"}, {"reason", disconnect_reason_name(event.disconnected().reason())}});
        update.room_ended = true;
        // This also empties the local identity, so the engine has to take anything it still needs
        // from the update.
        clear();
        break;
    }
    default:
        // Other room events leave the state alone and return an empty update.
        break;
    }
    return update;
}

} // namespace vostral::voice

/*
 * Turns the room and track structures into JSON, with each participant's tracks nested in that
 * participant's entry.
 */
#include "voice/voice_room_engine.h"

namespace vostral::voice {

nlohmann::json to_json(const TrackInfo& track)
{
    return nlohmann::json{{"sid", track.sid}, {"kind", track.kind}, {"source", track.source}, {"muted", track.muted}};
}

nlohmann::json to_json(const RoomJoined& joined)
{
    auto participants = nlohmann::json::array();
    for (const ParticipantTracks& participant : joined.participants) {
        // Made an array explicitly because a default JSON value is null: a participant without
        // tracks has to read as an empty list.
        auto tracks = nlohmann::json::array();
        for (const TrackInfo& track : participant.tracks)
            tracks.push_back(to_json(track));
        participants.push_back(nlohmann::json{{"identity", participant.identity}, {"tracks", std::move(tracks)}});
    }
    return nlohmann::json{{"identity", joined.identity}, {"participants", std::move(participants)}};
}

} // namespace vostral::voice

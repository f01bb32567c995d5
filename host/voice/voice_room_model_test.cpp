/*
 * Drives the room model with protobuf messages written in text form and compares the JSON meant
 * for the page. One test looks at the state right after joining; another plays a whole session
 * through a single model, each step building on what the earlier ones left behind. The names of
 * disconnect reasons are checked separately.
 */
#include "voice/voice_room_model.h"

#include <gtest/gtest.h>

#include <google/protobuf/text_format.h>

namespace vostral::voice {
namespace {

namespace proto = livekit::proto;
using Json = nlohmann::json;

// Builds a message of the given type from its text form. A text that does not parse fails the test
// but does not stop it: the message is returned all the same, so later checks may fail as a
// consequence.
template <class Message>
Message parse(const std::string& text)
{
    Message message;
    // Only the fields that matter here: required ones may be left out.
    google::protobuf::TextFormat::Parser parser;
    parser.AllowPartialMessage(true);
    EXPECT_TRUE(parser.ParseFromString(text, &message)) << text;
    return message;
}

// The starting room of the tests: "me" is local, alice has a muted microphone and a screen share,
// and bob has published nothing. The screen share leaves out its mute state, which then reads as
// false.
proto::ConnectCallback::Result joined_room()
{
    return parse<proto::ConnectCallback::Result>(R"(
        room { handle { id: 1 } info { sid: "RM_1" } }
        local_participant { handle { id: 2 } info { sid: "PA_me" identity: "me" } }
        participants {
          participant { handle { id: 3 } info { sid: "PA_a" identity: "alice" } }
          publications { handle { id: 4 } info { sid: "TR_a1" kind: KIND_AUDIO source: SOURCE_MICROPHONE muted: true } }
          publications { handle { id: 5 } info { sid: "TR_a2" kind: KIND_VIDEO source: SOURCE_SCREENSHARE } }
        }
        participants { participant { handle { id: 6 } info { sid: "PA_b" identity: "bob" } } })");
}

// The local identity appears only at the top and not among the participants, and bob keeps an
// empty track list. Comparing parsed JSON makes the order of keys irrelevant, while the order of
// participants and tracks still counts.
TEST(VoiceRoomModel, AJoinedRoomListsTheOthersAndTheirTracks)
{
    RoomModel model;
    model.reset(joined_room());
    EXPECT_EQ(to_json(model.joined()), Json::parse(R"({"identity":"me","participants":[
        {"identity":"alice","tracks":[
            {"sid":"TR_a1","kind":"audio","source":"microphone","muted":true},
            {"sid":"TR_a2","kind":"video","source":"screen_share","muted":false}]},
        {"identity":"bob","tracks":[]}]})"));
}

struct Step {
    const char* event;      // RoomEvent in text form
    const char* expected;   // the page's events, a JSON array
    // The sids expected in ended_subscriptions; left out for steps that end none.
    std::vector<std::string> ended = {};
};

TEST(VoiceRoomModel, RoomEventsAsThePageSeesThem)
{
    // The order of the steps matters. For example, TR_c1 is muted in the fourth step and never
    // unmuted, so it is still reported as muted when carol leaves. TR_a2 is unpublished first, so
    // its unsubscribe can only get the source "screen_share" from the subscription's copy. TR_b1
    // was never published, which leaves its source "unknown", and it is still subscribed at the
    // end, so the disconnect has to list it as ended.
    const std::vector<Step> steps = {
        {R"(room_handle: 1 participant_connected { info { handle { id: 9 } info { identity: "carol" } } })",
         R"([{"type":"participantConnected","identity":"carol"}])"},
        {R"(room_handle: 1 track_published { participant_identity: "carol"
              publication { handle { id: 10 } info { sid: "TR_c1" kind: KIND_AUDIO source: SOURCE_MICROPHONE } } })",
         R"([{"type":"trackPublished","identity":"carol",
              "track":{"sid":"TR_c1","kind":"audio","source":"microphone","muted":false}}])"},
        // The subscription takes the source from the publication.
        {R"(room_handle: 1 track_subscribed { participant_identity: "carol"
              track { handle { id: 11 } info { sid: "TR_c1" kind: KIND_AUDIO muted: false } } })",
         R"([{"type":"trackSubscribed","identity":"carol",
              "track":{"sid":"TR_c1","kind":"audio","source":"microphone","muted":false}}])"},
        {R"(room_handle: 1 track_muted { participant_identity: "carol" track_sid: "TR_c1" })",
         R"([{"type":"trackMuted","identity":"carol","local":false,
              "track":{"sid":"TR_c1","kind":"audio","source":"microphone","muted":true}}])"},
        {R"(room_handle: 1 track_unmuted { participant_identity: "me" track_sid: "TR_mine" })",
         R"([{"type":"trackUnmuted","identity":"me","local":true,
              "track":{"sid":"TR_mine","kind":"audio","source":"microphone","muted":false}}])"},
        {R"(room_handle: 1 active_speakers_changed { participant_identities: "carol" participant_identities: "me" })",
         R"([{"type":"activeSpeakers","identities":["carol","me"]}])"},
        {R"(room_handle: 1 active_speakers_changed { })", R"([{"type":"activeSpeakers","identities":[]}])"},
        {R"(room_handle: 1 connection_quality_changed { participant_identity: "me" quality: QUALITY_EXCELLENT })",
         R"([{"type":"connectionQualityChanged","identity":"me","local":true,"quality":"excellent"}])"},
        {R"(room_handle: 1 connection_quality_changed { participant_identity: "alice" quality: QUALITY_LOST })",
         R"([{"type":"connectionQualityChanged","identity":"alice","local":false,"quality":"lost"}])"},
        {R"(room_handle: 1 connection_quality_changed { participant_identity: "alice" quality: QUALITY_POOR })",
         R"([{"type":"connectionQualityChanged","identity":"alice","local":false,"quality":"poor"}])"},
        {R"(room_handle: 1 track_subscribed { participant_identity: "alice"
              track { handle { id: 12 } info { sid: "TR_a2" kind: KIND_VIDEO muted: false } } })",
         R"([{"type":"trackSubscribed","identity":"alice",
              "track":{"sid":"TR_a2","kind":"video","source":"screen_share","muted":false}}])"},
        // Unpublished before unsubscribed: the subscription still knows the track.
        {R"(room_handle: 1 track_unpublished { participant_identity: "alice" publication_sid: "TR_a2" })",
         R"([{"type":"trackUnpublished","identity":"alice",
              "track":{"sid":"TR_a2","kind":"video","source":"screen_share","muted":false}}])"},
        {R"(room_handle: 1 track_unsubscribed { participant_identity: "alice" track_sid: "TR_a2" })",
         R"([{"type":"trackUnsubscribed","identity":"alice",
              "track":{"sid":"TR_a2","kind":"video","source":"screen_share","muted":false}}])",
         {"TR_a2"}},
        // A participant leaving ends what is still subscribed of theirs.
        {R"(room_handle: 1 participant_disconnected { participant_identity: "carol" })",
         R"([{"type":"trackUnsubscribed","identity":"carol",
              "track":{"sid":"TR_c1","kind":"audio","source":"microphone","muted":true}},
             {"type":"participantDisconnected","identity":"carol"}])",
         {"TR_c1"}},
        // The connection lost and back again: the page shows it.
        {R"(room_handle: 1 reconnecting { })", R"([{"type":"reconnecting"}])"},
        {R"(room_handle: 1 reconnected { })", R"([{"type":"reconnected"}])"},
        // Events the page does not follow.
        {R"(room_handle: 1 room_metadata_changed { metadata: "x" })", "[]"},
        {R"(room_handle: 1 track_subscribed { participant_identity: "bob"
              track { handle { id: 13 } info { sid: "TR_b1" kind: KIND_AUDIO muted: false } } })",
         R"([{"type":"trackSubscribed","identity":"bob",
              "track":{"sid":"TR_b1","kind":"audio","source":"unknown","muted":false}}])"},
        {R"(room_handle: 1 disconnected { reason: PARTICIPANT_REMOVED })",
         R"([{"type":"disconnected","reason":"participant_removed"}])", {"TR_b1"}},
    };
    RoomModel model;
    model.reset(joined_room());
    // Added as muted, so that the unmute step has something to change: its expected event shows
    // the stored kind and source with muted false.
    model.add_local_track(TrackInfo{"TR_mine", "audio", "microphone", true});
    // One model goes through all the steps; a failure in an early step can therefore make later
    // ones fail too.
    for (const Step& step : steps) {
        // Adds the event's text to a failure message, since the checks below sit on the same lines
        // for every step.
        SCOPED_TRACE(step.event);
        ModelUpdate update = model.apply(parse<proto::RoomEvent>(step.event));
        // The list of events becomes a JSON array, so an event the page does not follow has to
        // equal "[]". The order of events within a step is checked as well.
        EXPECT_EQ(Json(update.events), Json::parse(step.expected));
        EXPECT_EQ(update.ended_subscriptions, step.ended);
    }
    // The last step disconnected the room, which has to clear the local identity along with the
    // rest.
    EXPECT_TRUE(model.local_identity().empty());
}

TEST(VoiceRoomModel, DisconnectReasonsReadAsLowerCaseNames)
{
    EXPECT_EQ(disconnect_reason_name(proto::UNKNOWN_REASON), "unknown");
    EXPECT_EQ(disconnect_reason_name(proto::CLIENT_INITIATED), "client_initiated");
    EXPECT_EQ(disconnect_reason_name(proto::DUPLICATE_IDENTITY), "duplicate_identity");
    // 999 is not a value of the enum, so protobuf has no name for it and the fallback is used.
    EXPECT_EQ(disconnect_reason_name(static_cast<proto::DisconnectReason>(999)), "unknown");
}

} // namespace
} // namespace vostral::voice

// The Room's wire form: reads members' payloads into typed requests and writes the state as the
// JSON members receive. Wire names live here and nowhere else in the Room model.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "room_state.h"

namespace room {

// A payload read into its typed request, or the error its member is answered with.
template <class T>
using Read = std::variant<T, RoomError>;

// --- frames -----------------------------------------------------------------------------------

// A member's frame: its type and payload point into the parsed envelope the caller keeps.
struct Frame {
  std::string_view type;
  const Json* payload = nullptr;  // an empty object when the message has none
  std::optional<std::string> client_op_id;
};

// The error is a protocol error, answered without an operation id.
Read<Frame> read_frame(std::string_view text, Json& envelope);
// True when a "client.hello" payload asks for state patches.
bool wants_patches(const Json& payload);

// The frames the server sends.
std::string envelope_text(std::string_view type, const Json& payload, const std::string* client_op_id = nullptr);
std::string envelope_with_payload_text(const char* type, const std::string& payload);
std::string error_text(const char* type, const RoomError& error, const std::string* client_op_id);
std::string state_message_text(const Room& room);
// The same text as the envelope around {"changes":{...}} with each changed key of the state.
std::string patch_message_text(const Room& room, const KeySet& changed);
std::string join_accepted_text(const Room& room, const std::string& member_id);
std::string blocklist_message_text(const Room& room);

// --- the Room's creation and a member's join --------------------------------------------------

struct RoomCreate {
  std::string name;  // trimmed
  std::string map_id;
  std::string mode;
  std::string language;
  int max_participants = 5;
  bool is_public = false;
  std::string map_data_revision;
  std::string task_data_revision;
};

// A body read for "POST /rooms"; its error's code is the HTTP answer's.
Read<RoomCreate> read_room_create(const Json& body);

// Each field is present only when the payload held it as a text.
struct JoinAccess {
  std::optional<std::string> kind;  // "invite" or "public"
  std::optional<std::string> invite_code;
  std::optional<std::string> room_id;
};

struct JoinProfile {
  std::string client_id;
  std::string session_id;
  std::string display_name;  // trimmed
  std::string color;
  std::string platform;
};

// A join is checked against the Room part by part, so its parts are read apart.
struct JoinIntent {
  std::optional<std::string> room_id;
  std::optional<JoinProfile> profile;  // none unless identity, name, colour, language and platform all pass
  std::optional<std::string> mode;
  JoinAccess access;
};

JoinIntent read_join_intent(const Json& payload);

// --- payloads ---------------------------------------------------------------------------------

// A chat message is read in two steps: its id is drawn once the text passes, whatever the rest holds.
Read<std::string> read_chat_text(const Json& payload);
Read<ChatSend> read_chat_send(const Json& payload, std::string text);
// The owner is left empty: it is the actor, never a payload field.
Read<ManualPin> read_manual_pin(const Json& payload);
Read<Stroke> read_stroke(const Json& payload);
Read<ObjectDelete> read_object_delete(const Json& payload);
Read<PinUpdate> read_pin_update(const Json& payload);
Read<RoomUpdate> read_room_update(const Json& payload);
Read<ProfileUpdate> read_profile_update(const Json& payload);
Read<Kick> read_kick(const Json& payload);
Read<std::string> read_unblock(const Json& payload);  // the block id
// The position of `member_id`, its `wire` written.
Read<SelfPosition> read_self_position(const Json& payload, const std::string& member_id);
// The shared task ids, lower-cased, each once, in first-seen order.
Read<std::vector<std::string>> read_task_share(const Json& payload);

// --- state ------------------------------------------------------------------------------------

// Writes the record's `wire` from its fields; a position's is written as it is read.
void write_wire(ManualPin& pin);
void write_wire(Stroke& stroke);
void write_wire(ChatMessage& message);

const char* state_key_name(StateKey key);
Json metadata_json(const Metadata& metadata);
Json member_json(const Member& member);
Json state_key_json(const Room& room, StateKey key);
Json state_json(const Room& room);
// Serialised forms written straight from the Room.
std::string state_key_text(const Room& room, StateKey key);
std::string state_text(const Room& room);
// Appends `"key":value` for one key of the state, after a comma unless it is the first.
void append_state_member(std::string& text, const Room& room, StateKey key, bool first);
Json blocklist_json(const Room& room);

}  // namespace room

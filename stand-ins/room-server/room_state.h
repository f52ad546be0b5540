// One Room's state and the operations members apply to it, as typed records. Pure: time and
// randomness come in as arguments, and each operation reports which top-level state keys changed.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace room {

using Json = nlohmann::ordered_json;

struct Now {
  std::int64_t ms = 0;  // monotonic milliseconds
  std::string iso;      // wall-clock instant, "YYYY-MM-DDThh:mm:ss.sssZ"
};

// Draws uniformly from [0, bound); tests pass a predictable one.
using RandomSource = std::function<std::uint32_t(std::uint32_t bound)>;
std::string random_token(const RandomSource& random, std::size_t length, std::string_view alphabet);

enum class StateKey { kMetadata, kMembers, kChat, kManualPins, kStrokes, kSharedTasks, kSelfPositions };
using KeySet = std::set<StateKey>;

struct CreatedObject {
  bool is_pin = false;  // otherwise a stroke
  std::string id;
  bool operator==(const CreatedObject&) const = default;
};

struct Member {
  std::string member_id;
  std::string display_name;
  std::string color;
  std::string platform;
  bool is_leader = false;
  bool is_connected = true;
  std::string client_key;    // keyed digest of the client id; the raw id is never kept
  std::string identity_key;  // keyed digest of client id and session id
  std::int64_t grace_until_ms = 0;
  std::uint64_t connection_id = 0;  // socket the member is bound to; 0 while disconnected
  std::deque<std::int64_t> chat_times;
  std::vector<CreatedObject> created_objects;  // newest last
};

struct Block {
  std::string block_id;
  std::string display_name;
  std::string kicked_at;
  std::string client_key;
};

struct Metadata {
  std::string room_id;
  std::string invite_code;
  std::string name;
  bool is_public = false;
  std::string language;
  std::string mode;
  std::string map_id;
  int max_participants = 5;
  std::string map_data_revision;
  std::string task_data_revision;
  bool operator==(const Metadata&) const = default;
};

// A JSON number kept as the member sent it, so it is written back byte for byte.
using JsonNumber = Json;

// A point on the map in percent of its box, with an optional height and floor.
struct MapPoint {
  JsonNumber x;
  JsonNumber y;
  std::optional<JsonNumber> z;
  std::optional<std::string> floor_id;
};

// The member who placed a pin or stroke, as they were named when they placed it.
struct Owner {
  std::string member_id;
  std::string display_name;
  std::string color;
};

// Pins, strokes, chat messages and positions keep their wire form in `wire`, which the codec
// writes: each patch of a list resends all of it, and only the record that changed is written anew.

struct ManualPin {
  std::string pin_id;
  std::string map_id;
  std::string type;
  MapPoint coordinate;
  std::string memo;
  std::string created_at;
  Owner owner;
  std::string wire;  // written anew whenever the pin changes
};

struct Stroke {
  std::string stroke_id;
  std::string map_id;
  std::vector<MapPoint> points;
  std::string created_at;
  Owner owner;
  std::string wire;
};

struct ChatReference {
  std::string kind;  // "manual-pin" or "task"
  std::string object_id;
  std::string map_id;
  std::string label;
};

// What a system message names; clients word it themselves from the event and these.
struct SystemParams {
  std::string name;
  std::optional<std::string> old_name;
  std::optional<std::string> new_name;
};

struct ChatMessage {
  std::string message_id;
  std::optional<std::string> member_id;  // none for system messages
  std::string author_name;
  std::string text;
  std::string created_at;
  std::optional<std::string> sound;         // user messages only
  std::optional<ChatReference> reference;   // user messages only
  std::optional<std::string> system_event;  // set exactly for system messages
  SystemParams system_params;
  std::string wire;
};

struct SelfPosition {
  std::string member_id;
  std::string map_id;
  // Kept verbatim: members compare positions exactly.
  Json coordinate;
  Json direction;
  std::string updated_at;
  std::string wire;
};

struct SharedTask {
  std::string task_id;
  std::vector<std::string> contributors;  // member ids
  bool operator==(const SharedTask&) const = default;
};

struct Room {
  Metadata metadata;
  std::vector<Member> members;
  std::vector<ChatMessage> chat;
  std::vector<ManualPin> manual_pins;
  std::vector<Stroke> strokes;
  std::vector<SelfPosition> self_positions;
  std::vector<SharedTask> shared_tasks;
  std::vector<Block> blocks;
  std::int64_t created_ms = 0;
  std::int64_t empty_since_ms = 0;
  std::optional<std::int64_t> last_reissue_ms;
  std::uint64_t sequence = 0;

  Member* find_member(std::string_view member_id);
  const Member* find_member(std::string_view member_id) const;
  const Member* leader() const;
};

struct RoomError {
  std::string code;
  std::string message;
  std::optional<std::int64_t> retry_after_ms;
};

RoomError room_error(std::string code, std::string message);

struct ApplyResult {
  std::optional<RoomError> error;
  KeySet changed;
  bool send_blocklist = false;                  // answer the actor with "room.blocklist"
  std::optional<std::string> kicked_member_id;  // its socket closes with 4003
  bool actor_left = false;
};

ApplyResult failure(RoomError error);

// --- a member's requests ----------------------------------------------------------------------

struct ChatSend {
  std::string text;
  std::optional<std::string> sound;
  std::optional<ChatReference> reference;
};

struct ObjectDelete {
  std::string object_id;
  bool any_scope = true;  // the leader may delete another member's object
};

struct PinUpdate {
  std::string pin_id;
  std::string memo;
};

// Only the fields present change.
struct RoomUpdate {
  std::optional<std::string> name;  // trimmed
  std::optional<std::string> language;
  std::optional<int> max_participants;
  std::optional<std::string> map_id;
  std::optional<bool> is_public;
};

struct ProfileUpdate {
  std::string display_name;  // trimmed
  std::string color;
};

struct Kick {
  std::string member_id;
  bool block_rejoin = true;
};

// --- operations -------------------------------------------------------------------------------
// Each applies one member's request; the actor is the member bound to the socket, never a request field.

std::string next_message_id(Room& room, const RandomSource& random);
ApplyResult send_chat(Room& room, Member& actor, std::string message_id, ChatSend send, const Now& now);
// The pin and stroke come without an owner: the actor becomes it.
ApplyResult create_pin(Room& room, Member& actor, ManualPin pin);
ApplyResult create_stroke(Room& room, Member& actor, Stroke stroke);
ApplyResult delete_pin(Room& room, const Member& actor, const ObjectDelete& request);
ApplyResult delete_stroke(Room& room, const Member& actor, const ObjectDelete& request);
ApplyResult update_pin(Room& room, const Member& actor, PinUpdate update);
ApplyResult undo(Room& room, Member& actor);
ApplyResult update_self(Room& room, Member& actor, ProfileUpdate update, const Now& now, const RandomSource& random);
ApplyResult update_position(Room& room, const Member& actor, SelfPosition position);
ApplyResult clear_position(Room& room, const Member& actor);
// The task ids the actor shares, replacing the ones it shared before.
ApplyResult share_tasks(Room& room, const Member& actor, std::vector<std::string> task_ids);
ApplyResult leave(Room& room, const std::string& actor_id, const Now& now, const RandomSource& random);
// The leader's: the caller checks that the actor leads.
ApplyResult reset_objects(Room& room);
ApplyResult update_room(Room& room, RoomUpdate update);
ApplyResult kick(Room& room, const Member& actor, const Kick& request, const Now& now, const RandomSource& random);
ApplyResult reissue_invite(Room& room, const Now& now, const RandomSource& random);
ApplyResult request_blocklist();
ApplyResult unblock(Room& room, const std::string& block_id);

// Membership changes the connection layer drives.
Member& add_member(Room& room, Member member, const Now& now, const RandomSource& random, KeySet& changed);
void remove_member(Room& room, const std::string& member_id, const char* system_event, const Now& now,
                   const RandomSource& random, KeySet& changed);
void append_system_message(Room& room, const char* event, SystemParams params, const Now& now,
                           const RandomSource& random, KeySet& changed);

}  // namespace room

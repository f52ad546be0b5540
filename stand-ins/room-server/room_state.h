// One Room's state and the operations members apply to it. Pure: time and randomness come in
// as arguments, and each operation reports which top-level state keys changed.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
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
const char* state_key_name(StateKey key);
using KeySet = std::set<StateKey>;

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
  std::vector<std::pair<bool, std::string>> created_objects;  // (is pin, id), newest last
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
};

struct Room {
  Metadata metadata;
  std::vector<Member> members;
  Json chat = Json::array();
  Json manual_pins = Json::array();
  Json strokes = Json::array();
  Json self_positions = Json::array();
  // Each position serialised, in the same order: every update resends all of them, and only the
  // one that changed is written anew. Kept in step by the operations that change the positions.
  std::vector<std::string> self_position_texts;
  std::vector<std::pair<std::string, std::vector<std::string>>> shared_tasks;  // task id -> member ids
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

struct ApplyResult {
  std::optional<RoomError> error;
  KeySet changed;
  bool send_blocklist = false;            // answer the actor with "room.blocklist"
  std::optional<std::string> kicked_member_id;  // its socket closes with 4003
  bool actor_left = false;
};

Json metadata_json(const Metadata& metadata);
Json member_json(const Member& member);
Json state_key_json(const Room& room, StateKey key);
Json state_json(const Room& room);
// Serialised forms written straight from the Room, without copying its lists.
std::string state_key_text(const Room& room, StateKey key);
std::string state_text(const Room& room);
// Appends `"key":value` for one key of the state, after a comma unless it is the first.
void append_state_member(std::string& text, const Room& room, StateKey key, bool first);
Json blocklist_json(const Room& room);

// The member's operation; the actor is the member bound to the socket, never a payload field.
ApplyResult apply_operation(Room& room, const std::string& actor_id, const std::string& type, const Json& payload,
                           const Now& now, const RandomSource& random);

// Membership changes the connection layer drives.
Member& add_member(Room& room, Member member, const Now& now, const RandomSource& random, KeySet& changed);
void remove_member(Room& room, const std::string& member_id, const char* system_event, const Now& now,
                  const RandomSource& random, KeySet& changed);
void append_system_message(Room& room, const char* event, const std::string& name, const Now& now,
                         const RandomSource& random, KeySet& changed, const Json& extra_params = Json::object());

}  // namespace room

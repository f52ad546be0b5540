/*
 * Holds Rooms and their connections in memory and answers socket events and clock ticks with a
 * list of Actions, which the caller carries out in place of any socket write here. A connection is
 * opened against a Room code, its frames pass through receive, and a join goes through admit and
 * then take_seat, which ties connection and member to each other. Operations on a Room run through
 * apply, and changes fan out through broadcast and send_to. Closing a socket only starts a grace
 * period; tick later removes the member and, in time, the empty Room. Sending reads the clock from
 * now_ms_, so an entry point that sends must set it first.
 */
#include "room_hub.h"

#include <sodium.h>

#include <algorithm>

#include "room_codec.h"
#include "room_limits.h"
#include "room_messages.h"
#include "text_rules.h"

namespace room {
namespace {

// Upper case only, so a generated code passes through normalize_room_code unchanged and can be
// compared directly with normalised input.
constexpr std::string_view kCodeAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
constexpr std::string_view kHexAlphabet = "0123456789abcdef";

}  // namespace

// Codes are compared and looked up in this form, so " ab2c " and "AB2C" name the same Room. The
// lambda takes unsigned char because std::toupper is undefined for negative values.
std::string normalize_room_code(std::string_view code) {
  std::string normalized(trim_white_space(code));
  std::transform(normalized.begin(), normalized.end(), normalized.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return normalized;
}

// The caller must normalise the id first, since "a" and "A" hash differently. A count of 0 or 1
// returns early, which also keeps the modulo from dividing by zero.
std::size_t shard_of(std::string_view normalized_room_id, std::size_t shards) {
  if (shards <= 1) return 0;
  std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a: stable across runs and platforms
  for (unsigned char c : normalized_room_id) {
    hash ^= c;
    hash *= 1099511628211ULL;
  }
  return static_cast<std::size_t>(hash % shards);
}

Hub::Hub(RandomSource random, HubOptions options) : random_(std::move(random)), options_(std::move(options)) {}

// Gives 16 hash bytes as 32 hex characters, high half of each byte first, so 0x3F becomes "3f".
// With an identity key configured the hash is keyed, and changing that key changes every digest,
// so stored member and block keys would stop matching.
std::string Hub::digest(std::string_view text) const {
  unsigned char out[16];
  const auto* key = reinterpret_cast<const unsigned char*>(options_.identity_key.data());
  crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                     options_.identity_key.empty() ? nullptr : key, options_.identity_key.size());
  std::string hex;
  for (unsigned char byte : out) {
    hex.push_back(kHexAlphabet[byte >> 4]);
    hex.push_back(kHexAlphabet[byte & 0xF]);
  }
  return hex;
}

// Validation comes before the capacity check, so a bad body gets 400 even when the server is full.
// The returned pointer refers to the stored Room, not a copy, and ends when tick erases that Room.
std::variant<const Room*, HttpError> Hub::create_room(const Json& body, const Now& now) {
  Read<RoomCreate> read = read_room_create(body);
  if (auto* error = std::get_if<RoomError>(&read))
    return HttpError{400, std::move(error->code), std::move(error->message)};
  RoomCreate& create = std::get<RoomCreate>(read);
  if (rooms_.size() >= options_.max_rooms)
    return HttpError{503, "ROOM_LIMIT", "The server holds the most Rooms it can"};

  Room room;
  // Draws until the id is unused and hashes to this shard, about four draws on average with 4
  // shards. options_.shard must be below options_.shards, or 0 when there is at most one shard;
  // otherwise the loop cannot end.
  do {
    room.metadata.room_id = random_token(random_, 6, kCodeAlphabet);
  } while (rooms_.count(room.metadata.room_id) != 0 ||
           shard_of(room.metadata.room_id, options_.shards) != options_.shard);
  // find_room_by_invite returns the first match, so two Rooms sharing an invite code would make
  // one of them unreachable by it.
  do {
    room.metadata.invite_code = random_token(random_, 10, kCodeAlphabet);
  } while (find_room_by_invite(room.metadata.invite_code) != nullptr);
  room.metadata.name = std::move(create.name);
  room.metadata.is_public = create.is_public;
  room.metadata.language = std::move(create.language);
  room.metadata.mode = std::move(create.mode);
  room.metadata.map_id = std::move(create.map_id);
  room.metadata.max_participants = create.max_participants;
  room.metadata.map_data_revision = std::move(create.map_data_revision);
  room.metadata.task_data_revision = std::move(create.task_data_revision);
  room.created_ms = now.ms;
  // A Room starts out empty, so one that nobody joins also ages out in tick.
  room.empty_since_ms = now.ms;
  // Copied first because the Room that holds the id is moved from in the same call.
  std::string id = room.metadata.room_id;
  auto [it, inserted] = rooms_.emplace(id, std::move(room));
  (void)inserted;
  return &it->second;
}

const Room* Hub::find_room(std::string_view room_id) const {
  auto it = rooms_.find(normalize_room_code(room_id));
  return it == rooms_.end() ? nullptr : &it->second;
}

// Scans every Room, as rooms_ is keyed by Room id and not by invite.
const Room* Hub::find_room_by_invite(std::string_view invite_code) const {
  std::string code = normalize_room_code(invite_code);
  for (const auto& [id, room] : rooms_) {
    if (room.metadata.invite_code == code) return &room;
  }
  return nullptr;
}

// The end time is exclusive: with silent_until_ms at 5000 the Room is silent at 4999 and speaks at
// 5000. Without a Room there is nothing to silence.
bool Hub::silent(const Room* room, std::int64_t now_ms) const {
  if (room == nullptr) return false;
  auto it = controls_.find(room->metadata.room_id);
  return it != controls_.end() && now_ms < it->second.silent_until_ms;
}

void Hub::send_to(const Room* room, std::uint64_t connection, std::string text, Actions& out) const {
  send_to(room, connection, std::make_shared<const std::string>(std::move(text)), out);
}

// Each key sets the bit at its enum value, so a key of value 2 adds 4. Values must stay below 8,
// or the cast to eight bits drops them.
std::uint8_t state_key_bits(const KeySet& keys) {
  std::uint8_t bits = 0;
  for (StateKey key : keys) bits |= static_cast<std::uint8_t>(1u << static_cast<unsigned>(key));
  return bits;
}

void Hub::send_to(const Room* room, std::uint64_t connection, std::shared_ptr<const std::string> text, Actions& out,
                  std::uint8_t state_keys) const {
  // A message for a silent Room is discarded, not queued. Close and drop actions are pushed
  // straight to the list elsewhere, so they bypass this check and the delay below.
  if (silent(room, now_ms_)) return;
  Action action;
  action.kind = Action::Kind::kSend;
  action.connection = connection;
  action.text = std::move(text);
  action.state_keys = state_keys;
  if (room != nullptr) {
    auto it = controls_.find(room->metadata.room_id);
    if (it != controls_.end()) action.delay_ms = it->second.delay_ms;
  }
  out.push_back(std::move(action));
}

// Each form of the text is built at most once, on first need, and shared by all its receivers.
// Pass 0 as the exception to leave nobody out, since 0 marks a member without a socket.
void Hub::broadcast(const Room& room, const KeySet& changed, std::uint64_t except, Actions& out) const {
  if (changed.empty()) return;
  std::shared_ptr<const std::string> patch;
  std::shared_ptr<const std::string> full;
  const std::uint8_t patch_keys = state_key_bits(changed);
  // A whole state holds every key.
  constexpr std::uint8_t kAllKeys = (1u << (static_cast<unsigned>(StateKey::kSelfPositions) + 1)) - 1;
  out.reserve(out.size() + room.members.size());
  for (const Member& member : room.members) {
    if (member.connection_id == 0 || member.connection_id == except) continue;
    auto it = connections_.find(member.connection_id);
    if (it == connections_.end()) continue;
    // The form is chosen per connection, by what its last "client.hello" asked for.
    if (it->second.patches) {
      if (!patch) patch = std::make_shared<const std::string>(patch_message_text(room, changed));
      send_to(&room, member.connection_id, patch, out, patch_keys);
    } else {
      if (!full) full = std::make_shared<const std::string>(state_message_text(room));
      send_to(&room, member.connection_id, full, out, kAllKeys);
    }
  }
}

bool Hub::joined(std::uint64_t connection) const {
  auto it = connections_.find(connection);
  return it != connections_.end() && !it->second.member_id.empty();
}

// The Room need not exist yet; it is looked up again on each message. An entry already held under
// this number is replaced, losing its membership.
void Hub::open(std::uint64_t connection, std::string_view path_room_id) {
  connections_[connection] = Connection{normalize_room_code(path_room_id), false, {}};
}

Room* Hub::room_of(const Connection& state) {
  auto it = rooms_.find(state.room_id);
  return it == rooms_.end() ? nullptr : &it->second;
}

Actions Hub::receive(std::uint64_t connection, std::string_view text, const Now& now) {
  now_ms_ = now.ms;
  Actions out;
  auto found = connections_.find(connection);
  if (found == connections_.end()) return out;
  Connection& state = found->second;
  Room* room = room_of(state);
  // Incoming messages are ignored too, so an operation sent during the silence never takes effect.
  if (silent(room, now.ms)) return out;

  // Must outlive the frame, whose type and payload point into it.
  Json envelope;
  Read<Frame> read = read_frame(text, envelope);
  if (auto* error = std::get_if<RoomError>(&read)) {
    send_to(room, connection, error_text("protocol.error", *error, nullptr), out);
    return out;
  }
  const Frame& frame = std::get<Frame>(read);
  const std::string* client_op_id = frame.client_op_id ? &*frame.client_op_id : nullptr;
  // Greeting, ping and pong are handled ahead of the membership check, so they work before a join.
  if (frame.type == "client.hello") {
    state.patches = wants_patches(*frame.payload);
    send_to(room, connection, envelope_text("server.hello", Json::object()), out);
    return out;
  }
  if (frame.type == "protocol.ping") {
    send_to(room, connection, envelope_text("protocol.pong", *frame.payload), out);
    return out;
  }
  if (frame.type == "protocol.pong") return out;
  if (frame.type == "room.join.intent") return join(connection, state, *frame.payload, client_op_id, now);
  // The Room can be missing even for a known connection, because tick erases Rooms without
  // touching connections_.
  if (state.member_id.empty() || room == nullptr) {
    send_to(room, connection,
            error_text("protocol.error", room_error("NOT_JOINED", "Join the Room first"), client_op_id), out);
    return out;
  }
  apply(connection, state, *room, frame, client_op_id, now, out);
  return out;
}

// Needs a joined connection. A refused operation is answered to its sender alone, and nothing is
// broadcast.
void Hub::apply(std::uint64_t connection, Connection& state, Room& room, const Frame& frame,
                const std::string* client_op_id, const Now& now, Actions& out) {
  ApplyResult result = apply_operation(room, state.member_id, frame.type, *frame.payload, now, random_);
  if (result.error) {
    const char* envelope_type = result.error->code == "UNKNOWN_MESSAGE" ? "protocol.error" : "room.error";
    send_to(&room, connection, error_text(envelope_type, *result.error, client_op_id), out);
    return;
  }
  if (result.kicked_member_id) {
    // The kicked member is already gone from the Room; find its socket through the connection table.
    for (auto& [id, other] : connections_) {
      // The Room is compared as well because member ids are drawn unique only within one Room.
      if (other.room_id == room.metadata.room_id && other.member_id == *result.kicked_member_id) {
        // Clearing the id ends the membership at once: a late frame gets NOT_JOINED, and closed
        // has no member to put into grace.
        other.member_id.clear();
        out.push_back(Action{Action::Kind::kClose, id, {}, 4003, "removed from the Room", 0});
      }
    }
  }
  if (result.actor_left) {
    state.member_id.clear();
    out.push_back(Action{Action::Kind::kClose, connection, {}, 1000, "left", 0});
  }
  // Nobody is excepted, so an actor still in the Room receives its own change as well. The
  // blocklist goes only to the actor.
  broadcast(room, result.changed, 0, out);
  if (result.send_blocklist) send_to(&room, connection, blocklist_message_text(room), out);
}

Actions Hub::join(std::uint64_t connection, Connection& state, const Json& payload, const std::string* client_op_id,
                  const Now& now) {
  Actions out;
  Room* room = room_of(state);
  JoinIntent intent = read_join_intent(payload);
  std::variant<Seat, RoomError> admitted = admit(state, room, intent);
  if (auto* refused = std::get_if<RoomError>(&admitted)) {
    send_to(room, connection, error_text("room.error", *refused, client_op_id), out);
    return out;
  }
  // Both dereferences rely on admit, which has already refused a missing Room and a missing
  // profile.
  take_seat(connection, state, *room, *intent.profile, std::get<Seat>(admitted), now, out);
  return out;
}

// Refusals in the order members meet them: the connection's Room, the profile, the mode, a block, the access.
std::variant<Hub::Seat, RoomError> Hub::admit(const Connection& state, Room* room, const JoinIntent& intent) const {
  if (!intent.room_id || normalize_room_code(*intent.room_id) != state.room_id) {
    return room_error("ROOM_MISMATCH", "The join names another Room than this connection");
  }
  if (room == nullptr) return room_error("ROOM_NOT_FOUND", "The Room does not exist");
  if (!state.member_id.empty()) return room_error("ALREADY_JOINED", "This connection has already joined");
  if (!intent.profile) return room_error("INVALID_PROFILE", "Display name must be 2-20 characters and colour #rrggbb");
  if (!intent.mode || *intent.mode != room->metadata.mode) {
    return room_error("MODE_MISMATCH", "The Room is for another game mode");
  }
  const JoinProfile& profile = *intent.profile;
  Seat seat;
  // The client key is the same for every session of a client id, while the identity key also
  // covers the session. One client id with two session ids therefore gets two seats, yet a single
  // block stops both.
  seat.client_key = digest("client\n" + profile.client_id);
  seat.identity_key = digest("session\n" + profile.client_id + "\n" + profile.session_id);
  bool blocked = std::any_of(room->blocks.begin(), room->blocks.end(),
                             [&](const Block& block) { return block.client_key == seat.client_key; });
  if (blocked) return room_error("ROOM_KICKED", "This device cannot rejoin this Room");
  for (Member& member : room->members) {
    // Points into room->members, so it holds only until that list changes; take_seat uses it
    // before anything is added.
    if (member.identity_key == seat.identity_key) seat.returning = &member;
  }
  // A returning member skips the access and capacity checks below, so it can reconnect to a full
  // Room, but the block check above still applies.
  if (seat.returning != nullptr) return seat;
  const JoinAccess& access = intent.access;
  bool granted = false;
  // A missing kind equals neither text, so access stays refused.
  if (access.kind == "invite") {
    granted = access.invite_code && normalize_room_code(*access.invite_code) == room->metadata.invite_code;
  } else if (access.kind == "public") {
    granted = room->metadata.is_public && access.room_id && normalize_room_code(*access.room_id) == state.room_id;
  }
  if (!granted) return room_error("ACCESS_DENIED", "The invite is no longer valid");
  // Members in their grace period still count: with a limit of 5, four connected and one briefly
  // away leave no seat for a newcomer.
  if (room->members.size() >= static_cast<std::size_t>(room->metadata.max_participants)) {
    return room_error("ROOM_FULL", "The Room is full");
  }
  return seat;
}

void Hub::take_seat(std::uint64_t connection, Connection& state, Room& room, const JoinProfile& profile,
                    const Seat& seat, const Now& now, Actions& out) {
  KeySet changed;
  std::string member_id;
  if (Member* returning = seat.returning; returning != nullptr) {
    // Same device and session: the seat is kept, even across an invite reissue.
    if (returning->connection_id != 0 && returning->connection_id != connection) {
      auto old = connections_.find(returning->connection_id);
      // The old socket loses its membership before the seat moves, so its later close cannot mark
      // the returning member as disconnected.
      if (old != connections_.end()) old->second.member_id.clear();
      out.push_back(Action{Action::Kind::kClose, returning->connection_id, {}, 1000, "replaced", 0});
    }
    returning->is_connected = true;
    returning->grace_until_ms = 0;
    returning->connection_id = connection;
    // Only the platform is refreshed; a returning member keeps the name and colour stored in the
    // Room.
    returning->platform = profile.platform;
    changed.insert(StateKey::kMembers);
    member_id = returning->member_id;
  } else {
    Member member;
    do {
      member.member_id = "member-" + random_token(random_, 16, kHexAlphabet);
    } while (room.find_member(member.member_id) != nullptr);
    member.display_name = profile.display_name;
    member.color = profile.color;
    member.platform = profile.platform;
    member.client_key = seat.client_key;
    member.identity_key = seat.identity_key;
    member.connection_id = connection;
    member_id = add_member(room, std::move(member), now, random_, changed).member_id;
  }
  state.member_id = member_id;
  // The joiner gets its acceptance and is left out of the broadcast, which tells the others.
  send_to(&room, connection, join_accepted_text(room, member_id), out);
  broadcast(room, changed, connection, out);
}

Actions Hub::closed(std::uint64_t connection, const Now& now) {
  now_ms_ = now.ms;
  Actions out;
  auto found = connections_.find(connection);
  if (found == connections_.end()) return out;
  // Copied because the entry is erased next, before the member is looked up.
  Connection state = found->second;
  connections_.erase(found);
  if (state.member_id.empty()) return out;
  auto room_it = rooms_.find(state.room_id);
  if (room_it == rooms_.end()) return out;
  Room& room = room_it->second;
  Member* member = room.find_member(state.member_id);
  // After a seat has moved to a newer socket, the close of the older one must leave the member
  // alone.
  if (member == nullptr || member->connection_id != connection) return out;
  member->connection_id = 0;
  member->is_connected = false;
  // With a grace of 30000 ms, a close at 100000 lets tick remove the member from 130000 on, unless
  // it rejoins first.
  member->grace_until_ms = now.ms + options_.grace_ms;
  broadcast(room, KeySet{StateKey::kMembers}, 0, out);
  return out;
}

Actions Hub::tick(const Now& now) {
  now_ms_ = now.ms;
  Actions out;
  for (auto it = rooms_.begin(); it != rooms_.end();) {
    Room& room = it->second;
    // Ids are collected first because remove_member alters the list being walked. All removals in
    // a Room then share one broadcast.
    std::vector<std::string> expired;
    for (const Member& member : room.members) {
      if (!member.is_connected && member.grace_until_ms <= now.ms) expired.push_back(member.member_id);
    }
    KeySet changed;
    for (const std::string& id : expired) remove_member(room, id, "member.left", now, random_, changed);
    broadcast(room, changed, 0, out);
    if (room.members.empty() && now.ms - room.empty_since_ms >= kEmptyRoomTtlMs) {
      // Erased before the Room, while the iterator still gives the id, so a later Room with the
      // same code does not inherit its silence or delay.
      controls_.erase(it->first);
      it = rooms_.erase(it);
    } else {
      ++it;
    }
  }
  return out;
}

// Covers every connection opened for the code, joined or not. The table is left as it is; entries
// go when closed is called for them.
Actions Hub::drop_room_sockets(std::string_view room_id) {
  Actions out;
  std::string id = normalize_room_code(room_id);
  for (const auto& [connection, state] : connections_) {
    if (state.room_id == id) out.push_back(Action{Action::Kind::kDrop, connection, {}, 0, {}, 0});
  }
  return out;
}

// Takes an absolute time, so a past one ends the silence. Unknown Rooms are refused before
// controls_[id] would create an entry that tick never clears.
bool Hub::silence_room(std::string_view room_id, std::int64_t until_ms) {
  std::string id = normalize_room_code(room_id);
  if (rooms_.count(id) == 0) return false;
  controls_[id].silent_until_ms = until_ms;
  return true;
}

// Applies to messages composed from now on and lasts until set again or the Room is erased; 0
// removes the delay.
bool Hub::delay_room(std::string_view room_id, std::int64_t delay_ms) {
  std::string id = normalize_room_code(room_id);
  if (rooms_.count(id) == 0) return false;
  controls_[id].delay_ms = delay_ms;
  return true;
}

}  // namespace room

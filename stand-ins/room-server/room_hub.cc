#include "room_hub.h"

#include <sodium.h>

#include <algorithm>

#include "room_codec.h"
#include "room_limits.h"
#include "text_rules.h"

namespace room {
namespace {

constexpr std::string_view kCodeAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
constexpr std::string_view kHexAlphabet = "0123456789abcdef";

const std::string* text_of(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

bool is_identity(const std::string* text) { return text != nullptr && !text->empty() && text->size() <= kMaxIdBytes; }

Json error_payload(const RoomError& error, const std::string* client_op_id) {
  Json payload = Json::object();
  payload["message"] = error.message;
  payload["code"] = error.code;
  if (client_op_id != nullptr) payload["clientOpId"] = *client_op_id;
  if (error.retry_after_ms) payload["retryAfterMs"] = *error.retry_after_ms;
  return payload;
}

bool is_envelope(const Json& value) {
  if (!value.is_object()) return false;
  auto major = value.find("protocolMajor");
  auto minor = value.find("protocolMinor");
  auto message = value.find("message");
  if (major == value.end() || !major->is_number_integer() || major->get<std::int64_t>() != 3) return false;
  if (minor == value.end() || !minor->is_number_integer() || minor->get<std::int64_t>() < 0) return false;
  if (message == value.end() || !message->is_object()) return false;
  auto type = message->find("type");
  return type != message->end() && type->is_string();
}

bool has_text(const Json& list, std::string_view text) {
  if (!list.is_array()) return false;
  return std::any_of(list.begin(), list.end(), [&](const Json& item) { return item.is_string() && item == text; });
}

HttpError bad_body(std::string message) { return HttpError{400, "INVALID_REQUEST", std::move(message)}; }

}  // namespace

std::string normalize_room_code(std::string_view code) {
  std::string normalized(trim_white_space(code));
  std::transform(normalized.begin(), normalized.end(), normalized.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return normalized;
}

// The envelope around an already serialised payload; `type` is one of the server's own names.
std::string envelope_with_payload_text(const char* type, const std::string& payload) {
  std::string text = R"({"protocolMajor":3,"protocolMinor":2,"message":{"type":")";
  text += type;
  text += R"(","payload":)";
  text += payload;
  text += "}}";
  return text;
}

std::string envelope_text(const std::string& type, const Json& payload, const std::string* client_op_id) {
  Json message = Json::object();
  message["type"] = type;
  message["payload"] = payload;
  if (client_op_id != nullptr) message["clientOpId"] = *client_op_id;
  Json envelope = Json::object();
  envelope["protocolMajor"] = 3;
  envelope["protocolMinor"] = 2;
  envelope["message"] = std::move(message);
  return envelope.dump(-1, ' ', false, Json::error_handler_t::replace);
}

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

std::variant<const Room*, HttpError> Hub::create_room(const Json& body, const Now& now) {
  if (!body.is_object()) return bad_body("Body must be a JSON object");
  const std::string* name = text_of(body, "name");
  const std::string* map_id = text_of(body, "mapId");
  const std::string* mode = text_of(body, "mode");
  const std::string* language = text_of(body, "language");
  const std::string* map_revision = text_of(body, "mapDataRevision");
  const std::string* task_revision = text_of(body, "taskDataRevision");
  auto max = body.find("maxParticipants");
  auto is_public = body.find("isPublic");
  if (name == nullptr || !is_valid_room_name(*name))
    return bad_body("Room names are 2 to 40 characters without control characters");
  if (map_id == nullptr || map_id->empty() || map_id->size() > kMaxIdBytes) return bad_body("mapId must be a map id");
  if (mode == nullptr || (*mode != "pvp-season" && *mode != "pve" && *mode != "pvp")) {
    return bad_body("mode must be pvp-season, pve or pvp");
  }
  if (language == nullptr || (*language != "ja" && *language != "en")) return bad_body("language must be ja or en");
  if (max == body.end() || !max->is_number_integer() || max->get<std::int64_t>() < kMinParticipants ||
      max->get<std::int64_t>() > kMaxParticipants) {
    return bad_body("maxParticipants must be an integer from 2 to 20");
  }
  if (is_public == body.end() || !is_public->is_boolean()) return bad_body("isPublic must be true or false");
  if (map_revision == nullptr || map_revision->size() > kMaxShortTextBytes || task_revision == nullptr ||
      task_revision->size() > kMaxShortTextBytes) {
    return bad_body("mapDataRevision and taskDataRevision must be texts");
  }
  if (rooms_.size() >= options_.max_rooms)
    return HttpError{503, "ROOM_LIMIT", "The server holds the most Rooms it can"};

  Room room;
  do {
    room.metadata.room_id = random_token(random_, 6, kCodeAlphabet);
  } while (rooms_.count(room.metadata.room_id) != 0 ||
           shard_of(room.metadata.room_id, options_.shards) != options_.shard);
  do {
    room.metadata.invite_code = random_token(random_, 10, kCodeAlphabet);
  } while (find_room_by_invite(room.metadata.invite_code) != nullptr);
  room.metadata.name = std::string(trim_white_space(*name));
  room.metadata.is_public = is_public->get<bool>();
  room.metadata.language = *language;
  room.metadata.mode = *mode;
  room.metadata.map_id = *map_id;
  room.metadata.max_participants = max->get<int>();
  room.metadata.map_data_revision = *map_revision;
  room.metadata.task_data_revision = *task_revision;
  room.created_ms = now.ms;
  room.empty_since_ms = now.ms;
  std::string id = room.metadata.room_id;
  auto [it, inserted] = rooms_.emplace(id, std::move(room));
  (void)inserted;
  return &it->second;
}

const Room* Hub::find_room(std::string_view room_id) const {
  auto it = rooms_.find(normalize_room_code(room_id));
  return it == rooms_.end() ? nullptr : &it->second;
}

const Room* Hub::find_room_by_invite(std::string_view invite_code) const {
  std::string code = normalize_room_code(invite_code);
  for (const auto& [id, room] : rooms_) {
    if (room.metadata.invite_code == code) return &room;
  }
  return nullptr;
}

bool Hub::silent(const Room* room, std::int64_t now_ms) const {
  if (room == nullptr) return false;
  auto it = controls_.find(room->metadata.room_id);
  return it != controls_.end() && now_ms < it->second.silent_until_ms;
}

void Hub::send_to(const Room* room, std::uint64_t connection, std::string text, Actions& out) const {
  send_to(room, connection, std::make_shared<const std::string>(std::move(text)), out);
}

std::uint8_t state_key_bits(const KeySet& keys) {
  std::uint8_t bits = 0;
  for (StateKey key : keys) bits |= static_cast<std::uint8_t>(1u << static_cast<unsigned>(key));
  return bits;
}

void Hub::send_to(const Room* room, std::uint64_t connection, std::shared_ptr<const std::string> text, Actions& out,
                  std::uint8_t state_keys) const {
  if (silent(room, nowMs_)) return;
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

void Hub::broadcast(const Room& room, const KeySet& changed, std::uint64_t except, Actions& out) const {
  if (changed.empty()) return;
  std::shared_ptr<const std::string> patch;
  std::shared_ptr<const std::string> full;
  const std::uint8_t patch_keys = state_key_bits(changed);
  // A whole state holds every key.
  constexpr std::uint8_t all_keys = (1u << (static_cast<unsigned>(StateKey::kSelfPositions) + 1)) - 1;
  out.reserve(out.size() + room.members.size());
  for (const Member& member : room.members) {
    if (member.connection_id == 0 || member.connection_id == except) continue;
    auto it = connections_.find(member.connection_id);
    if (it == connections_.end()) continue;
    if (it->second.patches) {
      if (!patch) {
        // Written in one piece: the same text as the envelope around {"changes":{...}}.
        std::string text = envelope_with_payload_text("room.state.patch", "{\"changes\":{");
        text.resize(text.size() - 2);  // reopens the payload the envelope closed
        bool first = true;
        for (StateKey key : changed) {
          append_state_member(text, room, key, first);
          first = false;
        }
        text += "}}}}";
        patch = std::make_shared<const std::string>(std::move(text));
      }
      send_to(&room, member.connection_id, patch, out, patch_keys);
    } else {
      if (!full) {
        full = std::make_shared<const std::string>(
            envelope_with_payload_text("room.state", "{\"state\":" + state_text(room) + "}"));
      }
      send_to(&room, member.connection_id, full, out, all_keys);
    }
  }
}

bool Hub::joined(std::uint64_t connection) const {
  auto it = connections_.find(connection);
  return it != connections_.end() && !it->second.member_id.empty();
}

void Hub::open(std::uint64_t connection, std::string_view path_room_id) {
  connections_[connection] = Connection{normalize_room_code(path_room_id), false, {}};
}

Actions Hub::receive(std::uint64_t connection, std::string_view text, const Now& now) {
  nowMs_ = now.ms;
  Actions out;
  auto found = connections_.find(connection);
  if (found == connections_.end()) return out;
  Connection& state = found->second;
  auto room_it = rooms_.find(state.room_id);
  Room* room = room_it == rooms_.end() ? nullptr : &room_it->second;
  if (silent(room, now.ms)) return out;

  auto protocol_error = [&](const char* code, const char* message, const std::string* op_id = nullptr) {
    send_to(room, connection, envelope_text("protocol.error", error_payload(RoomError{code, message, {}}, op_id)), out);
    return out;
  };
  if (text.size() > kMaxFrameBytes) return protocol_error("MESSAGE_TOO_LARGE", "Frames are limited to 64 KiB");
  Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded()) return protocol_error("INVALID_MESSAGE", "Frame is not JSON");
  if (!is_envelope(value)) return protocol_error("UNSUPPORTED_PROTOCOL", "Frame is not a protocol 3 envelope");
  const Json& message = value["message"];
  const std::string& type = message["type"].get_ref<const std::string&>();
  static const Json kNoPayload = Json::object();
  auto payload_it = message.find("payload");
  const Json& payload = payload_it != message.end() ? *payload_it : kNoPayload;
  std::optional<std::string> op_id;
  if (const std::string* given = text_of(message, "clientOpId");
      given != nullptr && given->size() <= kMaxShortTextBytes) {
    op_id = *given;
  }
  const std::string* client_op_id = op_id ? &*op_id : nullptr;

  if (type == "client.hello") {
    state.patches = payload.is_object() && has_text(payload.value("features", Json::array()), "state-patches");
    send_to(room, connection, envelope_text("server.hello", Json::object()), out);
    return out;
  }
  if (type == "protocol.ping") {
    send_to(room, connection, envelope_text("protocol.pong", payload), out);
    return out;
  }
  if (type == "protocol.pong") return out;
  if (type == "room.join.intent") return join(connection, state, payload, client_op_id, now);
  if (state.member_id.empty() || room == nullptr)
    return protocol_error("NOT_JOINED", "Join the Room first", client_op_id);

  ApplyResult result = apply_operation(*room, state.member_id, type, payload, now, random_);
  if (result.error) {
    const char* envelope_type = result.error->code == "UNKNOWN_MESSAGE" ? "protocol.error" : "room.error";
    send_to(room, connection, envelope_text(envelope_type, error_payload(*result.error, client_op_id)), out);
    return out;
  }
  if (result.kicked_member_id) {
    // The kicked member is already gone from the Room; find its socket through the connection table.
    for (auto& [id, other] : connections_) {
      if (other.room_id == room->metadata.room_id && other.member_id == *result.kicked_member_id) {
        other.member_id.clear();
        out.push_back(Action{Action::Kind::kClose, id, {}, 4003, "removed from the Room", 0});
      }
    }
  }
  if (result.actor_left) {
    state.member_id.clear();
    out.push_back(Action{Action::Kind::kClose, connection, {}, 1000, "left", 0});
  }
  broadcast(*room, result.changed, 0, out);
  if (result.send_blocklist) {
    send_to(room, connection, envelope_text("room.blocklist", Json{{"members", blocklist_json(*room)}}), out);
  }
  return out;
}

Actions Hub::join(std::uint64_t connection, Connection& state, const Json& payload, const std::string* client_op_id,
                  const Now& now) {
  Actions out;
  auto room_it = rooms_.find(state.room_id);
  Room* room = room_it == rooms_.end() ? nullptr : &room_it->second;
  auto reject = [&](const char* code, const char* message) {
    send_to(room, connection, envelope_text("room.error", error_payload(RoomError{code, message, {}}, client_op_id)),
            out);
    return out;
  };
  const std::string* room_id = text_of(payload, "roomId");
  if (room_id == nullptr || normalize_room_code(*room_id) != state.room_id) {
    return reject("ROOM_MISMATCH", "The join names another Room than this connection");
  }
  if (room == nullptr) return reject("ROOM_NOT_FOUND", "The Room does not exist");
  if (!state.member_id.empty()) return reject("ALREADY_JOINED", "This connection has already joined");
  const std::string* client_id = text_of(payload, "clientId");
  const std::string* session_id = text_of(payload, "sessionId");
  const std::string* display_name = text_of(payload, "displayName");
  const std::string* color = text_of(payload, "color");
  const std::string* language = text_of(payload, "language");
  const std::string* platform = text_of(payload, "platform");
  if (!is_identity(client_id) || !is_identity(session_id) || display_name == nullptr ||
      !is_valid_display_name(*display_name) || color == nullptr || !is_valid_color(*color) || language == nullptr ||
      (*language != "ja" && *language != "en") || platform == nullptr ||
      (*platform != "desktop" && *platform != "browser")) {
    return reject("INVALID_PROFILE", "Display name must be 2-20 characters and colour #rrggbb");
  }
  const std::string* mode = text_of(payload, "mode");
  if (mode == nullptr || *mode != room->metadata.mode)
    return reject("MODE_MISMATCH", "The Room is for another game mode");
  std::string client_key = digest("client\n" + *client_id);
  std::string identity_key = digest("session\n" + *client_id + "\n" + *session_id);
  bool blocked = std::any_of(room->blocks.begin(), room->blocks.end(),
                             [&](const Block& block) { return block.client_key == client_key; });
  if (blocked) return reject("ROOM_KICKED", "This device cannot rejoin this Room");

  Member* returning = nullptr;
  for (Member& member : room->members) {
    if (member.identity_key == identity_key) returning = &member;
  }
  if (returning == nullptr) {
    const Json* access = payload.is_object() && payload.contains("access") ? &payload["access"] : nullptr;
    const std::string* kind = access != nullptr ? text_of(*access, "kind") : nullptr;
    bool granted = false;
    if (kind != nullptr && *kind == "invite") {
      const std::string* code = text_of(*access, "inviteCode");
      granted = code != nullptr && normalize_room_code(*code) == room->metadata.invite_code;
    } else if (kind != nullptr && *kind == "public") {
      const std::string* access_room = text_of(*access, "roomId");
      granted =
          room->metadata.is_public && access_room != nullptr && normalize_room_code(*access_room) == state.room_id;
    }
    if (!granted) return reject("ACCESS_DENIED", "The invite is no longer valid");
    if (room->members.size() >= static_cast<std::size_t>(room->metadata.max_participants)) {
      return reject("ROOM_FULL", "The Room is full");
    }
  }

  KeySet changed;
  std::string member_id;
  if (returning != nullptr) {
    // Same device and session: the seat is kept, even across an invite reissue.
    if (returning->connection_id != 0 && returning->connection_id != connection) {
      auto old = connections_.find(returning->connection_id);
      if (old != connections_.end()) old->second.member_id.clear();
      out.push_back(Action{Action::Kind::kClose, returning->connection_id, {}, 1000, "replaced", 0});
    }
    returning->is_connected = true;
    returning->grace_until_ms = 0;
    returning->connection_id = connection;
    returning->platform = *platform;
    changed.insert(StateKey::kMembers);
    member_id = returning->member_id;
  } else {
    Member member;
    do {
      member.member_id = "member-" + random_token(random_, 16, kHexAlphabet);
    } while (room->find_member(member.member_id) != nullptr);
    member.display_name = std::string(trim_white_space(*display_name));
    member.color = *color;
    member.platform = *platform;
    member.client_key = client_key;
    member.identity_key = identity_key;
    member.connection_id = connection;
    member_id = add_member(*room, std::move(member), now, random_, changed).member_id;
  }
  state.member_id = member_id;
  send_to(room, connection,
          envelope_with_payload_text("room.join.accepted", "{\"state\":" + state_text(*room) +
                                                               ",\"memberId\":" + Json(member_id).dump() + "}"),
          out);
  broadcast(*room, changed, connection, out);
  return out;
}

Actions Hub::closed(std::uint64_t connection, const Now& now) {
  nowMs_ = now.ms;
  Actions out;
  auto found = connections_.find(connection);
  if (found == connections_.end()) return out;
  Connection state = found->second;
  connections_.erase(found);
  if (state.member_id.empty()) return out;
  auto room_it = rooms_.find(state.room_id);
  if (room_it == rooms_.end()) return out;
  Room& room = room_it->second;
  Member* member = room.find_member(state.member_id);
  if (member == nullptr || member->connection_id != connection) return out;
  member->connection_id = 0;
  member->is_connected = false;
  member->grace_until_ms = now.ms + options_.grace_ms;
  broadcast(room, KeySet{StateKey::kMembers}, 0, out);
  return out;
}

Actions Hub::tick(const Now& now) {
  nowMs_ = now.ms;
  Actions out;
  for (auto it = rooms_.begin(); it != rooms_.end();) {
    Room& room = it->second;
    std::vector<std::string> expired;
    for (const Member& member : room.members) {
      if (!member.is_connected && member.grace_until_ms <= now.ms) expired.push_back(member.member_id);
    }
    KeySet changed;
    for (const std::string& id : expired) remove_member(room, id, "member.left", now, random_, changed);
    broadcast(room, changed, 0, out);
    if (room.members.empty() && now.ms - room.empty_since_ms >= kEmptyRoomTtlMs) {
      controls_.erase(it->first);
      it = rooms_.erase(it);
    } else {
      ++it;
    }
  }
  return out;
}

Actions Hub::drop_room_sockets(std::string_view room_id) {
  Actions out;
  std::string id = normalize_room_code(room_id);
  for (const auto& [connection, state] : connections_) {
    if (state.room_id == id) out.push_back(Action{Action::Kind::kDrop, connection, {}, 0, {}, 0});
  }
  return out;
}

bool Hub::silence_room(std::string_view room_id, std::int64_t until_ms) {
  std::string id = normalize_room_code(room_id);
  if (rooms_.count(id) == 0) return false;
  controls_[id].silent_until_ms = until_ms;
  return true;
}

bool Hub::delay_room(std::string_view room_id, std::int64_t delay_ms) {
  std::string id = normalize_room_code(room_id);
  if (rooms_.count(id) == 0) return false;
  controls_[id].delay_ms = delay_ms;
  return true;
}

}  // namespace room

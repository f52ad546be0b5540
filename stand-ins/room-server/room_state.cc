#include "room_state.h"

#include <algorithm>
#include <cmath>

#include "room_limits.h"
#include "text_rules.h"

namespace room {
namespace {

constexpr std::string_view kIdAlphabet = "0123456789abcdef";

RoomError room_error(std::string code, std::string message) { return RoomError{std::move(code), std::move(message), {}}; }

ApplyResult fail(std::string code, std::string message) {
  ApplyResult result;
  result.error = room_error(std::move(code), std::move(message));
  return result;
}

std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Drops the positions `drop` picks, with their texts; true when any went.
template <class Pick>
bool erase_positions(Room& room, Pick drop) {
  bool texts = room.self_position_texts.size() == room.self_positions.size();
  bool any = false;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < room.self_positions.size(); ++i) {
    if (drop(room.self_positions[i])) {
      any = true;
      continue;
    }
    if (kept != i) {
      room.self_positions[kept] = std::move(room.self_positions[i]);
      if (texts) room.self_position_texts[kept] = std::move(room.self_position_texts[i]);
    }
    ++kept;
  }
  room.self_positions.erase(room.self_positions.begin() + static_cast<std::ptrdiff_t>(kept), room.self_positions.end());
  if (texts) room.self_position_texts.resize(kept);
  else room.self_position_texts.clear();
  return any;
}

const Json* field(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

const std::string* text_field(const Json& object, const char* key) {
  const Json* value = field(object, key);
  return value != nullptr && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

bool is_id(const std::string* text) { return text != nullptr && !text->empty() && text->size() <= kMaxIdBytes; }

bool finite_number(const Json* value) { return value != nullptr && value->is_number() && std::isfinite(value->get<double>()); }

bool in_percent(const Json* value) {
  return finite_number(value) && value->get<double>() >= 0.0 && value->get<double>() <= 100.0;
}

bool within(const Json* value, double limit) { return finite_number(value) && std::fabs(value->get<double>()) <= limit; }

// A map point {x, y, z?, floorId?}; only these keys are kept.
std::optional<Json> map_point(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const Json* x = field(value, "x");
  const Json* y = field(value, "y");
  if (!in_percent(x) || !in_percent(y)) return std::nullopt;
  Json point = Json::object();
  point["x"] = *x;
  point["y"] = *y;
  if (const Json* z = field(value, "z"); z != nullptr) {
    if (!finite_number(z)) return std::nullopt;
    point["z"] = *z;
  }
  if (const Json* floor = field(value, "floorId"); floor != nullptr) {
    if (!floor->is_string() || floor->get_ref<const std::string&>().size() > kMaxIdBytes) return std::nullopt;
    point["floorId"] = *floor;
  }
  return point;
}

bool short_text(const std::string* text) { return text != nullptr && text->size() <= kMaxShortTextBytes; }

bool is_pin_type(const std::string& type) {
  return type == "pin" || type == "move" || type == "caution" || type == "enemy" || type == "search";
}

bool is_language(const std::string& language) { return language == "ja" || language == "en"; }

std::size_t object_count(const Room& room) { return room.manual_pins.size() + room.strokes.size(); }

std::size_t stroke_point_count(const Room& room) {
  std::size_t points = 0;
  for (const Json& stroke : room.strokes) points += stroke["points"].size();
  return points;
}

Json* find_object(Json& list, const char* id_key, const std::string& id) {
  for (Json& object : list) {
    if (object[id_key] == id) return &object;
  }
  return nullptr;
}

bool object_id_taken(const Room& room, const std::string& id) {
  for (const Json& pin : room.manual_pins) {
    if (pin["pinId"] == id) return true;
  }
  for (const Json& stroke : room.strokes) {
    if (stroke["strokeId"] == id) return true;
  }
  return false;
}

void forget_created(Room& room, const std::string& id) {
  for (Member& member : room.members) {
    auto& created = member.created_objects;
    created.erase(std::remove_if(created.begin(), created.end(), [&](const auto& entry) { return entry.second == id; }),
                  created.end());
  }
}

void erase_object(Room& room, Json& list, const char* id_key, const std::string& id) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if ((*it)[id_key] == id) {
      list.erase(it);
      break;
    }
  }
  forget_created(room, id);
}

void set_owner(Json& object, const Member& actor) {
  object["ownerMemberId"] = actor.member_id;
  object["ownerDisplayName"] = actor.display_name;
  object["ownerColor"] = actor.color;
}

bool remove_member_traces(Room& room, const std::string& member_id, KeySet& changed) {
  bool any = false;
  if (erase_positions(room, [&](const Json& position) { return position["memberId"] == member_id; })) {
    changed.insert(StateKey::kSelfPositions);
    any = true;
  }
  bool tasks_changed = false;
  for (auto& [task_id, contributors] : room.shared_tasks) {
    auto size = contributors.size();
    contributors.erase(std::remove(contributors.begin(), contributors.end(), member_id), contributors.end());
    tasks_changed = tasks_changed || contributors.size() != size;
  }
  auto& tasks = room.shared_tasks;
  tasks.erase(std::remove_if(tasks.begin(), tasks.end(), [](const auto& task) { return task.second.empty(); }),
              tasks.end());
  if (tasks_changed) {
    changed.insert(StateKey::kSharedTasks);
    any = true;
  }
  return any;
}

// --- operations -------------------------------------------------------------------------------

ApplyResult chat(Room& room, Member& actor, const Json& payload, const Now& now, const RandomSource& random) {
  const std::string* text = text_field(payload, "text");
  if (text == nullptr) return fail("INVALID_PAYLOAD", "Chat text must be a text");
  if (utf16_length(*text) > kMaxChatTextUnits) return fail("TEXT_TOO_LONG", "Chat messages are limited to 200 characters");
  Json message = Json::object();
  message["messageId"] = "msg-" + std::to_string(++room.sequence) + "-" + random_token(random, 8, kIdAlphabet);
  message["memberId"] = actor.member_id;
  message["authorName"] = actor.display_name;
  message["text"] = *text;
  message["createdAt"] = now.iso;
  message["kind"] = "user";
  if (const Json* sound = field(payload, "sound"); sound != nullptr) {
    if (*sound != "normal" && *sound != "warning") return fail("INVALID_PAYLOAD", "Chat sound must be normal or warning");
    message["sound"] = *sound;
  }
  if (const Json* reference = field(payload, "reference"); reference != nullptr) {
    const std::string* kind = text_field(*reference, "kind");
    const std::string* object_id = text_field(*reference, "objectId");
    const std::string* map_id = text_field(*reference, "mapId");
    const std::string* label = text_field(*reference, "label");
    if (kind == nullptr || (*kind != "manual-pin" && *kind != "task") || !is_id(object_id) || !is_id(map_id) ||
        label == nullptr || utf16_length(*label) > kMaxLabelUnits) {
      return fail("INVALID_PAYLOAD", "Chat reference must name a pin or task with a short label");
    }
    message["reference"] = Json{{"kind", *kind}, {"objectId", *object_id}, {"mapId", *map_id}, {"label", *label}};
  }
  if (text->empty() && !message.contains("reference")) return fail("INVALID_PAYLOAD", "Chat message is empty");
  auto& times = actor.chat_times;
  while (!times.empty() && now.ms - times.front() >= kChatWindowMs) times.pop_front();
  if (times.size() >= kChatBurst) {
    ApplyResult result = fail("CHAT_RATE_LIMITED", "Too many chat messages; wait a moment");
    result.error->retry_after_ms = kChatWindowMs - (now.ms - times.front());
    return result;
  }
  times.push_back(now.ms);
  room.chat.push_back(std::move(message));
  while (room.chat.size() > kMaxChatKept) room.chat.erase(room.chat.begin());
  ApplyResult result;
  result.changed.insert(StateKey::kChat);
  return result;
}

ApplyResult create_pin(Room& room, Member& actor, const Json& payload) {
  const std::string* pin_id = text_field(payload, "pinId");
  const std::string* map_id = text_field(payload, "mapId");
  const std::string* type = text_field(payload, "type");
  const std::string* memo = text_field(payload, "memo");
  const std::string* created_at = text_field(payload, "createdAt");
  const Json* coordinate = field(payload, "coordinate");
  std::optional<Json> point = coordinate != nullptr ? map_point(*coordinate) : std::nullopt;
  if (!is_id(pin_id) || map_id == nullptr || type == nullptr || !is_pin_type(*type) || memo == nullptr ||
      !short_text(created_at) || !point) {
    return fail("INVALID_PAYLOAD", "Pin needs pinId, mapId, a pin type, a coordinate, memo and createdAt");
  }
  if (*map_id != room.metadata.map_id) return fail("MAP_MISMATCH", "Pin is not on the Room's map");
  if (utf16_length(*memo) > kMaxMemoUnits) return fail("TEXT_TOO_LONG", "Pin memos are limited to 100 characters");
  if (object_id_taken(room, *pin_id)) return fail("DUPLICATE_OBJECT", "An object with this id already exists");
  if (object_count(room) >= kMaxObjectsPerRoom) return fail("OBJECT_LIMIT", "This Room holds the most pins and strokes it can");
  Json pin = Json::object();
  pin["pinId"] = *pin_id;
  pin["mapId"] = *map_id;
  pin["type"] = *type;
  pin["coordinate"] = *point;
  pin["memo"] = *memo;
  pin["createdAt"] = *created_at;
  set_owner(pin, actor);
  room.manual_pins.push_back(std::move(pin));
  actor.created_objects.emplace_back(true, *pin_id);
  ApplyResult result;
  result.changed.insert(StateKey::kManualPins);
  return result;
}

ApplyResult create_stroke(Room& room, Member& actor, const Json& payload) {
  const std::string* stroke_id = text_field(payload, "strokeId");
  const std::string* map_id = text_field(payload, "mapId");
  const std::string* created_at = text_field(payload, "createdAt");
  const Json* points = field(payload, "points");
  if (!is_id(stroke_id) || map_id == nullptr || !short_text(created_at) || points == nullptr || !points->is_array()) {
    return fail("INVALID_PAYLOAD", "Stroke needs strokeId, mapId, points and createdAt");
  }
  if (points->size() < 2) return fail("INVALID_PAYLOAD", "A stroke needs at least 2 points");
  if (points->size() > kMaxPointsPerStroke) return fail("STROKE_TOO_LONG", "Strokes are limited to 1000 points");
  Json kept = Json::array();
  for (const Json& raw : *points) {
    std::optional<Json> point = map_point(raw);
    if (!point) return fail("INVALID_PAYLOAD", "Stroke points need x and y between 0 and 100");
    kept.push_back(std::move(*point));
  }
  if (*map_id != room.metadata.map_id) return fail("MAP_MISMATCH", "Stroke is not on the Room's map");
  if (object_id_taken(room, *stroke_id)) return fail("DUPLICATE_OBJECT", "An object with this id already exists");
  if (object_count(room) >= kMaxObjectsPerRoom || stroke_point_count(room) + kept.size() > kMaxStrokePointsPerRoom) {
    return fail("OBJECT_LIMIT", "This Room holds the most pins and strokes it can");
  }
  Json stroke = Json::object();
  stroke["strokeId"] = *stroke_id;
  stroke["mapId"] = *map_id;
  stroke["points"] = std::move(kept);
  stroke["createdAt"] = *created_at;
  set_owner(stroke, actor);
  room.strokes.push_back(std::move(stroke));
  actor.created_objects.emplace_back(false, *stroke_id);
  ApplyResult result;
  result.changed.insert(StateKey::kStrokes);
  return result;
}

ApplyResult delete_object(Room& room, const Member& actor, const Json& payload, bool pin) {
  const std::string* object_id = text_field(payload, "objectId");
  if (!is_id(object_id)) return fail("INVALID_PAYLOAD", "Delete needs an objectId");
  std::string scope = "any";
  if (const Json* given = field(payload, "scope"); given != nullptr) {
    if (*given != "own" && *given != "any") return fail("INVALID_PAYLOAD", "Scope must be own or any");
    scope = given->get<std::string>();
  }
  Json& list = pin ? room.manual_pins : room.strokes;
  const char* id_key = pin ? "pinId" : "strokeId";
  Json* object = find_object(list, id_key, *object_id);
  // Deleting what is already gone is not an error: clients delete pending objects that may never have arrived.
  if (object == nullptr) return ApplyResult{};
  bool own = (*object)["ownerMemberId"] == actor.member_id;
  if (!own && !(scope == "any" && actor.is_leader)) {
    return fail("FORBIDDEN", pin ? "Only the owner or the leader can delete this pin"
                                 : "Only the owner or the leader can delete this stroke");
  }
  erase_object(room, list, id_key, *object_id);
  ApplyResult result;
  result.changed.insert(pin ? StateKey::kManualPins : StateKey::kStrokes);
  return result;
}

ApplyResult update_pin(Room& room, const Member& actor, const Json& payload) {
  const std::string* pin_id = text_field(payload, "pinId");
  const std::string* memo = text_field(payload, "memo");
  if (!is_id(pin_id) || memo == nullptr) return fail("INVALID_PAYLOAD", "Pin update needs pinId and memo");
  if (utf16_length(*memo) > kMaxMemoUnits) return fail("TEXT_TOO_LONG", "Pin memos are limited to 100 characters");
  Json* pin = find_object(room.manual_pins, "pinId", *pin_id);
  if (pin == nullptr) return fail("OBJECT_NOT_FOUND", "The pin does not exist");
  if ((*pin)["ownerMemberId"] != actor.member_id) return fail("FORBIDDEN", "Only the owner can edit this pin");
  if ((*pin)["memo"] == *memo) return ApplyResult{};
  (*pin)["memo"] = *memo;
  ApplyResult result;
  result.changed.insert(StateKey::kManualPins);
  return result;
}

ApplyResult undo(Room& room, Member& actor) {
  while (!actor.created_objects.empty()) {
    auto [is_pin, id] = actor.created_objects.back();
    actor.created_objects.pop_back();
    Json& list = is_pin ? room.manual_pins : room.strokes;
    const char* id_key = is_pin ? "pinId" : "strokeId";
    if (find_object(list, id_key, id) == nullptr) continue;
    erase_object(room, list, id_key, id);
    ApplyResult result;
    result.changed.insert(is_pin ? StateKey::kManualPins : StateKey::kStrokes);
    return result;
  }
  return ApplyResult{};
}

ApplyResult reset_objects(Room& room) {
  ApplyResult result;
  if (!room.manual_pins.empty()) result.changed.insert(StateKey::kManualPins);
  if (!room.strokes.empty()) result.changed.insert(StateKey::kStrokes);
  room.manual_pins = Json::array();
  room.strokes = Json::array();
  for (Member& member : room.members) member.created_objects.clear();
  return result;
}

ApplyResult update_room(Room& room, const Json& payload) {
  if (!payload.is_object()) return fail("INVALID_PAYLOAD", "Room update must be an object");
  Metadata next = room.metadata;
  if (const Json* name = field(payload, "name"); name != nullptr) {
    if (!name->is_string() || !is_valid_room_name(name->get_ref<const std::string&>())) {
      return fail("INVALID_PAYLOAD", "Room names are 2 to 40 characters without control characters");
    }
    next.name = std::string(trim_white_space(name->get_ref<const std::string&>()));
  }
  if (const Json* language = field(payload, "language"); language != nullptr) {
    if (!language->is_string() || !is_language(language->get<std::string>())) {
      return fail("INVALID_PAYLOAD", "Room language must be ja or en");
    }
    next.language = language->get<std::string>();
  }
  if (const Json* max = field(payload, "maxParticipants"); max != nullptr) {
    if (!max->is_number_integer() || max->get<std::int64_t>() < kMinParticipants || max->get<std::int64_t>() > kMaxParticipants) {
      return fail("INVALID_PAYLOAD", "Maximum participants must be 2 to 20");
    }
    next.max_participants = max->get<int>();
  }
  if (const Json* map_id = field(payload, "mapId"); map_id != nullptr) {
    if (!map_id->is_string() || !is_id(map_id->get_ptr<const std::string*>())) return fail("INVALID_PAYLOAD", "Map id must be a text");
    next.map_id = map_id->get<std::string>();
  }
  if (const Json* is_public = field(payload, "isPublic"); is_public != nullptr) {
    if (!is_public->is_boolean()) return fail("INVALID_PAYLOAD", "isPublic must be true or false");
    next.is_public = is_public->get<bool>();
  }
  ApplyResult result;
  bool map_changed = next.map_id != room.metadata.map_id;
  if (metadata_json(next) != metadata_json(room.metadata)) result.changed.insert(StateKey::kMetadata);
  room.metadata = std::move(next);
  if (map_changed) {
    // Shared objects and positions belong to one map.
    ApplyResult cleared = reset_objects(room);
    result.changed.insert(cleared.changed.begin(), cleared.changed.end());
    if (!room.self_positions.empty()) result.changed.insert(StateKey::kSelfPositions);
    room.self_positions = Json::array();
    room.self_position_texts.clear();
  }
  return result;
}

ApplyResult update_self(Room& room, Member& actor, const Json& payload, const Now& now, const RandomSource& random) {
  const std::string* name = text_field(payload, "displayName");
  const std::string* color = text_field(payload, "color");
  if (name == nullptr || !is_valid_display_name(*name) || color == nullptr || !is_valid_color(*color)) {
    return fail("INVALID_PROFILE", "Display names are 2 to 20 characters and colours #rrggbb");
  }
  std::string trimmed(trim_white_space(*name));
  ApplyResult result;
  if (trimmed == actor.display_name && *color == actor.color) return result;
  std::string old_name = actor.display_name;
  actor.display_name = trimmed;
  actor.color = *color;
  result.changed.insert(StateKey::kMembers);
  if (old_name != trimmed) {
    append_system_message(room, "member.profile.updated", trimmed, now, random, result.changed,
                        Json{{"oldName", old_name}, {"newName", trimmed}});
  }
  return result;
}

ApplyResult kick(Room& room, const Member& actor, const Json& payload, const Now& now, const RandomSource& random) {
  const std::string* member_id = text_field(payload, "memberId");
  if (!is_id(member_id)) return fail("INVALID_PAYLOAD", "Kick needs a memberId");
  bool block_rejoin = true;
  if (const Json* block = field(payload, "blockRejoin"); block != nullptr) {
    if (!block->is_boolean()) return fail("INVALID_PAYLOAD", "blockRejoin must be true or false");
    block_rejoin = block->get<bool>();
  }
  if (*member_id == actor.member_id) return fail("INVALID_TARGET", "The leader cannot remove themselves");
  const Member* target = room.find_member(*member_id);
  if (target == nullptr) return fail("MEMBER_NOT_FOUND", "The member is not in the Room");
  ApplyResult result;
  if (block_rejoin) {
    auto existing = std::find_if(room.blocks.begin(), room.blocks.end(),
                                 [&](const Block& block) { return block.client_key == target->client_key; });
    if (existing == room.blocks.end()) {
      if (room.blocks.size() >= kMaxBlocked) room.blocks.erase(room.blocks.begin());
      room.blocks.push_back(Block{"block-" + random_token(random, 16, kIdAlphabet), target->display_name, now.iso,
                                  target->client_key});
    }
  }
  std::string kicked = target->member_id;
  remove_member(room, kicked, "member.kicked", now, random, result.changed);
  result.kicked_member_id = kicked;
  return result;
}

ApplyResult reissue(Room& room, const Now& now, const RandomSource& random) {
  if (room.last_reissue_ms && now.ms - *room.last_reissue_ms < kInviteReissueCooldownMs) {
    ApplyResult result = fail("INVITE_REISSUE_COOLDOWN", "The invite can be reissued once every 60 seconds");
    result.error->retry_after_ms = kInviteReissueCooldownMs - (now.ms - *room.last_reissue_ms);
    return result;
  }
  room.last_reissue_ms = now.ms;
  room.metadata.invite_code = random_token(random, 10, "ABCDEFGHJKLMNPQRSTUVWXYZ23456789");
  ApplyResult result;
  result.changed.insert(StateKey::kMetadata);
  return result;
}

ApplyResult unblock(Room& room, const Json& payload) {
  const std::string* block_id = text_field(payload, "blockId");
  if (!is_id(block_id)) return fail("INVALID_PAYLOAD", "Unblock needs a blockId");
  auto it = std::find_if(room.blocks.begin(), room.blocks.end(), [&](const Block& block) { return block.block_id == *block_id; });
  if (it == room.blocks.end()) return fail("BLOCK_NOT_FOUND", "No such block entry");
  room.blocks.erase(it);
  ApplyResult result;
  result.send_blocklist = true;
  return result;
}

ApplyResult update_position(Room& room, const Member& actor, const Json& payload) {
  const std::string* map_id = text_field(payload, "mapId");
  const std::string* updated_at = text_field(payload, "updatedAt");
  const Json* coordinate = field(payload, "coordinate");
  const Json* direction = field(payload, "direction");
  // The same rule as a stroke point: other members draw it, so it must lie in the map box.
  bool coordinate_ok = coordinate != nullptr && map_point(*coordinate).has_value();
  bool direction_ok = direction != nullptr && direction->is_object() && within(field(*direction, "x"), 1.0) &&
                     within(field(*direction, "z"), 1.0) && within(field(*direction, "yawDegrees"), 360.0);
  if (!is_id(map_id) || !short_text(updated_at) || !coordinate_ok || !direction_ok) {
    return fail("INVALID_PAYLOAD",
                "Position needs mapId, a coordinate in the map box, a unit direction with yawDegrees within one turn "
                "and updatedAt");
  }
  std::string coordinate_text = dump(*coordinate);
  std::string direction_text = dump(*direction);
  if (coordinate_text.size() + direction_text.size() > kMaxPositionBytes) {
    return fail("INVALID_PAYLOAD", "Position coordinate and direction are limited to 1 KiB");
  }
  // Kept verbatim: members compare positions exactly.
  Json position = Json::object();
  position["memberId"] = actor.member_id;
  position["mapId"] = *map_id;
  position["coordinate"] = *coordinate;
  position["direction"] = *direction;
  position["updatedAt"] = *updated_at;
  // The same text a dump of `position` gives, from the parts already written.
  std::string text = "{\"memberId\":" + dump(position["memberId"]) + ",\"mapId\":" + dump(position["mapId"]) +
                     ",\"coordinate\":" + coordinate_text + ",\"direction\":" + direction_text +
                     ",\"updatedAt\":" + dump(position["updatedAt"]) + "}";
  if (room.self_position_texts.size() != room.self_positions.size()) {
    room.self_position_texts.clear();
    for (const Json& existing : room.self_positions) room.self_position_texts.push_back(dump(existing));
  }
  ApplyResult result;
  for (std::size_t i = 0; i < room.self_positions.size(); ++i) {
    Json& existing = room.self_positions[i];
    if (existing["memberId"] == actor.member_id) {
      if (existing != position) {
        existing = std::move(position);
        room.self_position_texts[i] = std::move(text);
        result.changed.insert(StateKey::kSelfPositions);
      }
      return result;
    }
  }
  room.self_positions.push_back(std::move(position));
  room.self_position_texts.push_back(std::move(text));
  result.changed.insert(StateKey::kSelfPositions);
  return result;
}

ApplyResult clear_position(Room& room, const Member& actor) {
  ApplyResult result;
  if (erase_positions(room, [&](const Json& position) { return position["memberId"] == actor.member_id; })) {
    result.changed.insert(StateKey::kSelfPositions);
  }
  return result;
}

ApplyResult share_tasks(Room& room, const Member& actor, const Json& payload) {
  const Json* tasks = field(payload, "tasks");
  if (tasks == nullptr || !tasks->is_array()) return fail("INVALID_PAYLOAD", "Task share needs a tasks list");
  if (tasks->size() > kMaxSharedTasksPerMember) return fail("TOO_MANY_TASKS", "At most 200 tasks can be shared");
  std::vector<std::string> ids;
  for (const Json& task : *tasks) {
    const std::string* id = text_field(task, "taskId");
    if (!is_id(id)) return fail("INVALID_PAYLOAD", "Each task needs a taskId");
    std::string lower = *id;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (std::find(ids.begin(), ids.end(), lower) == ids.end()) ids.push_back(std::move(lower));
  }
  auto before = room.shared_tasks;
  for (auto& [task_id, contributors] : room.shared_tasks) {
    contributors.erase(std::remove(contributors.begin(), contributors.end(), actor.member_id), contributors.end());
  }
  for (const std::string& id : ids) {
    auto it = std::find_if(room.shared_tasks.begin(), room.shared_tasks.end(), [&](const auto& task) { return task.first == id; });
    if (it == room.shared_tasks.end()) room.shared_tasks.emplace_back(id, std::vector<std::string>{actor.member_id});
    else it->second.push_back(actor.member_id);
  }
  auto& shared = room.shared_tasks;
  shared.erase(std::remove_if(shared.begin(), shared.end(), [](const auto& task) { return task.second.empty(); }), shared.end());
  ApplyResult result;
  if (before != room.shared_tasks) result.changed.insert(StateKey::kSharedTasks);
  return result;
}

bool leader_only(const std::string& type) {
  return type == "room.manual.reset" || type == "room.update" || type == "room.member.kick" ||
         type == "room.invite.reissue" || type == "room.blocklist.request" || type == "room.blocklist.unblock";
}

}  // namespace

std::string random_token(const RandomSource& random, std::size_t length, std::string_view alphabet) {
  std::string token;
  token.reserve(length);
  for (std::size_t i = 0; i < length; ++i) token.push_back(alphabet[random(static_cast<std::uint32_t>(alphabet.size()))]);
  return token;
}

const char* state_key_name(StateKey key) {
  switch (key) {
    case StateKey::kMetadata: return "metadata";
    case StateKey::kMembers: return "members";
    case StateKey::kChat: return "chat";
    case StateKey::kManualPins: return "manualPins";
    case StateKey::kStrokes: return "strokes";
    case StateKey::kSharedTasks: return "sharedTasks";
    case StateKey::kSelfPositions: return "selfPositions";
  }
  return "";
}

Member* Room::find_member(std::string_view member_id) {
  for (Member& member : members) {
    if (member.member_id == member_id) return &member;
  }
  return nullptr;
}

const Member* Room::find_member(std::string_view member_id) const {
  return const_cast<Room*>(this)->find_member(member_id);
}

const Member* Room::leader() const {
  for (const Member& member : members) {
    if (member.is_leader) return &member;
  }
  return nullptr;
}

Json metadata_json(const Metadata& metadata) {
  Json json = Json::object();
  json["roomId"] = metadata.room_id;
  json["inviteCode"] = metadata.invite_code;
  json["name"] = metadata.name;
  json["isPublic"] = metadata.is_public;
  json["language"] = metadata.language;
  json["mode"] = metadata.mode;
  json["mapId"] = metadata.map_id;
  json["maxParticipants"] = metadata.max_participants;
  json["mapDataRevision"] = metadata.map_data_revision;
  json["taskDataRevision"] = metadata.task_data_revision;
  return json;
}

Json member_json(const Member& member) {
  Json json = Json::object();
  json["memberId"] = member.member_id;
  json["displayName"] = member.display_name;
  json["color"] = member.color;
  json["isLeader"] = member.is_leader;
  json["isConnected"] = member.is_connected;
  json["platform"] = member.platform;
  return json;
}

Json state_key_json(const Room& room, StateKey key) {
  switch (key) {
    case StateKey::kMetadata: return metadata_json(room.metadata);
    case StateKey::kMembers: {
      Json members = Json::array();
      for (const Member& member : room.members) members.push_back(member_json(member));
      return members;
    }
    case StateKey::kChat: return room.chat;
    case StateKey::kManualPins: return room.manual_pins;
    case StateKey::kStrokes: return room.strokes;
    case StateKey::kSharedTasks: {
      Json tasks = Json::array();
      for (const auto& [task_id, contributors] : room.shared_tasks) {
        tasks.push_back(Json{{"taskId", task_id}, {"contributors", contributors}});
      }
      return tasks;
    }
    case StateKey::kSelfPositions: return room.self_positions;
  }
  return nullptr;
}

Json state_json(const Room& room) {
  Json state = Json::object();
  for (StateKey key : {StateKey::kMetadata, StateKey::kMembers, StateKey::kChat, StateKey::kManualPins, StateKey::kStrokes,
                       StateKey::kSharedTasks, StateKey::kSelfPositions}) {
    state[state_key_name(key)] = state_key_json(room, key);
  }
  return state;
}

std::string state_key_text(const Room& room, StateKey key) {
  switch (key) {
    case StateKey::kChat: return dump(room.chat);
    case StateKey::kManualPins: return dump(room.manual_pins);
    case StateKey::kStrokes: return dump(room.strokes);
    case StateKey::kSelfPositions: {
      if (room.self_position_texts.size() != room.self_positions.size()) return dump(room.self_positions);
      std::string text = "[";
      for (const std::string& position : room.self_position_texts) {
        if (text.size() > 1) text += ',';
        text += position;
      }
      text += ']';
      return text;
    }
    default: return dump(state_key_json(room, key));
  }
}

std::string state_text(const Room& room) {
  std::string text = "{";
  bool first = true;
  for (StateKey key : {StateKey::kMetadata, StateKey::kMembers, StateKey::kChat, StateKey::kManualPins, StateKey::kStrokes,
                       StateKey::kSharedTasks, StateKey::kSelfPositions}) {
    append_state_member(text, room, key, first);
    first = false;
  }
  text += '}';
  return text;
}

void append_state_member(std::string& text, const Room& room, StateKey key, bool first) {
  if (!first) text += ',';
  text += '"';
  text += state_key_name(key);
  text += "\":";
  text += state_key_text(room, key);
}

Json blocklist_json(const Room& room) {
  Json members = Json::array();
  for (const Block& block : room.blocks) {
    members.push_back(Json{{"blockId", block.block_id}, {"displayName", block.display_name}, {"kickedAt", block.kicked_at}});
  }
  return members;
}

namespace {

// English fallback for clients that do not know the event.
std::string system_text(std::string_view event, const std::string& name, const Json& params) {
  if (event == "member.joined") return name + " joined the Room";
  if (event == "member.left") return name + " left the Room";
  if (event == "member.kicked") return name + " was removed from the Room";
  if (event == "leader.changed") return name + " is now the Room leader";
  if (event == "member.profile.updated") {
    return params.value("oldName", name) + " changed their name to " + params.value("newName", name) + ".";
  }
  return std::string(event);
}

}  // namespace

void append_system_message(Room& room, const char* event, const std::string& name, const Now& now,
                         const RandomSource& random, KeySet& changed, const Json& extra_params) {
  Json params = Json::object();
  params["name"] = name;
  for (const auto& [key, value] : extra_params.items()) params[key] = value;
  Json message = Json::object();
  message["messageId"] = "msg-" + std::to_string(++room.sequence) + "-" + random_token(random, 8, kIdAlphabet);
  message["memberId"] = nullptr;
  message["authorName"] = "SYSTEM";
  message["text"] = system_text(event, name, params);
  message["createdAt"] = now.iso;
  message["kind"] = "system";
  message["systemEvent"] = event;
  message["systemParams"] = std::move(params);
  room.chat.push_back(std::move(message));
  while (room.chat.size() > kMaxChatKept) room.chat.erase(room.chat.begin());
  changed.insert(StateKey::kChat);
}

Member& add_member(Room& room, Member member, const Now& now, const RandomSource& random, KeySet& changed) {
  member.is_leader = room.leader() == nullptr;
  member.is_connected = true;
  room.members.push_back(std::move(member));
  changed.insert(StateKey::kMembers);
  Member& added = room.members.back();
  append_system_message(room, "member.joined", added.display_name, now, random, changed);
  return room.members.back();
}

void remove_member(Room& room, const std::string& member_id, const char* system_event, const Now& now,
                  const RandomSource& random, KeySet& changed) {
  auto it = std::find_if(room.members.begin(), room.members.end(), [&](const Member& m) { return m.member_id == member_id; });
  if (it == room.members.end()) return;
  bool was_leader = it->is_leader;
  std::string name = it->display_name;
  room.members.erase(it);
  changed.insert(StateKey::kMembers);
  remove_member_traces(room, member_id, changed);
  append_system_message(room, system_event, name, now, random, changed);
  if (room.members.empty()) {
    room.empty_since_ms = now.ms;
    return;
  }
  if (was_leader) {
    // Prefer a member who is still connected; otherwise the longest-standing one.
    auto next = std::find_if(room.members.begin(), room.members.end(), [](const Member& m) { return m.is_connected; });
    if (next == room.members.end()) next = room.members.begin();
    next->is_leader = true;
    append_system_message(room, "leader.changed", next->display_name, now, random, changed);
  }
}

ApplyResult apply_operation(Room& room, const std::string& actor_id, const std::string& type, const Json& payload,
                           const Now& now, const RandomSource& random) {
  Member* actor = room.find_member(actor_id);
  if (actor == nullptr) return fail("NOT_JOINED", "Join the Room first");
  if (!payload.is_object()) return fail("INVALID_PAYLOAD", "Payload must be an object");
  if (leader_only(type) && !actor->is_leader) return fail("NOT_LEADER", "Only the Room leader can do this");
  if (type == "room.chat.send") return chat(room, *actor, payload, now, random);
  if (type == "room.pin.create") return create_pin(room, *actor, payload);
  if (type == "room.pin.delete") return delete_object(room, *actor, payload, true);
  if (type == "room.pin.update") return update_pin(room, *actor, payload);
  if (type == "room.stroke.create") return create_stroke(room, *actor, payload);
  if (type == "room.stroke.delete") return delete_object(room, *actor, payload, false);
  if (type == "room.manual.reset") return reset_objects(room);
  if (type == "room.manual.undo") return undo(room, *actor);
  if (type == "room.update") return update_room(room, payload);
  if (type == "room.member.update-self") return update_self(room, *actor, payload, now, random);
  if (type == "room.member.kick") return kick(room, *actor, payload, now, random);
  if (type == "room.invite.reissue") return reissue(room, now, random);
  if (type == "room.blocklist.request") {
    ApplyResult result;
    result.send_blocklist = true;
    return result;
  }
  if (type == "room.blocklist.unblock") return unblock(room, payload);
  if (type == "room.self-position.update") return update_position(room, *actor, payload);
  if (type == "room.self-position.clear") return clear_position(room, *actor);
  if (type == "room.tasks.share") return share_tasks(room, *actor, payload);
  if (type == "room.leave") {
    ApplyResult result;
    remove_member(room, actor_id, "member.left", now, random, result.changed);
    result.actor_left = true;
    return result;
  }
  return fail("UNKNOWN_MESSAGE", "Unknown message type " + type.substr(0, 64));
}

}  // namespace room

#include "room_state.h"

#include <algorithm>
#include <cmath>

#include "room_limits.h"
#include "text_rules.h"

namespace room {
namespace {

constexpr std::string_view kIdAlphabet = "0123456789abcdef";

RoomError Error(std::string code, std::string message) { return RoomError{std::move(code), std::move(message), {}}; }

ApplyResult Fail(std::string code, std::string message) {
  ApplyResult result;
  result.error = Error(std::move(code), std::move(message));
  return result;
}

const Json* Field(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

const std::string* TextField(const Json& object, const char* key) {
  const Json* value = Field(object, key);
  return value != nullptr && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

bool IsId(const std::string* text) { return text != nullptr && !text->empty() && text->size() <= kMaxIdBytes; }

bool FiniteNumber(const Json* value) { return value != nullptr && value->is_number() && std::isfinite(value->get<double>()); }

bool InPercent(const Json* value) {
  return FiniteNumber(value) && value->get<double>() >= 0.0 && value->get<double>() <= 100.0;
}

// A map point {x, y, z?, floorId?}; only these keys are kept.
std::optional<Json> MapPoint(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const Json* x = Field(value, "x");
  const Json* y = Field(value, "y");
  if (!InPercent(x) || !InPercent(y)) return std::nullopt;
  Json point = Json::object();
  point["x"] = *x;
  point["y"] = *y;
  if (const Json* z = Field(value, "z"); z != nullptr) {
    if (!FiniteNumber(z)) return std::nullopt;
    point["z"] = *z;
  }
  if (const Json* floor = Field(value, "floorId"); floor != nullptr) {
    if (!floor->is_string() || floor->get_ref<const std::string&>().size() > kMaxIdBytes) return std::nullopt;
    point["floorId"] = *floor;
  }
  return point;
}

bool ShortText(const std::string* text) { return text != nullptr && text->size() <= kMaxShortTextBytes; }

bool IsPinType(const std::string& type) {
  return type == "pin" || type == "move" || type == "caution" || type == "enemy" || type == "search";
}

bool IsLanguage(const std::string& language) { return language == "ja" || language == "en"; }

std::size_t ObjectCount(const Room& room) { return room.manualPins.size() + room.strokes.size(); }

std::size_t StrokePointCount(const Room& room) {
  std::size_t points = 0;
  for (const Json& stroke : room.strokes) points += stroke["points"].size();
  return points;
}

Json* FindObject(Json& list, const char* idKey, const std::string& id) {
  for (Json& object : list) {
    if (object[idKey] == id) return &object;
  }
  return nullptr;
}

bool ObjectIdTaken(const Room& room, const std::string& id) {
  for (const Json& pin : room.manualPins) {
    if (pin["pinId"] == id) return true;
  }
  for (const Json& stroke : room.strokes) {
    if (stroke["strokeId"] == id) return true;
  }
  return false;
}

void ForgetCreated(Room& room, const std::string& id) {
  for (Member& member : room.members) {
    auto& created = member.createdObjects;
    created.erase(std::remove_if(created.begin(), created.end(), [&](const auto& entry) { return entry.second == id; }),
                  created.end());
  }
}

void EraseObject(Room& room, Json& list, const char* idKey, const std::string& id) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if ((*it)[idKey] == id) {
      list.erase(it);
      break;
    }
  }
  ForgetCreated(room, id);
}

void SetOwner(Json& object, const Member& actor) {
  object["ownerMemberId"] = actor.memberId;
  object["ownerDisplayName"] = actor.displayName;
  object["ownerColor"] = actor.color;
}

bool RemoveMemberTraces(Room& room, const std::string& memberId, KeySet& changed) {
  bool any = false;
  auto& positions = room.selfPositions;
  auto before = positions.size();
  positions.erase(std::remove_if(positions.begin(), positions.end(),
                                 [&](const Json& position) { return position["memberId"] == memberId; }),
                  positions.end());
  if (positions.size() != before) {
    changed.insert(StateKey::kSelfPositions);
    any = true;
  }
  bool tasksChanged = false;
  for (auto& [taskId, contributors] : room.sharedTasks) {
    auto size = contributors.size();
    contributors.erase(std::remove(contributors.begin(), contributors.end(), memberId), contributors.end());
    tasksChanged = tasksChanged || contributors.size() != size;
  }
  auto& tasks = room.sharedTasks;
  tasks.erase(std::remove_if(tasks.begin(), tasks.end(), [](const auto& task) { return task.second.empty(); }),
              tasks.end());
  if (tasksChanged) {
    changed.insert(StateKey::kSharedTasks);
    any = true;
  }
  return any;
}

// --- operations -------------------------------------------------------------------------------

ApplyResult Chat(Room& room, Member& actor, const Json& payload, const Now& now, const RandomSource& random) {
  const std::string* text = TextField(payload, "text");
  if (text == nullptr) return Fail("INVALID_PAYLOAD", "Chat text must be a text");
  if (Utf16Length(*text) > kMaxChatTextUnits) return Fail("TEXT_TOO_LONG", "Chat messages are limited to 200 characters");
  Json message = Json::object();
  message["messageId"] = "msg-" + std::to_string(++room.sequence) + "-" + RandomToken(random, 8, kIdAlphabet);
  message["memberId"] = actor.memberId;
  message["authorName"] = actor.displayName;
  message["text"] = *text;
  message["createdAt"] = now.iso;
  message["kind"] = "user";
  if (const Json* sound = Field(payload, "sound"); sound != nullptr) {
    if (*sound != "normal" && *sound != "warning") return Fail("INVALID_PAYLOAD", "Chat sound must be normal or warning");
    message["sound"] = *sound;
  }
  if (const Json* reference = Field(payload, "reference"); reference != nullptr) {
    const std::string* kind = TextField(*reference, "kind");
    const std::string* objectId = TextField(*reference, "objectId");
    const std::string* mapId = TextField(*reference, "mapId");
    const std::string* label = TextField(*reference, "label");
    if (kind == nullptr || (*kind != "manual-pin" && *kind != "task") || !IsId(objectId) || !IsId(mapId) ||
        label == nullptr || Utf16Length(*label) > kMaxLabelUnits) {
      return Fail("INVALID_PAYLOAD", "Chat reference must name a pin or task with a short label");
    }
    message["reference"] = Json{{"kind", *kind}, {"objectId", *objectId}, {"mapId", *mapId}, {"label", *label}};
  }
  if (text->empty() && !message.contains("reference")) return Fail("INVALID_PAYLOAD", "Chat message is empty");
  auto& times = actor.chatTimes;
  while (!times.empty() && now.ms - times.front() >= kChatWindowMs) times.pop_front();
  if (times.size() >= kChatBurst) {
    ApplyResult result = Fail("CHAT_RATE_LIMITED", "Too many chat messages; wait a moment");
    result.error->retryAfterMs = kChatWindowMs - (now.ms - times.front());
    return result;
  }
  times.push_back(now.ms);
  room.chat.push_back(std::move(message));
  while (room.chat.size() > kMaxChatKept) room.chat.erase(room.chat.begin());
  ApplyResult result;
  result.changed.insert(StateKey::kChat);
  return result;
}

ApplyResult CreatePin(Room& room, Member& actor, const Json& payload) {
  const std::string* pinId = TextField(payload, "pinId");
  const std::string* mapId = TextField(payload, "mapId");
  const std::string* type = TextField(payload, "type");
  const std::string* memo = TextField(payload, "memo");
  const std::string* createdAt = TextField(payload, "createdAt");
  const Json* coordinate = Field(payload, "coordinate");
  std::optional<Json> point = coordinate != nullptr ? MapPoint(*coordinate) : std::nullopt;
  if (!IsId(pinId) || mapId == nullptr || type == nullptr || !IsPinType(*type) || memo == nullptr ||
      !ShortText(createdAt) || !point) {
    return Fail("INVALID_PAYLOAD", "Pin needs pinId, mapId, a pin type, a coordinate, memo and createdAt");
  }
  if (*mapId != room.metadata.mapId) return Fail("MAP_MISMATCH", "Pin is not on the Room's map");
  if (Utf16Length(*memo) > kMaxMemoUnits) return Fail("TEXT_TOO_LONG", "Pin memos are limited to 100 characters");
  if (ObjectIdTaken(room, *pinId)) return Fail("DUPLICATE_OBJECT", "An object with this id already exists");
  if (ObjectCount(room) >= kMaxObjectsPerRoom) return Fail("OBJECT_LIMIT", "This Room holds the most pins and strokes it can");
  Json pin = Json::object();
  pin["pinId"] = *pinId;
  pin["mapId"] = *mapId;
  pin["type"] = *type;
  pin["coordinate"] = *point;
  pin["memo"] = *memo;
  pin["createdAt"] = *createdAt;
  SetOwner(pin, actor);
  room.manualPins.push_back(std::move(pin));
  actor.createdObjects.emplace_back(true, *pinId);
  ApplyResult result;
  result.changed.insert(StateKey::kManualPins);
  return result;
}

ApplyResult CreateStroke(Room& room, Member& actor, const Json& payload) {
  const std::string* strokeId = TextField(payload, "strokeId");
  const std::string* mapId = TextField(payload, "mapId");
  const std::string* createdAt = TextField(payload, "createdAt");
  const Json* points = Field(payload, "points");
  if (!IsId(strokeId) || mapId == nullptr || !ShortText(createdAt) || points == nullptr || !points->is_array()) {
    return Fail("INVALID_PAYLOAD", "Stroke needs strokeId, mapId, points and createdAt");
  }
  if (points->size() < 2) return Fail("INVALID_PAYLOAD", "A stroke needs at least 2 points");
  if (points->size() > kMaxPointsPerStroke) return Fail("STROKE_TOO_LONG", "Strokes are limited to 1000 points");
  Json kept = Json::array();
  for (const Json& raw : *points) {
    std::optional<Json> point = MapPoint(raw);
    if (!point) return Fail("INVALID_PAYLOAD", "Stroke points need x and y between 0 and 100");
    kept.push_back(std::move(*point));
  }
  if (*mapId != room.metadata.mapId) return Fail("MAP_MISMATCH", "Stroke is not on the Room's map");
  if (ObjectIdTaken(room, *strokeId)) return Fail("DUPLICATE_OBJECT", "An object with this id already exists");
  if (ObjectCount(room) >= kMaxObjectsPerRoom || StrokePointCount(room) + kept.size() > kMaxStrokePointsPerRoom) {
    return Fail("OBJECT_LIMIT", "This Room holds the most pins and strokes it can");
  }
  Json stroke = Json::object();
  stroke["strokeId"] = *strokeId;
  stroke["mapId"] = *mapId;
  stroke["points"] = std::move(kept);
  stroke["createdAt"] = *createdAt;
  SetOwner(stroke, actor);
  room.strokes.push_back(std::move(stroke));
  actor.createdObjects.emplace_back(false, *strokeId);
  ApplyResult result;
  result.changed.insert(StateKey::kStrokes);
  return result;
}

ApplyResult DeleteObject(Room& room, const Member& actor, const Json& payload, bool pin) {
  const std::string* objectId = TextField(payload, "objectId");
  if (!IsId(objectId)) return Fail("INVALID_PAYLOAD", "Delete needs an objectId");
  std::string scope = "any";
  if (const Json* given = Field(payload, "scope"); given != nullptr) {
    if (*given != "own" && *given != "any") return Fail("INVALID_PAYLOAD", "Scope must be own or any");
    scope = given->get<std::string>();
  }
  Json& list = pin ? room.manualPins : room.strokes;
  const char* idKey = pin ? "pinId" : "strokeId";
  Json* object = FindObject(list, idKey, *objectId);
  // Deleting what is already gone is not an error: clients delete pending objects that may never have arrived.
  if (object == nullptr) return ApplyResult{};
  bool own = (*object)["ownerMemberId"] == actor.memberId;
  if (!own && !(scope == "any" && actor.isLeader)) {
    return Fail("FORBIDDEN", pin ? "Only the owner or the leader can delete this pin"
                                 : "Only the owner or the leader can delete this stroke");
  }
  EraseObject(room, list, idKey, *objectId);
  ApplyResult result;
  result.changed.insert(pin ? StateKey::kManualPins : StateKey::kStrokes);
  return result;
}

ApplyResult UpdatePin(Room& room, const Member& actor, const Json& payload) {
  const std::string* pinId = TextField(payload, "pinId");
  const std::string* memo = TextField(payload, "memo");
  if (!IsId(pinId) || memo == nullptr) return Fail("INVALID_PAYLOAD", "Pin update needs pinId and memo");
  if (Utf16Length(*memo) > kMaxMemoUnits) return Fail("TEXT_TOO_LONG", "Pin memos are limited to 100 characters");
  Json* pin = FindObject(room.manualPins, "pinId", *pinId);
  if (pin == nullptr) return Fail("OBJECT_NOT_FOUND", "The pin does not exist");
  if ((*pin)["ownerMemberId"] != actor.memberId) return Fail("FORBIDDEN", "Only the owner can edit this pin");
  if ((*pin)["memo"] == *memo) return ApplyResult{};
  (*pin)["memo"] = *memo;
  ApplyResult result;
  result.changed.insert(StateKey::kManualPins);
  return result;
}

ApplyResult Undo(Room& room, Member& actor) {
  while (!actor.createdObjects.empty()) {
    auto [isPin, id] = actor.createdObjects.back();
    actor.createdObjects.pop_back();
    Json& list = isPin ? room.manualPins : room.strokes;
    const char* idKey = isPin ? "pinId" : "strokeId";
    if (FindObject(list, idKey, id) == nullptr) continue;
    EraseObject(room, list, idKey, id);
    ApplyResult result;
    result.changed.insert(isPin ? StateKey::kManualPins : StateKey::kStrokes);
    return result;
  }
  return ApplyResult{};
}

ApplyResult ResetObjects(Room& room) {
  ApplyResult result;
  if (!room.manualPins.empty()) result.changed.insert(StateKey::kManualPins);
  if (!room.strokes.empty()) result.changed.insert(StateKey::kStrokes);
  room.manualPins = Json::array();
  room.strokes = Json::array();
  for (Member& member : room.members) member.createdObjects.clear();
  return result;
}

ApplyResult UpdateRoom(Room& room, const Json& payload) {
  if (!payload.is_object()) return Fail("INVALID_PAYLOAD", "Room update must be an object");
  Metadata next = room.metadata;
  if (const Json* name = Field(payload, "name"); name != nullptr) {
    if (!name->is_string() || !IsValidRoomName(name->get_ref<const std::string&>())) {
      return Fail("INVALID_PAYLOAD", "Room names are 2 to 40 characters without control characters");
    }
    next.name = std::string(TrimWhiteSpace(name->get_ref<const std::string&>()));
  }
  if (const Json* language = Field(payload, "language"); language != nullptr) {
    if (!language->is_string() || !IsLanguage(language->get<std::string>())) {
      return Fail("INVALID_PAYLOAD", "Room language must be ja or en");
    }
    next.language = language->get<std::string>();
  }
  if (const Json* max = Field(payload, "maxParticipants"); max != nullptr) {
    if (!max->is_number_integer() || max->get<std::int64_t>() < kMinParticipants || max->get<std::int64_t>() > kMaxParticipants) {
      return Fail("INVALID_PAYLOAD", "Maximum participants must be 2 to 20");
    }
    next.maxParticipants = max->get<int>();
  }
  if (const Json* mapId = Field(payload, "mapId"); mapId != nullptr) {
    if (!mapId->is_string() || !IsId(mapId->get_ptr<const std::string*>())) return Fail("INVALID_PAYLOAD", "Map id must be a text");
    next.mapId = mapId->get<std::string>();
  }
  if (const Json* isPublic = Field(payload, "isPublic"); isPublic != nullptr) {
    if (!isPublic->is_boolean()) return Fail("INVALID_PAYLOAD", "isPublic must be true or false");
    next.isPublic = isPublic->get<bool>();
  }
  ApplyResult result;
  bool mapChanged = next.mapId != room.metadata.mapId;
  if (MetadataJson(next) != MetadataJson(room.metadata)) result.changed.insert(StateKey::kMetadata);
  room.metadata = std::move(next);
  if (mapChanged) {
    // Shared objects and positions belong to one map.
    ApplyResult cleared = ResetObjects(room);
    result.changed.insert(cleared.changed.begin(), cleared.changed.end());
    if (!room.selfPositions.empty()) result.changed.insert(StateKey::kSelfPositions);
    room.selfPositions = Json::array();
  }
  return result;
}

ApplyResult UpdateSelf(Room& room, Member& actor, const Json& payload, const Now& now, const RandomSource& random) {
  const std::string* name = TextField(payload, "displayName");
  const std::string* color = TextField(payload, "color");
  if (name == nullptr || !IsValidDisplayName(*name) || color == nullptr || !IsValidColor(*color)) {
    return Fail("INVALID_PROFILE", "Display names are 2 to 20 characters and colours #rrggbb");
  }
  std::string trimmed(TrimWhiteSpace(*name));
  ApplyResult result;
  if (trimmed == actor.displayName && *color == actor.color) return result;
  std::string oldName = actor.displayName;
  actor.displayName = trimmed;
  actor.color = *color;
  result.changed.insert(StateKey::kMembers);
  if (oldName != trimmed) {
    AppendSystemMessage(room, "member.profile.updated", trimmed, now, random, result.changed,
                        Json{{"oldName", oldName}, {"newName", trimmed}});
  }
  return result;
}

ApplyResult Kick(Room& room, const Member& actor, const Json& payload, const Now& now, const RandomSource& random) {
  const std::string* memberId = TextField(payload, "memberId");
  if (!IsId(memberId)) return Fail("INVALID_PAYLOAD", "Kick needs a memberId");
  bool blockRejoin = true;
  if (const Json* block = Field(payload, "blockRejoin"); block != nullptr) {
    if (!block->is_boolean()) return Fail("INVALID_PAYLOAD", "blockRejoin must be true or false");
    blockRejoin = block->get<bool>();
  }
  if (*memberId == actor.memberId) return Fail("INVALID_TARGET", "The leader cannot remove themselves");
  const Member* target = room.FindMember(*memberId);
  if (target == nullptr) return Fail("MEMBER_NOT_FOUND", "The member is not in the Room");
  ApplyResult result;
  if (blockRejoin) {
    auto existing = std::find_if(room.blocks.begin(), room.blocks.end(),
                                 [&](const Block& block) { return block.clientKey == target->clientKey; });
    if (existing == room.blocks.end()) {
      if (room.blocks.size() >= kMaxBlocked) room.blocks.erase(room.blocks.begin());
      room.blocks.push_back(Block{"block-" + RandomToken(random, 16, kIdAlphabet), target->displayName, now.iso,
                                  target->clientKey});
    }
  }
  std::string kicked = target->memberId;
  RemoveMember(room, kicked, "member.kicked", now, random, result.changed);
  result.kickedMemberId = kicked;
  return result;
}

ApplyResult Reissue(Room& room, const Now& now, const RandomSource& random) {
  if (room.lastReissueMs && now.ms - *room.lastReissueMs < kInviteReissueCooldownMs) {
    ApplyResult result = Fail("INVITE_REISSUE_COOLDOWN", "The invite can be reissued once every 60 seconds");
    result.error->retryAfterMs = kInviteReissueCooldownMs - (now.ms - *room.lastReissueMs);
    return result;
  }
  room.lastReissueMs = now.ms;
  room.metadata.inviteCode = RandomToken(random, 10, "ABCDEFGHJKLMNPQRSTUVWXYZ23456789");
  ApplyResult result;
  result.changed.insert(StateKey::kMetadata);
  return result;
}

ApplyResult Unblock(Room& room, const Json& payload) {
  const std::string* blockId = TextField(payload, "blockId");
  if (!IsId(blockId)) return Fail("INVALID_PAYLOAD", "Unblock needs a blockId");
  auto it = std::find_if(room.blocks.begin(), room.blocks.end(), [&](const Block& block) { return block.blockId == *blockId; });
  if (it == room.blocks.end()) return Fail("BLOCK_NOT_FOUND", "No such block entry");
  room.blocks.erase(it);
  ApplyResult result;
  result.sendBlocklist = true;
  return result;
}

ApplyResult UpdatePosition(Room& room, const Member& actor, const Json& payload) {
  const std::string* mapId = TextField(payload, "mapId");
  const std::string* updatedAt = TextField(payload, "updatedAt");
  const Json* coordinate = Field(payload, "coordinate");
  const Json* direction = Field(payload, "direction");
  bool coordinateOk = coordinate != nullptr && coordinate->is_object() && FiniteNumber(Field(*coordinate, "x")) &&
                      FiniteNumber(Field(*coordinate, "y"));
  bool directionOk = direction != nullptr && direction->is_object() && FiniteNumber(Field(*direction, "x")) &&
                     FiniteNumber(Field(*direction, "z")) && FiniteNumber(Field(*direction, "yawDegrees"));
  if (!IsId(mapId) || !ShortText(updatedAt) || !coordinateOk || !directionOk) {
    return Fail("INVALID_PAYLOAD", "Position needs mapId, coordinate, direction and updatedAt");
  }
  if (coordinate->dump().size() + direction->dump().size() > kMaxPositionBytes) {
    return Fail("INVALID_PAYLOAD", "Position coordinate and direction are limited to 1 KiB");
  }
  // Kept verbatim: members compare positions exactly.
  Json position = Json::object();
  position["memberId"] = actor.memberId;
  position["mapId"] = *mapId;
  position["coordinate"] = *coordinate;
  position["direction"] = *direction;
  position["updatedAt"] = *updatedAt;
  ApplyResult result;
  for (Json& existing : room.selfPositions) {
    if (existing["memberId"] == actor.memberId) {
      if (existing != position) {
        existing = std::move(position);
        result.changed.insert(StateKey::kSelfPositions);
      }
      return result;
    }
  }
  room.selfPositions.push_back(std::move(position));
  result.changed.insert(StateKey::kSelfPositions);
  return result;
}

ApplyResult ClearPosition(Room& room, const Member& actor) {
  ApplyResult result;
  auto& positions = room.selfPositions;
  auto before = positions.size();
  positions.erase(std::remove_if(positions.begin(), positions.end(),
                                 [&](const Json& position) { return position["memberId"] == actor.memberId; }),
                  positions.end());
  if (positions.size() != before) result.changed.insert(StateKey::kSelfPositions);
  return result;
}

ApplyResult ShareTasks(Room& room, const Member& actor, const Json& payload) {
  const Json* tasks = Field(payload, "tasks");
  if (tasks == nullptr || !tasks->is_array()) return Fail("INVALID_PAYLOAD", "Task share needs a tasks list");
  if (tasks->size() > kMaxSharedTasksPerMember) return Fail("TOO_MANY_TASKS", "At most 200 tasks can be shared");
  std::vector<std::string> ids;
  for (const Json& task : *tasks) {
    const std::string* id = TextField(task, "taskId");
    if (!IsId(id)) return Fail("INVALID_PAYLOAD", "Each task needs a taskId");
    std::string lower = *id;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (std::find(ids.begin(), ids.end(), lower) == ids.end()) ids.push_back(std::move(lower));
  }
  auto before = room.sharedTasks;
  for (auto& [taskId, contributors] : room.sharedTasks) {
    contributors.erase(std::remove(contributors.begin(), contributors.end(), actor.memberId), contributors.end());
  }
  for (const std::string& id : ids) {
    auto it = std::find_if(room.sharedTasks.begin(), room.sharedTasks.end(), [&](const auto& task) { return task.first == id; });
    if (it == room.sharedTasks.end()) room.sharedTasks.emplace_back(id, std::vector<std::string>{actor.memberId});
    else it->second.push_back(actor.memberId);
  }
  auto& shared = room.sharedTasks;
  shared.erase(std::remove_if(shared.begin(), shared.end(), [](const auto& task) { return task.second.empty(); }), shared.end());
  ApplyResult result;
  if (before != room.sharedTasks) result.changed.insert(StateKey::kSharedTasks);
  return result;
}

bool LeaderOnly(const std::string& type) {
  return type == "room.manual.reset" || type == "room.update" || type == "room.member.kick" ||
         type == "room.invite.reissue" || type == "room.blocklist.request" || type == "room.blocklist.unblock";
}

}  // namespace

std::string RandomToken(const RandomSource& random, std::size_t length, std::string_view alphabet) {
  std::string token;
  token.reserve(length);
  for (std::size_t i = 0; i < length; ++i) token.push_back(alphabet[random(static_cast<std::uint32_t>(alphabet.size()))]);
  return token;
}

const char* StateKeyName(StateKey key) {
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

Member* Room::FindMember(std::string_view memberId) {
  for (Member& member : members) {
    if (member.memberId == memberId) return &member;
  }
  return nullptr;
}

const Member* Room::FindMember(std::string_view memberId) const {
  return const_cast<Room*>(this)->FindMember(memberId);
}

const Member* Room::Leader() const {
  for (const Member& member : members) {
    if (member.isLeader) return &member;
  }
  return nullptr;
}

Json MetadataJson(const Metadata& metadata) {
  Json json = Json::object();
  json["roomId"] = metadata.roomId;
  json["inviteCode"] = metadata.inviteCode;
  json["name"] = metadata.name;
  json["isPublic"] = metadata.isPublic;
  json["language"] = metadata.language;
  json["mode"] = metadata.mode;
  json["mapId"] = metadata.mapId;
  json["maxParticipants"] = metadata.maxParticipants;
  json["mapDataRevision"] = metadata.mapDataRevision;
  json["taskDataRevision"] = metadata.taskDataRevision;
  return json;
}

Json MemberJson(const Member& member) {
  Json json = Json::object();
  json["memberId"] = member.memberId;
  json["displayName"] = member.displayName;
  json["color"] = member.color;
  json["isLeader"] = member.isLeader;
  json["isConnected"] = member.isConnected;
  json["platform"] = member.platform;
  return json;
}

Json StateKeyJson(const Room& room, StateKey key) {
  switch (key) {
    case StateKey::kMetadata: return MetadataJson(room.metadata);
    case StateKey::kMembers: {
      Json members = Json::array();
      for (const Member& member : room.members) members.push_back(MemberJson(member));
      return members;
    }
    case StateKey::kChat: return room.chat;
    case StateKey::kManualPins: return room.manualPins;
    case StateKey::kStrokes: return room.strokes;
    case StateKey::kSharedTasks: {
      Json tasks = Json::array();
      for (const auto& [taskId, contributors] : room.sharedTasks) {
        tasks.push_back(Json{{"taskId", taskId}, {"contributors", contributors}});
      }
      return tasks;
    }
    case StateKey::kSelfPositions: return room.selfPositions;
  }
  return nullptr;
}

Json StateJson(const Room& room) {
  Json state = Json::object();
  for (StateKey key : {StateKey::kMetadata, StateKey::kMembers, StateKey::kChat, StateKey::kManualPins, StateKey::kStrokes,
                       StateKey::kSharedTasks, StateKey::kSelfPositions}) {
    state[StateKeyName(key)] = StateKeyJson(room, key);
  }
  return state;
}

namespace {
std::string Dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }
}  // namespace

std::string StateKeyText(const Room& room, StateKey key) {
  switch (key) {
    case StateKey::kChat: return Dump(room.chat);
    case StateKey::kManualPins: return Dump(room.manualPins);
    case StateKey::kStrokes: return Dump(room.strokes);
    case StateKey::kSelfPositions: return Dump(room.selfPositions);
    default: return Dump(StateKeyJson(room, key));
  }
}

std::string StateText(const Room& room) {
  std::string text = "{";
  bool first = true;
  for (StateKey key : {StateKey::kMetadata, StateKey::kMembers, StateKey::kChat, StateKey::kManualPins, StateKey::kStrokes,
                       StateKey::kSharedTasks, StateKey::kSelfPositions}) {
    if (!first) text += ',';
    first = false;
    text += '"';
    text += StateKeyName(key);
    text += "\":";
    text += StateKeyText(room, key);
  }
  text += '}';
  return text;
}

Json BlocklistJson(const Room& room) {
  Json members = Json::array();
  for (const Block& block : room.blocks) {
    members.push_back(Json{{"blockId", block.blockId}, {"displayName", block.displayName}, {"kickedAt", block.kickedAt}});
  }
  return members;
}

namespace {

// English fallback for clients that do not know the event.
std::string SystemText(std::string_view event, const std::string& name, const Json& params) {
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

void AppendSystemMessage(Room& room, const char* event, const std::string& name, const Now& now,
                         const RandomSource& random, KeySet& changed, const Json& extraParams) {
  Json params = Json::object();
  params["name"] = name;
  for (const auto& [key, value] : extraParams.items()) params[key] = value;
  Json message = Json::object();
  message["messageId"] = "msg-" + std::to_string(++room.sequence) + "-" + RandomToken(random, 8, kIdAlphabet);
  message["memberId"] = nullptr;
  message["authorName"] = "SYSTEM";
  message["text"] = SystemText(event, name, params);
  message["createdAt"] = now.iso;
  message["kind"] = "system";
  message["systemEvent"] = event;
  message["systemParams"] = std::move(params);
  room.chat.push_back(std::move(message));
  while (room.chat.size() > kMaxChatKept) room.chat.erase(room.chat.begin());
  changed.insert(StateKey::kChat);
}

Member& AddMember(Room& room, Member member, const Now& now, const RandomSource& random, KeySet& changed) {
  member.isLeader = room.Leader() == nullptr;
  member.isConnected = true;
  room.members.push_back(std::move(member));
  changed.insert(StateKey::kMembers);
  Member& added = room.members.back();
  AppendSystemMessage(room, "member.joined", added.displayName, now, random, changed);
  return room.members.back();
}

void RemoveMember(Room& room, const std::string& memberId, const char* systemEvent, const Now& now,
                  const RandomSource& random, KeySet& changed) {
  auto it = std::find_if(room.members.begin(), room.members.end(), [&](const Member& m) { return m.memberId == memberId; });
  if (it == room.members.end()) return;
  bool wasLeader = it->isLeader;
  std::string name = it->displayName;
  room.members.erase(it);
  changed.insert(StateKey::kMembers);
  RemoveMemberTraces(room, memberId, changed);
  AppendSystemMessage(room, systemEvent, name, now, random, changed);
  if (room.members.empty()) {
    room.emptySinceMs = now.ms;
    return;
  }
  if (wasLeader) {
    // Prefer a member who is still connected; otherwise the longest-standing one.
    auto next = std::find_if(room.members.begin(), room.members.end(), [](const Member& m) { return m.isConnected; });
    if (next == room.members.end()) next = room.members.begin();
    next->isLeader = true;
    AppendSystemMessage(room, "leader.changed", next->displayName, now, random, changed);
  }
}

ApplyResult ApplyOperation(Room& room, const std::string& actorId, const std::string& type, const Json& payload,
                           const Now& now, const RandomSource& random) {
  Member* actor = room.FindMember(actorId);
  if (actor == nullptr) return Fail("NOT_JOINED", "Join the Room first");
  if (!payload.is_object()) return Fail("INVALID_PAYLOAD", "Payload must be an object");
  if (LeaderOnly(type) && !actor->isLeader) return Fail("NOT_LEADER", "Only the Room leader can do this");
  if (type == "room.chat.send") return Chat(room, *actor, payload, now, random);
  if (type == "room.pin.create") return CreatePin(room, *actor, payload);
  if (type == "room.pin.delete") return DeleteObject(room, *actor, payload, true);
  if (type == "room.pin.update") return UpdatePin(room, *actor, payload);
  if (type == "room.stroke.create") return CreateStroke(room, *actor, payload);
  if (type == "room.stroke.delete") return DeleteObject(room, *actor, payload, false);
  if (type == "room.manual.reset") return ResetObjects(room);
  if (type == "room.manual.undo") return Undo(room, *actor);
  if (type == "room.update") return UpdateRoom(room, payload);
  if (type == "room.member.update-self") return UpdateSelf(room, *actor, payload, now, random);
  if (type == "room.member.kick") return Kick(room, *actor, payload, now, random);
  if (type == "room.invite.reissue") return Reissue(room, now, random);
  if (type == "room.blocklist.request") {
    ApplyResult result;
    result.sendBlocklist = true;
    return result;
  }
  if (type == "room.blocklist.unblock") return Unblock(room, payload);
  if (type == "room.self-position.update") return UpdatePosition(room, *actor, payload);
  if (type == "room.self-position.clear") return ClearPosition(room, *actor);
  if (type == "room.tasks.share") return ShareTasks(room, *actor, payload);
  if (type == "room.leave") {
    ApplyResult result;
    RemoveMember(room, actorId, "member.left", now, random, result.changed);
    result.actorLeft = true;
    return result;
  }
  return Fail("UNKNOWN_MESSAGE", "Unknown message type " + type.substr(0, 64));
}

}  // namespace room

/*
 * Turns protocol text into checked values, and Room state back into protocol text, keeping no
 * state of its own. Incoming text goes through read_frame, which checks the envelope, and then the
 * payload goes to the reader for its message type, which returns a value or a RoomError. On the
 * way out, pins, strokes, chat messages and positions carry their finished JSON in wire, and the
 * state and patch texts join those pieces instead of serialising them again. Whoever changes a
 * pin, stroke or chat message must therefore call write_wire before the next state text is built.
 */
#include "room_codec.h"

#include <algorithm>
#include <cmath>

#include "room_limits.h"
#include "text_rules.h"

namespace room {
namespace {

// Compact output. The replace handler writes U+FFFD for invalid UTF-8, where the default handler
// would throw.
std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Returns null for a missing key and for a value that is no object, so lookups can be chained
// without a type check. A key holding JSON null is still found, so an optional field sent as null
// counts as present and its reader refuses it. The pointer goes into object and lives no longer
// than it.
const Json* field(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A missing key and a value of the wrong type both give null, so readers treat the two alike.
const std::string* text_field(const Json& object, const char* key) {
  const Json* value = field(object, key);
  return value != nullptr && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

// The limit counts bytes, not characters, and the contents are not looked at.
bool is_id(const std::string* text) { return text != nullptr && !text->empty() && text->size() <= kMaxIdBytes; }

bool finite_number(const Json* value) {
  return value != nullptr && value->is_number() && std::isfinite(value->get<double>());
}

// Both ends count as inside. finite_number runs first because get<double> throws on a value that
// is not a number.
bool in_percent(const Json* value) {
  return finite_number(value) && value->get<double>() >= 0.0 && value->get<double>() <= 100.0;
}

// The range is symmetric and includes its ends: with a limit of 360, both -360 and 360 pass and
// 361 does not.
bool within(const Json* value, double limit) {
  return finite_number(value) && std::fabs(value->get<double>()) <= limit;
}

// Unlike is_id, this accepts an empty text. Null still fails, so the field has to be present.
bool short_text(const std::string* text) { return text != nullptr && text->size() <= kMaxShortTextBytes; }

bool is_pin_type(const std::string& type) {
  return type == "pin" || type == "move" || type == "caution" || type == "enemy" || type == "search";
}

bool is_language(const std::string& language) { return language == "ja" || language == "en"; }

// A map point {x, y, z?, floorId?}; other keys are dropped.
std::optional<MapPoint> read_map_point(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const Json* x = field(value, "x");
  const Json* y = field(value, "y");
  if (!in_percent(x) || !in_percent(y)) return std::nullopt;
  MapPoint point{*x, *y, std::nullopt, std::nullopt};
  // z may be left out, but if sent it must be a number. It has no range, unlike x and y.
  if (const Json* z = field(value, "z"); z != nullptr) {
    if (!finite_number(z)) return std::nullopt;
    point.z = *z;
  }
  if (const Json* floor = field(value, "floorId"); floor != nullptr) {
    if (!floor->is_string() || floor->get_ref<const std::string&>().size() > kMaxIdBytes) return std::nullopt;
    point.floor_id = floor->get<std::string>();
  }
  return point;
}

// Absent z and floorId are left out rather than written as null, which read_map_point would refuse
// on the way back in.
Json map_point_json(const MapPoint& point) {
  Json json = Json::object();
  json["x"] = point.x;
  json["y"] = point.y;
  if (point.z) json["z"] = *point.z;
  if (point.floor_id) json["floorId"] = *point.floor_id;
  return json;
}

// The owner's name and colour are written into each object. When an owner's profile changes, the
// wire text of that owner's objects is out of date until write_wire runs again.
void put_owner(Json& json, const Owner& owner) {
  json["ownerMemberId"] = owner.member_id;
  json["ownerDisplayName"] = owner.display_name;
  json["ownerColor"] = owner.color;
}

Json manual_pin_json(const ManualPin& pin) {
  Json json = Json::object();
  json["pinId"] = pin.pin_id;
  json["mapId"] = pin.map_id;
  json["type"] = pin.type;
  json["coordinate"] = map_point_json(pin.coordinate);
  json["memo"] = pin.memo;
  json["createdAt"] = pin.created_at;
  put_owner(json, pin.owner);
  return json;
}

Json stroke_json(const Stroke& stroke) {
  Json points = Json::array();
  for (const MapPoint& point : stroke.points) points.push_back(map_point_json(point));
  Json json = Json::object();
  json["strokeId"] = stroke.stroke_id;
  json["mapId"] = stroke.map_id;
  json["points"] = std::move(points);
  json["createdAt"] = stroke.created_at;
  put_owner(json, stroke.owner);
  return json;
}

Json chat_message_json(const ChatMessage& message) {
  Json json = Json::object();
  json["messageId"] = message.message_id;
  // An absent author is an explicit null here, while the optional fields further down are left out
  // when unset.
  json["memberId"] = message.member_id ? Json(*message.member_id) : Json(nullptr);
  json["authorName"] = message.author_name;
  json["text"] = message.text;
  json["createdAt"] = message.created_at;
  // kind is derived from system_event, so the two cannot disagree.
  json["kind"] = message.system_event ? "system" : "user";
  if (message.sound) json["sound"] = *message.sound;
  if (const auto& reference = message.reference) {
    json["reference"] = Json{{"kind", reference->kind},
                             {"objectId", reference->object_id},
                             {"mapId", reference->map_id},
                             {"label", reference->label}};
  }
  // systemEvent and systemParams go out together or not at all. name is written even when the old
  // and new names are unset.
  if (message.system_event) {
    const SystemParams& params = message.system_params;
    Json params_json = Json::object();
    params_json["name"] = params.name;
    if (params.old_name) params_json["oldName"] = *params.old_name;
    if (params.new_name) params_json["newName"] = *params.new_name;
    json["systemEvent"] = *message.system_event;
    json["systemParams"] = std::move(params_json);
  }
  return json;
}

// The keys stand in the same order as in the text read_self_position writes by hand. A change to
// one must be made in the other.
Json self_position_json(const SelfPosition& position) {
  Json json = Json::object();
  json["memberId"] = position.member_id;
  json["mapId"] = position.map_id;
  json["coordinate"] = position.coordinate;
  json["direction"] = position.direction;
  json["updatedAt"] = position.updated_at;
  return json;
}

// Wraps the stored texts in brackets with commas between: wires A and B give [A,B], and no items
// give []. Each item must already have its wire text, since an empty one would leave a stray
// comma.
template <class T>
std::string joined_wires(const std::vector<T>& items) {
  std::string text = "[";
  for (const T& item : items) {
    // A length above 1 means something follows the bracket, so this item needs a comma.
    if (text.size() > 1) text += ',';
    text += item.wire;
  }
  text += ']';
  return text;
}

template <class T, class Write>
Json list_json(const std::vector<T>& items, Write write) {
  Json list = Json::array();
  for (const T& item : items) list.push_back(write(item));
  return list;
}

}  // namespace

// --- frames -----------------------------------------------------------------------------------

Read<Frame> read_frame(std::string_view text, Json& envelope) {
  // Checked before parsing, so that an oversized frame costs no parse.
  if (text.size() > kMaxFrameBytes) return room_error("MESSAGE_TOO_LARGE", "Frames are limited to 64 KiB");
  // The false turns exceptions off, and a failed parse gives a discarded value instead. The result
  // goes into the caller's envelope because the returned Frame points into it, so the envelope
  // must outlive the Frame and stay unchanged.
  envelope = Json::parse(text, nullptr, false);
  if (envelope.is_discarded()) return room_error("INVALID_MESSAGE", "Frame is not JSON");
  const Json* major = field(envelope, "protocolMajor");
  const Json* minor = field(envelope, "protocolMinor");
  const Json* message = field(envelope, "message");
  const std::string* type = message != nullptr ? text_field(*message, "type") : nullptr;
  // The major version must be the integer 3, and a float such as 3.0 fails. A minor version of 0
  // or more is accepted, so 3.7 passes and 4.0 does not. A message without a text type gets the
  // same error.
  if (major == nullptr || !major->is_number_integer() || major->get<std::int64_t>() != 3 || minor == nullptr ||
      !minor->is_number_integer() || minor->get<std::int64_t>() < 0 || type == nullptr) {
    return room_error("UNSUPPORTED_PROTOCOL", "Frame is not a protocol 3 envelope");
  }
  // Static because the Frame keeps a pointer to it after this function returns.
  static const Json kNoPayload = Json::object();
  const Json* payload = field(*message, "payload");
  Frame frame{*type, payload != nullptr ? payload : &kNoPayload, std::nullopt};
  // An operation id that is too long or not a text is dropped without refusing the frame, and the
  // operation then runs as one sent without an id.
  if (const std::string* op_id = text_field(*message, "clientOpId"); short_text(op_id)) frame.client_op_id = *op_id;
  return frame;
}

// Unknown feature names are passed over, and a missing or malformed list means no patches.
bool wants_patches(const Json& payload) {
  const Json* features = field(payload, "features");
  if (features == nullptr || !features->is_array()) return false;
  return std::any_of(features->begin(), features->end(),
                     [](const Json& feature) { return feature.is_string() && feature == "state-patches"; });
}

std::string envelope_text(std::string_view type, const Json& payload, const std::string* client_op_id) {
  Json message = Json::object();
  message["type"] = type;
  message["payload"] = payload;
  if (client_op_id != nullptr) message["clientOpId"] = *client_op_id;
  Json envelope = Json::object();
  envelope["protocolMajor"] = 3;
  envelope["protocolMinor"] = 2;
  envelope["message"] = std::move(message);
  return dump(envelope);
}

// The envelope around an already serialised payload; `type` is one of the server's own names.
std::string envelope_with_payload_text(const char* type, const std::string& payload) {
  // Joins text so that a large state is not parsed and dumped again. Neither argument is escaped
  // or checked: type must need no escaping and payload must be one complete JSON value. The
  // version numbers repeat those in envelope_text and have to change with them.
  std::string text = R"({"protocolMajor":3,"protocolMinor":2,"message":{"type":")";
  text += type;
  text += R"(","payload":)";
  text += payload;
  text += "}}";
  return text;
}

std::string error_text(const char* type, const RoomError& error, const std::string* client_op_id) {
  Json payload = Json::object();
  payload["message"] = error.message;
  payload["code"] = error.code;
  // The operation id goes inside the payload, not beside it as envelope_text would place it, so it
  // is not passed on below.
  if (client_op_id != nullptr) payload["clientOpId"] = *client_op_id;
  if (error.retry_after_ms) payload["retryAfterMs"] = *error.retry_after_ms;
  return envelope_text(type, payload);
}

std::string state_message_text(const Room& room) {
  return envelope_with_payload_text("room.state", "{\"state\":" + state_text(room) + "}");
}

std::string patch_message_text(const Room& room, const KeySet& changed) {
  // Starts with an unfinished payload and fills it in afterwards. For one changed key the text
  // ends in "payload":{"changes":{"members":[...]}}}}, where the four braces close changes,
  // payload, message and envelope.
  std::string text = envelope_with_payload_text("room.state.patch", "{\"changes\":{");
  text.resize(text.size() - 2);  // reopens the payload the envelope closed
  bool first = true;
  // A changed key carries its complete new value, not the difference, so a client replaces that
  // part of its state.
  for (StateKey key : changed) {
    append_state_member(text, room, key, first);
    first = false;
  }
  text += "}}}}";
  return text;
}

std::string join_accepted_text(const Room& room, const std::string& member_id) {
  return envelope_with_payload_text("room.join.accepted",
                                    "{\"state\":" + state_text(room) + ",\"memberId\":" + Json(member_id).dump() + "}");
}

// Blocks are not one of the state keys, so neither room.state nor a patch carries them and they
// need a message of their own.
std::string blocklist_message_text(const Room& room) {
  return envelope_text("room.blocklist", Json{{"members", blocklist_json(room)}});
}

// --- the Room's creation and a member's join --------------------------------------------------

Read<RoomCreate> read_room_create(const Json& body) {
  // The failures below share the code INVALID_REQUEST, where the message payload readers mostly
  // use INVALID_PAYLOAD. Checks run in order and the first that fails decides the message.
  auto invalid = [](const char* message) { return room_error("INVALID_REQUEST", message); };
  if (!body.is_object()) return invalid("Body must be a JSON object");
  const std::string* name = text_field(body, "name");
  const std::string* map_id = text_field(body, "mapId");
  const std::string* mode = text_field(body, "mode");
  const std::string* language = text_field(body, "language");
  const std::string* map_revision = text_field(body, "mapDataRevision");
  const std::string* task_revision = text_field(body, "taskDataRevision");
  const Json* max = field(body, "maxParticipants");
  const Json* is_public = field(body, "isPublic");
  if (name == nullptr || !is_valid_room_name(*name))
    return invalid("Room names are 2 to 40 characters without control characters");
  if (!is_id(map_id)) return invalid("mapId must be a map id");
  if (mode == nullptr || (*mode != "pvp-season" && *mode != "pve" && *mode != "pvp")) {
    return invalid("mode must be pvp-season, pve or pvp");
  }
  if (language == nullptr || !is_language(*language)) return invalid("language must be ja or en");
  // Compared as 64-bit before the narrowing to int further down. Otherwise 4294967298 could wrap
  // to 2 and pass.
  if (max == nullptr || !max->is_number_integer() || max->get<std::int64_t>() < kMinParticipants ||
      max->get<std::int64_t>() > kMaxParticipants) {
    return invalid("maxParticipants must be an integer from 2 to 20");
  }
  if (is_public == nullptr || !is_public->is_boolean()) return invalid("isPublic must be true or false");
  // Both revisions must be present, but they may be empty.
  if (!short_text(map_revision) || !short_text(task_revision)) {
    return invalid("mapDataRevision and taskDataRevision must be texts");
  }
  // trim_white_space is wrapped in std::string because the stored name needs its own copy,
  // independent of body.
  return RoomCreate{std::string(trim_white_space(*name)),
                    *map_id,
                    *mode,
                    *language,
                    max->get<int>(),
                    is_public->get<bool>(),
                    *map_revision,
                    *task_revision};
}

// Does not fail. Parts that are missing or wrong stay unset, and the caller decides which error
// each one deserves and in what order.
JoinIntent read_join_intent(const Json& payload) {
  auto text = [](const Json& object, const char* key) -> std::optional<std::string> {
    const std::string* value = text_field(object, key);
    return value != nullptr ? std::optional<std::string>(*value) : std::nullopt;
  };
  JoinIntent intent;
  intent.room_id = text(payload, "roomId");
  intent.mode = text(payload, "mode");
  const std::string* client_id = text_field(payload, "clientId");
  const std::string* session_id = text_field(payload, "sessionId");
  const std::string* display_name = text_field(payload, "displayName");
  const std::string* color = text_field(payload, "color");
  const std::string* language = text_field(payload, "language");
  const std::string* platform = text_field(payload, "platform");
  // The profile is all or nothing: one bad field leaves it unset. language has to be valid too,
  // although JoinProfile does not keep it.
  if (is_id(client_id) && is_id(session_id) && display_name != nullptr && is_valid_display_name(*display_name) &&
      color != nullptr && is_valid_color(*color) && language != nullptr && is_language(*language) &&
      platform != nullptr && (*platform == "desktop" || *platform == "browser")) {
    intent.profile =
        JoinProfile{*client_id, *session_id, std::string(trim_white_space(*display_name)), *color, *platform};
  }
  // An access value that is not an object still sets intent.access, with its three parts empty,
  // which differs from sending no access. The kind is not checked here.
  if (const Json* access = field(payload, "access"); access != nullptr) {
    intent.access = JoinAccess{text(*access, "kind"), text(*access, "inviteCode"), text(*access, "roomId")};
  }
  return intent;
}

// --- payloads ---------------------------------------------------------------------------------

Read<std::string> read_chat_text(const Json& payload) {
  const std::string* text = text_field(payload, "text");
  if (text == nullptr) return room_error("INVALID_PAYLOAD", "Chat text must be a text");
  // Counts UTF-16 units, as a browser's string length does. An emoji outside the basic plane takes
  // two, so 101 of them make 202 and are refused.
  if (utf16_length(*text) > kMaxChatTextUnits)
    return room_error("TEXT_TOO_LONG", "Chat messages are limited to 200 characters");
  return *text;
}

// Takes the text from the caller instead of reading it from the payload, so the caller can run
// read_chat_text first and pass on a changed text. The test for emptiness below applies to what
// was passed in.
Read<ChatSend> read_chat_send(const Json& payload, std::string text) {
  ChatSend chat{std::move(text), std::nullopt, std::nullopt};
  if (const Json* sound = field(payload, "sound"); sound != nullptr) {
    // A value that is not a string equals neither word and is refused here, so the get below
    // cannot throw.
    if (*sound != "normal" && *sound != "warning")
      return room_error("INVALID_PAYLOAD", "Chat sound must be normal or warning");
    chat.sound = sound->get<std::string>();
  }
  if (const Json* reference = field(payload, "reference"); reference != nullptr) {
    const std::string* kind = text_field(*reference, "kind");
    const std::string* object_id = text_field(*reference, "objectId");
    const std::string* map_id = text_field(*reference, "mapId");
    const std::string* label = text_field(*reference, "label");
    // The label must be sent but may be empty. Whether the pin or task exists is not checked here.
    if (kind == nullptr || (*kind != "manual-pin" && *kind != "task") || !is_id(object_id) || !is_id(map_id) ||
        label == nullptr || utf16_length(*label) > kMaxLabelUnits) {
      return room_error("INVALID_PAYLOAD", "Chat reference must name a pin or task with a short label");
    }
    chat.reference = ChatReference{*kind, *object_id, *map_id, *label};
  }
  // A message may have no text if it points at something, and this test has to wait until the
  // reference has been read.
  if (chat.text.empty() && !chat.reference) return room_error("INVALID_PAYLOAD", "Chat message is empty");
  return chat;
}

Read<ManualPin> read_manual_pin(const Json& payload) {
  const std::string* pin_id = text_field(payload, "pinId");
  const std::string* map_id = text_field(payload, "mapId");
  const std::string* type = text_field(payload, "type");
  const std::string* memo = text_field(payload, "memo");
  const std::string* created_at = text_field(payload, "createdAt");
  const Json* coordinate = field(payload, "coordinate");
  // A missing coordinate and a malformed one both leave point empty, and the check below answers
  // them with one error.
  std::optional<MapPoint> point = coordinate != nullptr ? read_map_point(*coordinate) : std::nullopt;
  if (!is_id(pin_id) || map_id == nullptr || type == nullptr || !is_pin_type(*type) || memo == nullptr ||
      !short_text(created_at) || !point) {
    return room_error("INVALID_PAYLOAD", "Pin needs pinId, mapId, a pin type, a coordinate, memo and createdAt");
  }
  // The owner is left blank because the payload is not asked for it. The caller must fill it in
  // before write_wire, or the pin goes out without an owner.
  return ManualPin{*pin_id, *map_id, *type, std::move(*point), *memo, *created_at, Owner{}, {}};
}

Read<Stroke> read_stroke(const Json& payload) {
  const std::string* stroke_id = text_field(payload, "strokeId");
  const std::string* map_id = text_field(payload, "mapId");
  const std::string* created_at = text_field(payload, "createdAt");
  const Json* points = field(payload, "points");
  if (!is_id(stroke_id) || map_id == nullptr || !short_text(created_at) || points == nullptr || !points->is_array()) {
    return room_error("INVALID_PAYLOAD", "Stroke needs strokeId, mapId, points and createdAt");
  }
  // The count is checked on the raw list, before space is reserved and points are converted.
  if (points->size() < 2) return room_error("INVALID_PAYLOAD", "A stroke needs at least 2 points");
  if (points->size() > kMaxPointsPerStroke) return room_error("STROKE_TOO_LONG", "Strokes are limited to 1000 points");
  Stroke stroke{*stroke_id, *map_id, {}, *created_at, Owner{}, {}};
  stroke.points.reserve(points->size());
  for (const Json& raw : *points) {
    std::optional<MapPoint> point = read_map_point(raw);
    // One bad point refuses the whole stroke, and no shortened version is kept.
    if (!point) return room_error("INVALID_PAYLOAD", "Stroke points need x and y between 0 and 100");
    stroke.points.push_back(std::move(*point));
  }
  return stroke;
}

Read<ObjectDelete> read_object_delete(const Json& payload) {
  const std::string* object_id = text_field(payload, "objectId");
  if (!is_id(object_id)) return room_error("INVALID_PAYLOAD", "Delete needs an objectId");
  // Without a scope the request counts as "any", so a client that means just its own objects has
  // to say "own".
  ObjectDelete request{*object_id, true};
  if (const Json* scope = field(payload, "scope"); scope != nullptr) {
    if (*scope != "own" && *scope != "any") return room_error("INVALID_PAYLOAD", "Scope must be own or any");
    request.any_scope = *scope == "any";
  }
  return request;
}

Read<PinUpdate> read_pin_update(const Json& payload) {
  const std::string* pin_id = text_field(payload, "pinId");
  const std::string* memo = text_field(payload, "memo");
  if (!is_id(pin_id) || memo == nullptr) return room_error("INVALID_PAYLOAD", "Pin update needs pinId and memo");
  return PinUpdate{*pin_id, *memo};
}

// Each field is optional, and a field left out stays unset in the update. One bad field refuses
// the whole update, so no part of it reaches the caller. An empty object is valid and changes
// nothing.
Read<RoomUpdate> read_room_update(const Json& payload) {
  // field returns null for a value that is not an object, so without this check such a payload
  // would pass as an empty update.
  if (!payload.is_object()) return room_error("INVALID_PAYLOAD", "Room update must be an object");
  RoomUpdate update;
  if (const Json* name = field(payload, "name"); name != nullptr) {
    if (!name->is_string() || !is_valid_room_name(name->get_ref<const std::string&>())) {
      return room_error("INVALID_PAYLOAD", "Room names are 2 to 40 characters without control characters");
    }
    update.name = std::string(trim_white_space(name->get_ref<const std::string&>()));
  }
  if (const Json* language = field(payload, "language"); language != nullptr) {
    if (!language->is_string() || !is_language(language->get<std::string>())) {
      return room_error("INVALID_PAYLOAD", "Room language must be ja or en");
    }
    update.language = language->get<std::string>();
  }
  if (const Json* max = field(payload, "maxParticipants"); max != nullptr) {
    // Range first, narrowing after, as in read_room_create.
    if (!max->is_number_integer() || max->get<std::int64_t>() < kMinParticipants ||
        max->get<std::int64_t>() > kMaxParticipants) {
      return room_error("INVALID_PAYLOAD", "Maximum participants must be 2 to 20");
    }
    update.max_participants = max->get<int>();
  }
  if (const Json* map_id = field(payload, "mapId"); map_id != nullptr) {
    if (!map_id->is_string() || !is_id(map_id->get_ptr<const std::string*>())) {
      return room_error("INVALID_PAYLOAD", "Map id must be a text");
    }
    update.map_id = map_id->get<std::string>();
  }
  if (const Json* is_public = field(payload, "isPublic"); is_public != nullptr) {
    if (!is_public->is_boolean()) return room_error("INVALID_PAYLOAD", "isPublic must be true or false");
    update.is_public = is_public->get<bool>();
  }
  return update;
}

// Both fields are required, so a client that changes just its colour sends its current name again.
Read<ProfileUpdate> read_profile_update(const Json& payload) {
  const std::string* name = text_field(payload, "displayName");
  const std::string* color = text_field(payload, "color");
  if (name == nullptr || !is_valid_display_name(*name) || color == nullptr || !is_valid_color(*color)) {
    return room_error("INVALID_PROFILE", "Display names are 2 to 20 characters and colours #rrggbb");
  }
  return ProfileUpdate{std::string(trim_white_space(*name)), *color};
}

Read<Kick> read_kick(const Json& payload) {
  const std::string* member_id = text_field(payload, "memberId");
  if (!is_id(member_id)) return room_error("INVALID_PAYLOAD", "Kick needs a memberId");
  // Blocking is the default, and a client has to send blockRejoin as false to let the member come
  // back.
  Kick kick{*member_id, true};
  if (const Json* block = field(payload, "blockRejoin"); block != nullptr) {
    if (!block->is_boolean()) return room_error("INVALID_PAYLOAD", "blockRejoin must be true or false");
    kick.block_rejoin = block->get<bool>();
  }
  return kick;
}

Read<std::string> read_unblock(const Json& payload) {
  const std::string* block_id = text_field(payload, "blockId");
  if (!is_id(block_id)) return room_error("INVALID_PAYLOAD", "Unblock needs a blockId");
  return *block_id;
}

// member_id comes from the caller and not from the payload, so a memberId sent by the client has
// no effect.
Read<SelfPosition> read_self_position(const Json& payload, const std::string& member_id) {
  const std::string* map_id = text_field(payload, "mapId");
  const std::string* updated_at = text_field(payload, "updatedAt");
  const Json* coordinate = field(payload, "coordinate");
  const Json* direction = field(payload, "direction");
  // The same rule as a stroke point: other members draw it, so it must lie in the map box.
  bool coordinate_ok = coordinate != nullptr && read_map_point(*coordinate).has_value();
  bool direction_ok = direction != nullptr && direction->is_object() && within(field(*direction, "x"), 1.0) &&
                      within(field(*direction, "z"), 1.0) && within(field(*direction, "yawDegrees"), 360.0);
  if (!is_id(map_id) || !short_text(updated_at) || !coordinate_ok || !direction_ok) {
    return room_error(
        "INVALID_PAYLOAD",
        "Position needs mapId, a coordinate in the map box, a unit direction with yawDegrees within one turn "
        "and updatedAt");
  }
  // Coordinate and direction are passed on as received, with unknown keys kept, where
  // read_map_point would drop them. That is why their combined size needs a limit of its own.
  std::string coordinate_text = dump(*coordinate);
  std::string direction_text = dump(*direction);
  if (coordinate_text.size() + direction_text.size() > kMaxPositionBytes) {
    return room_error("INVALID_PAYLOAD", "Position coordinate and direction are limited to 1 KiB");
  }
  // The same text a dump of the position gives, from the parts already written.
  std::string text = "{\"memberId\":" + dump(member_id) + ",\"mapId\":" + dump(*map_id) +
                     ",\"coordinate\":" + coordinate_text + ",\"direction\":" + direction_text +
                     ",\"updatedAt\":" + dump(*updated_at) + "}";
  // The text becomes the position's wire, so a position is ready for the state text without a
  // write_wire call.
  return SelfPosition{member_id, *map_id, *coordinate, *direction, *updated_at, std::move(text)};
}

Read<std::vector<std::string>> read_task_share(const Json& payload) {
  const Json* tasks = field(payload, "tasks");
  if (tasks == nullptr || !tasks->is_array()) return room_error("INVALID_PAYLOAD", "Task share needs a tasks list");
  // Counts entries before duplicates are removed, so 201 copies of one id are refused. An empty
  // list is valid.
  if (tasks->size() > kMaxSharedTasksPerMember) return room_error("TOO_MANY_TASKS", "At most 200 tasks can be shared");
  std::vector<std::string> ids;
  for (const Json& task : *tasks) {
    const std::string* id = text_field(task, "taskId");
    if (!is_id(id)) return room_error("INVALID_PAYLOAD", "Each task needs a taskId");
    // Ids are compared in lower case, so "Ab" and "aB" become a single "ab". The result keeps the
    // order of first appearance.
    std::string lower = *id;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // A linear search is enough because the list is capped: 200 different ids need at most 19,900
    // comparisons.
    if (std::find(ids.begin(), ids.end(), lower) == ids.end()) ids.push_back(std::move(lower));
  }
  return ids;
}

// --- state ------------------------------------------------------------------------------------

void write_wire(ManualPin& pin) { pin.wire = dump(manual_pin_json(pin)); }
// Call this after each change to a written field, the owner's name and colour included. The state
// text reads wire and does not notice a change in the fields themselves.
void write_wire(Stroke& stroke) { stroke.wire = dump(stroke_json(stroke)); }
void write_wire(ChatMessage& message) { message.wire = dump(chat_message_json(message)); }

// These names are the keys clients see, both in a full state and in a patch. The switch has no
// default, which lets a compiler warn when a new StateKey lacks a name.
const char* state_key_name(StateKey key) {
  switch (key) {
    case StateKey::kMetadata:
      return "metadata";
    case StateKey::kMembers:
      return "members";
    case StateKey::kChat:
      return "chat";
    case StateKey::kManualPins:
      return "manualPins";
    case StateKey::kStrokes:
      return "strokes";
    case StateKey::kSharedTasks:
      return "sharedTasks";
    case StateKey::kSelfPositions:
      return "selfPositions";
  }
  return "";
}

// The invite code is included, so whoever receives this JSON can see it, even for a private Room.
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

// The client and session ids a member joined with are not among these keys, so other members do
// not see them.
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

// Builds the value from the fields and ignores wire, so it shows current data even where a wire
// text is out of date.
Json state_key_json(const Room& room, StateKey key) {
  switch (key) {
    case StateKey::kMetadata:
      return metadata_json(room.metadata);
    case StateKey::kMembers:
      return list_json(room.members, member_json);
    case StateKey::kChat:
      return list_json(room.chat, chat_message_json);
    case StateKey::kManualPins:
      return list_json(room.manual_pins, manual_pin_json);
    case StateKey::kStrokes:
      return list_json(room.strokes, stroke_json);
    case StateKey::kSharedTasks:
      return list_json(room.shared_tasks, [](const SharedTask& task) {
        return Json{{"taskId", task.task_id}, {"contributors", task.contributors}};
      });
    case StateKey::kSelfPositions:
      return list_json(room.self_positions, self_position_json);
  }
  return nullptr;
}

// The key list here and the one in state_text must match in content and order. A new StateKey has
// to be added to both, as well as to the switches.
Json state_json(const Room& room) {
  Json state = Json::object();
  for (StateKey key : {StateKey::kMetadata, StateKey::kMembers, StateKey::kChat, StateKey::kManualPins,
                       StateKey::kStrokes, StateKey::kSharedTasks, StateKey::kSelfPositions}) {
    state[state_key_name(key)] = state_key_json(room, key);
  }
  return state;
}

// The four lists with stored texts are joined from them, and the remaining keys are serialised on
// each call. For the same Room this should say the same as state_key_json, which holds as long as
// the wire texts are current.
std::string state_key_text(const Room& room, StateKey key) {
  switch (key) {
    case StateKey::kChat:
      return joined_wires(room.chat);
    case StateKey::kManualPins:
      return joined_wires(room.manual_pins);
    case StateKey::kStrokes:
      return joined_wires(room.strokes);
    case StateKey::kSelfPositions:
      return joined_wires(room.self_positions);
    default:
      return dump(state_key_json(room, key));
  }
}

std::string state_text(const Room& room) {
  std::string text = "{";
  bool first = true;
  for (StateKey key : {StateKey::kMetadata, StateKey::kMembers, StateKey::kChat, StateKey::kManualPins,
                       StateKey::kStrokes, StateKey::kSharedTasks, StateKey::kSelfPositions}) {
    append_state_member(text, room, key, first);
    first = false;
  }
  text += '}';
  return text;
}

// The caller tracks first. With true this adds "metadata":{...}, and the next call with false adds
// ,"members":[...]. The surrounding braces are the caller's job, which lets the full state and the
// patch share this function.
void append_state_member(std::string& text, const Room& room, StateKey key, bool first) {
  if (!first) text += ',';
  text += '"';
  text += state_key_name(key);
  text += "\":";
  text += state_key_text(room, key);
}

// blockId is the value a client sends back to lift a block, as read_unblock expects.
Json blocklist_json(const Room& room) {
  return list_json(room.blocks, [](const Block& block) {
    return Json{{"blockId", block.block_id}, {"displayName", block.display_name}, {"kickedAt", block.kicked_at}};
  });
}

}  // namespace room

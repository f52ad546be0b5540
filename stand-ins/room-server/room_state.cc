/*
 * Holds the rules for changing one Room in memory: chat, pins and strokes, shared tasks,
 * positions, settings and membership. An operation checks its request first, so a refusal leaves
 * the shared lists as they were; a result with neither an error nor a changed key means the
 * request had no effect. Pins, strokes and chat messages carry serialised text, so write_wire has
 * to run after the last change to a record. Each member's created_objects list is the undo history
 * and is purged together with the objects it names. Nothing here locks, so calls on the same Room
 * must not overlap.
 */
#include "room_state.h"

#include <algorithm>

#include "room_codec.h"  // each record's wire form
#include "room_limits.h"
#include "text_rules.h"

namespace room {
namespace {

constexpr std::string_view kIdAlphabet = "0123456789abcdef";

ApplyResult fail(std::string code, std::string message) {
  return failure(room_error(std::move(code), std::move(message)));
}

ApplyResult changed(StateKey key) {
  ApplyResult result;
  result.changed.insert(key);
  return result;
}

void keep_chat(Room& room, ChatMessage message) {
  // The text is serialised while the message is complete and before it moves into the list; the
  // oldest messages are then dropped from the front until the cap holds.
  write_wire(message);
  room.chat.push_back(std::move(message));
  while (room.chat.size() > kMaxChatKept) room.chat.erase(room.chat.begin());
}

Owner owner_of(const Member& member) { return Owner{member.member_id, member.display_name, member.color}; }

// Pins and strokes draw on one shared limit, so many strokes leave less room for pins.
std::size_t object_count(const Room& room) { return room.manual_pins.size() + room.strokes.size(); }

// Counted afresh from the strokes on each call, so there is no running total to keep in step when
// strokes are erased.
std::size_t stroke_point_count(const Room& room) {
  std::size_t points = 0;
  for (const Stroke& stroke : room.strokes) points += stroke.points.size();
  return points;
}

// These two overloads let the templates below work on either list without knowing which field
// holds the id.
const std::string& object_id(const ManualPin& pin) { return pin.pin_id; }
const std::string& object_id(const Stroke& stroke) { return stroke.stroke_id; }

template <class T>
auto find_object(std::vector<T>& list, const std::string& id) {
  return std::find_if(list.begin(), list.end(), [&](const T& object) { return object_id(object) == id; });
}

// An id must be unique across pins and strokes together, because erase_object purges undo entries
// by id alone, without looking at is_pin.
bool object_id_taken(Room& room, const std::string& id) {
  return find_object(room.manual_pins, id) != room.manual_pins.end() ||
         find_object(room.strokes, id) != room.strokes.end();
}

// Removes the object and every member's record of having created it.
template <class T>
void erase_object(Room& room, std::vector<T>& list, typename std::vector<T>::iterator object) {
  // Copied first: the erase destroys the object that holds the id, and the loop below still needs
  // it.
  std::string id = object_id(*object);
  list.erase(object);
  for (Member& member : room.members) {
    auto& created = member.created_objects;
    created.erase(
        std::remove_if(created.begin(), created.end(), [&](const CreatedObject& entry) { return entry.id == id; }),
        created.end());
  }
}

// True when the member had a position.
bool erase_position(Room& room, const std::string& member_id) {
  auto& positions = room.self_positions;
  auto kept = std::remove_if(positions.begin(), positions.end(),
                             [&](const SelfPosition& position) { return position.member_id == member_id; });
  // Has to be read before the erase, which invalidates the iterator kept.
  bool any = kept != positions.end();
  positions.erase(kept, positions.end());
  return any;
}

// Withdraws a departed member's position and task shares, adding only the keys that really
// changed. Their pins and strokes stay in the Room, still carrying the owner details.
bool remove_member_traces(Room& room, const std::string& member_id, KeySet& changed) {
  bool any = false;
  if (erase_position(room, member_id)) {
    changed.insert(StateKey::kSelfPositions);
    any = true;
  }
  bool tasks_changed = false;
  for (SharedTask& task : room.shared_tasks) {
    auto& contributors = task.contributors;
    auto size = contributors.size();
    contributors.erase(std::remove(contributors.begin(), contributors.end(), member_id), contributors.end());
    // A shorter list means the member was a contributor. A task they shared alone now has no
    // contributors and is dropped below, while one shared with others stays.
    tasks_changed = tasks_changed || contributors.size() != size;
  }
  auto& tasks = room.shared_tasks;
  tasks.erase(
      std::remove_if(tasks.begin(), tasks.end(), [](const SharedTask& task) { return task.contributors.empty(); }),
      tasks.end());
  if (tasks_changed) {
    changed.insert(StateKey::kSharedTasks);
    any = true;
  }
  return any;
}

// Shared by delete_pin and delete_stroke, which supply the list, the key to report and the refusal
// text. The owner may delete in either scope; anyone else needs both any_scope and leadership, so
// a leader who sends any_scope false can remove only their own objects.
template <class T>
ApplyResult delete_object(Room& room, const Member& actor, const ObjectDelete& request, std::vector<T>& list,
                          StateKey key, const char* forbidden) {
  auto object = find_object(list, request.object_id);
  // Deleting what is already gone is not an error: clients delete pending objects that may never have arrived.
  if (object == list.end()) return ApplyResult{};
  bool own = object->owner.member_id == actor.member_id;
  if (!own && !(request.any_scope && actor.is_leader)) return fail("FORBIDDEN", forbidden);
  erase_object(room, list, object);
  return changed(key);
}

}  // namespace

RoomError room_error(std::string code, std::string message) {
  // retry_after_ms starts unset; send_chat and reissue_invite fill it in on the failure they get
  // back.
  return RoomError{std::move(code), std::move(message), {}};
}

ApplyResult failure(RoomError error) {
  ApplyResult result;
  result.error = std::move(error);
  return result;
}

// Makes one draw per character, each bounded by the alphabet's size, so the alphabet must not be
// empty. A source that returns 0 every time gives the first character repeated: length 8 over the
// hex digits yields "00000000".
std::string random_token(const RandomSource& random, std::size_t length, std::string_view alphabet) {
  std::string token;
  token.reserve(length);
  for (std::size_t i = 0; i < length; ++i)
    token.push_back(alphabet[random(static_cast<std::uint32_t>(alphabet.size()))]);
  return token;
}

// The pointer leads into the members vector, so adding or removing a member can invalidate it. An
// unknown id gives nullptr.
Member* Room::find_member(std::string_view member_id) {
  for (Member& member : members) {
    if (member.member_id == member_id) return &member;
  }
  return nullptr;
}

const Member* Room::find_member(std::string_view member_id) const {
  // Reuses the mutable lookup, which itself modifies nothing, so casting away const changes no
  // state.
  return const_cast<Room*>(this)->find_member(member_id);
}

// Returns nullptr when nobody leads, as in a Room without members; add_member relies on that to
// pick the first leader.
const Member* Room::leader() const {
  for (const Member& member : members) {
    if (member.is_leader) return &member;
  }
  return nullptr;
}

namespace {

// English fallback for clients that do not know the event.
std::string system_text(std::string_view event, const SystemParams& params) {
  // The name stands in for a missing old_name or new_name, and an event not listed here falls
  // through to its own identifier as the text.
  const std::string& name = params.name;
  if (event == "member.joined") return name + " joined the Room";
  if (event == "member.left") return name + " left the Room";
  if (event == "member.kicked") return name + " was removed from the Room";
  if (event == "leader.changed") return name + " is now the Room leader";
  if (event == "member.profile.updated") {
    return params.old_name.value_or(name) + " changed their name to " + params.new_name.value_or(name) + ".";
  }
  return std::string(event);
}

}  // namespace

void append_system_message(Room& room, const char* event, SystemParams params, const Now& now,
                           const RandomSource& random, KeySet& changed) {
  // Built before params is moved into the message below; afterwards the names would be gone.
  std::string text = system_text(event, params);
  keep_chat(room, ChatMessage{next_message_id(room, random),
                              std::nullopt,
                              "SYSTEM",
                              std::move(text),
                              now.iso,
                              std::nullopt,
                              std::nullopt,
                              std::string(event),
                              std::move(params),
                              {}});
  changed.insert(StateKey::kChat);
}

Member& add_member(Room& room, Member member, const Now& now, const RandomSource& random, KeySet& changed) {
  // Decided before the newcomer is in the list, so the first member of an empty Room leads and
  // later ones do not. Whatever flags the caller set on the member are overwritten.
  member.is_leader = room.leader() == nullptr;
  member.is_connected = true;
  room.members.push_back(std::move(member));
  changed.insert(StateKey::kMembers);
  Member& added = room.members.back();
  append_system_message(room, "member.joined", SystemParams{added.display_name, {}, {}}, now, random, changed);
  // The reference holds only until the members vector next grows or loses an entry.
  return room.members.back();
}

// Also hands over leadership when needed. An unknown id changes nothing and writes no message. The
// member_id reference must not point into room.members, because it is used again after the member
// is erased; kick makes a copy for this reason.
void remove_member(Room& room, const std::string& member_id, const char* system_event, const Now& now,
                   const RandomSource& random, KeySet& changed) {
  auto it =
      std::find_if(room.members.begin(), room.members.end(), [&](const Member& m) { return m.member_id == member_id; });
  if (it == room.members.end()) return;
  // Both values are saved now, since the erase below invalidates the iterator.
  bool was_leader = it->is_leader;
  std::string name = it->display_name;
  room.members.erase(it);
  changed.insert(StateKey::kMembers);
  remove_member_traces(room, member_id, changed);
  append_system_message(room, system_event, SystemParams{name, {}, {}}, now, random, changed);
  // With nobody left there is no one to lead; the time is kept as the moment the Room became
  // empty. The departure message has already been added by then.
  if (room.members.empty()) {
    room.empty_since_ms = now.ms;
    return;
  }
  if (was_leader) {
    // Prefer a member who is still connected; otherwise the longest-standing one.
    auto next = std::find_if(room.members.begin(), room.members.end(), [](const Member& m) { return m.is_connected; });
    // add_member appends at the back, so the front entry is the one who joined earliest.
    if (next == room.members.end()) next = room.members.begin();
    next->is_leader = true;
    append_system_message(room, "leader.changed", SystemParams{next->display_name, {}, {}}, now, random, changed);
  }
}

// --- operations -------------------------------------------------------------------------------

std::string next_message_id(Room& room, const RandomSource& random) {
  // The counter rises before use and makes ids distinct within the Room, with the random part
  // appended. The second id in a Room, with every draw 0, is "msg-2-00000000".
  return "msg-" + std::to_string(++room.sequence) + "-" + random_token(random, 8, kIdAlphabet);
}

ApplyResult send_chat(Room& room, Member& actor, std::string message_id, ChatSend send, const Now& now) {
  // A sliding window: times older than kChatWindowMs are dropped from the front, so what remains
  // is the number of recent messages. This needs now.ms never to go backwards.
  auto& times = actor.chat_times;
  while (!times.empty() && now.ms - times.front() >= kChatWindowMs) times.pop_front();
  if (times.size() >= kChatBurst) {
    ApplyResult result = fail("CHAT_RATE_LIMITED", "Too many chat messages; wait a moment");
    // The wait lasts until the oldest counted message leaves the window: if it was sent 300 ms
    // ago, the result is kChatWindowMs minus 300. A refused message is not recorded, so retrying
    // early does not lengthen the wait.
    result.error->retry_after_ms = kChatWindowMs - (now.ms - times.front());
    return result;
  }
  times.push_back(now.ms);
  keep_chat(room, ChatMessage{std::move(message_id),
                              actor.member_id,
                              actor.display_name,
                              std::move(send.text),
                              now.iso,
                              std::move(send.sound),
                              std::move(send.reference),
                              std::nullopt,
                              SystemParams{},
                              {}});
  return changed(StateKey::kChat);
}

// All checks come before the first change, so a refused pin leaves neither an undo entry nor a
// list entry behind.
ApplyResult create_pin(Room& room, Member& actor, ManualPin pin) {
  if (pin.map_id != room.metadata.map_id) return fail("MAP_MISMATCH", "Pin is not on the Room's map");
  if (utf16_length(pin.memo) > kMaxMemoUnits) return fail("TEXT_TOO_LONG", "Pin memos are limited to 100 characters");
  if (object_id_taken(room, pin.pin_id)) return fail("DUPLICATE_OBJECT", "An object with this id already exists");
  if (object_count(room) >= kMaxObjectsPerRoom)
    return fail("OBJECT_LIMIT", "This Room holds the most pins and strokes it can");
  // The owner is set before serialising because the wire text includes it. It is a copy of the
  // actor's name and colour, so a later profile change does not alter it.
  pin.owner = owner_of(actor);
  write_wire(pin);
  // Recorded before the pin is moved into the list, while its id can still be read.
  actor.created_objects.push_back(CreatedObject{true, pin.pin_id});
  room.manual_pins.push_back(std::move(pin));
  return changed(StateKey::kManualPins);
}

ApplyResult create_stroke(Room& room, Member& actor, Stroke stroke) {
  if (stroke.map_id != room.metadata.map_id) return fail("MAP_MISMATCH", "Stroke is not on the Room's map");
  if (object_id_taken(room, stroke.stroke_id)) return fail("DUPLICATE_OBJECT", "An object with this id already exists");
  // The object test uses >= because one more is about to be added, while the point test already
  // includes the new points and so lets a stroke land exactly on the limit.
  if (object_count(room) >= kMaxObjectsPerRoom ||
      stroke_point_count(room) + stroke.points.size() > kMaxStrokePointsPerRoom) {
    return fail("OBJECT_LIMIT", "This Room holds the most pins and strokes it can");
  }
  stroke.owner = owner_of(actor);
  // Same order as for pins: owner, wire text, undo entry, and only then the move into the list.
  write_wire(stroke);
  actor.created_objects.push_back(CreatedObject{false, stroke.stroke_id});
  room.strokes.push_back(std::move(stroke));
  return changed(StateKey::kStrokes);
}

ApplyResult delete_pin(Room& room, const Member& actor, const ObjectDelete& request) {
  return delete_object(room, actor, request, room.manual_pins, StateKey::kManualPins,
                       "Only the owner or the leader can delete this pin");
}

ApplyResult delete_stroke(Room& room, const Member& actor, const ObjectDelete& request) {
  return delete_object(room, actor, request, room.strokes, StateKey::kStrokes,
                       "Only the owner or the leader can delete this stroke");
}

ApplyResult update_pin(Room& room, const Member& actor, PinUpdate update) {
  if (utf16_length(update.memo) > kMaxMemoUnits)
    return fail("TEXT_TOO_LONG", "Pin memos are limited to 100 characters");
  auto pin = find_object(room.manual_pins, update.pin_id);
  if (pin == room.manual_pins.end()) return fail("OBJECT_NOT_FOUND", "The pin does not exist");
  // Unlike deletion, editing has no exception for the leader.
  if (pin->owner.member_id != actor.member_id) return fail("FORBIDDEN", "Only the owner can edit this pin");
  // An unchanged memo reports no key, so the pin list is not marked for resending.
  if (pin->memo == update.memo) return ApplyResult{};
  pin->memo = std::move(update.memo);
  // Without this the stored text would keep the old memo, and that text is what gets sent.
  write_wire(*pin);
  return changed(StateKey::kManualPins);
}

// Removes at most one object, the newest of the actor's that still exists. Entries whose object is
// gone are discarded on the way, and an empty history is a no-op, not an error.
ApplyResult undo(Room& room, Member& actor) {
  while (!actor.created_objects.empty()) {
    // Moved out before the pop so that the id outlives its entry; erase_object also edits this
    // same list.
    CreatedObject last = std::move(actor.created_objects.back());
    actor.created_objects.pop_back();
    if (last.is_pin) {
      auto pin = find_object(room.manual_pins, last.id);
      if (pin == room.manual_pins.end()) continue;
      erase_object(room, room.manual_pins, pin);
      return changed(StateKey::kManualPins);
    }
    auto stroke = find_object(room.strokes, last.id);
    if (stroke == room.strokes.end()) continue;
    erase_object(room, room.strokes, stroke);
    return changed(StateKey::kStrokes);
  }
  return ApplyResult{};
}

ApplyResult reset_objects(Room& room) {
  ApplyResult result;
  // The keys are noted before clearing, so a list that was already empty is not reported.
  if (!room.manual_pins.empty()) result.changed.insert(StateKey::kManualPins);
  if (!room.strokes.empty()) result.changed.insert(StateKey::kStrokes);
  room.manual_pins.clear();
  room.strokes.clear();
  // Old entries would otherwise linger and could match a later object that reuses one of the ids.
  for (Member& member : room.members) member.created_objects.clear();
  return result;
}

ApplyResult update_room(Room& room, RoomUpdate update) {
  // Changes go into a copy so the whole can be compared with the current metadata: sending the
  // values already in place reports nothing.
  Metadata next = room.metadata;
  if (update.name) next.name = std::move(*update.name);
  if (update.language) next.language = std::move(*update.language);
  if (update.max_participants) next.max_participants = *update.max_participants;
  if (update.map_id) next.map_id = std::move(*update.map_id);
  if (update.is_public) next.is_public = *update.is_public;
  ApplyResult result;
  // Must be worked out before next is moved into the Room, when the old map id is still there to
  // compare.
  bool map_changed = next.map_id != room.metadata.map_id;
  if (next != room.metadata) result.changed.insert(StateKey::kMetadata);
  room.metadata = std::move(next);
  if (map_changed) {
    // Shared objects and positions belong to one map.
    ApplyResult cleared = reset_objects(room);
    result.changed.insert(cleared.changed.begin(), cleared.changed.end());
    if (!room.self_positions.empty()) result.changed.insert(StateKey::kSelfPositions);
    room.self_positions.clear();
  }
  return result;
}

ApplyResult update_self(Room& room, Member& actor, ProfileUpdate update, const Now& now, const RandomSource& random) {
  ApplyResult result;
  // Both fields must match to count as no change; a new colour alone updates the member list
  // without a chat message.
  if (update.display_name == actor.display_name && update.color == actor.color) return result;
  std::string old_name = actor.display_name;
  // The name is copied, not moved, because the comparison and the message below still read it.
  actor.display_name = update.display_name;
  actor.color = std::move(update.color);
  result.changed.insert(StateKey::kMembers);
  if (old_name != update.display_name) {
    append_system_message(room, "member.profile.updated",
                          SystemParams{update.display_name, std::move(old_name), update.display_name}, now, random,
                          result.changed);
  }
  return result;
}

// Leadership is checked by the caller, not here. The block is recorded first, since it needs the
// target's name and client key, which vanish with the member.
ApplyResult kick(Room& room, const Member& actor, const Kick& request, const Now& now, const RandomSource& random) {
  if (request.member_id == actor.member_id) return fail("INVALID_TARGET", "The leader cannot remove themselves");
  const Member* target = room.find_member(request.member_id);
  if (target == nullptr) return fail("MEMBER_NOT_FOUND", "The member is not in the Room");
  ApplyResult result;
  if (request.block_rejoin) {
    // A client key gets at most one entry; blocking it again keeps the earlier entry with its name
    // and time. When the list is full, the oldest block gives way to the new one.
    auto existing = std::find_if(room.blocks.begin(), room.blocks.end(),
                                 [&](const Block& block) { return block.client_key == target->client_key; });
    if (existing == room.blocks.end()) {
      if (room.blocks.size() >= kMaxBlocked) room.blocks.erase(room.blocks.begin());
      room.blocks.push_back(
          Block{"block-" + random_token(random, 16, kIdAlphabet), target->display_name, now.iso, target->client_key});
    }
  }
  // The target pointer dies inside remove_member, so the id is copied and the copy is passed on.
  std::string kicked = target->member_id;
  remove_member(room, kicked, "member.kicked", now, random, result.changed);
  result.kicked_member_id = kicked;
  return result;
}

ApplyResult reissue_invite(Room& room, const Now& now, const RandomSource& random) {
  // The first reissue passes because no earlier time is stored. With a 60-second cooldown, a try
  // 20 seconds after the last one is refused with retry_after_ms 40000.
  if (room.last_reissue_ms && now.ms - *room.last_reissue_ms < kInviteReissueCooldownMs) {
    ApplyResult result = fail("INVITE_REISSUE_COOLDOWN", "The invite can be reissued once every 60 seconds");
    result.error->retry_after_ms = kInviteReissueCooldownMs - (now.ms - *room.last_reissue_ms);
    return result;
  }
  room.last_reissue_ms = now.ms;
  // The alphabet has 32 characters and omits I, O, 0 and 1, which are easily confused when read.
  room.metadata.invite_code = random_token(random, 10, "ABCDEFGHJKLMNPQRSTUVWXYZ23456789");
  return changed(StateKey::kMetadata);
}

// Blocks have no StateKey, so they reach only the member who asked, through this flag.
ApplyResult request_blocklist() {
  ApplyResult result;
  result.send_blocklist = true;
  return result;
}

ApplyResult unblock(Room& room, const std::string& block_id) {
  auto it = std::find_if(room.blocks.begin(), room.blocks.end(),
                         [&](const Block& block) { return block.block_id == block_id; });
  if (it == room.blocks.end()) return fail("BLOCK_NOT_FOUND", "No such block entry");
  room.blocks.erase(it);
  // A successful unblock answers with the list as it now stands.
  return request_blocklist();
}

// Keeps one entry per member and overwrites it in place, so the order of the list holds. The
// position is stored as it arrives and must already carry the actor's member_id; otherwise the
// next lookup would miss it and add a second entry.
ApplyResult update_position(Room& room, const Member& actor, SelfPosition position) {
  for (SelfPosition& existing : room.self_positions) {
    if (existing.member_id != actor.member_id) continue;
    if (existing.map_id == position.map_id && existing.coordinate == position.coordinate &&
        existing.direction == position.direction && existing.updated_at == position.updated_at) {
      return ApplyResult{};
    }
    existing = std::move(position);
    return changed(StateKey::kSelfPositions);
  }
  room.self_positions.push_back(std::move(position));
  return changed(StateKey::kSelfPositions);
}

ApplyResult clear_position(Room& room, const Member& actor) {
  return erase_position(room, actor.member_id) ? changed(StateKey::kSelfPositions) : ApplyResult{};
}

ApplyResult share_tasks(Room& room, const Member& actor, std::vector<std::string> task_ids) {
  // This copy is compared at the end, which spares the steps between from tracking changes.
  auto before = room.shared_tasks;
  for (SharedTask& task : room.shared_tasks) {
    auto& contributors = task.contributors;
    contributors.erase(std::remove(contributors.begin(), contributors.end(), actor.member_id), contributors.end());
  }
  // Ids must arrive without repeats, since a repeated id would list the actor twice. An empty list
  // withdraws all the actor's shares.
  for (std::string& id : task_ids) {
    auto it = std::find_if(room.shared_tasks.begin(), room.shared_tasks.end(),
                           [&](const SharedTask& task) { return task.task_id == id; });
    if (it == room.shared_tasks.end()) room.shared_tasks.push_back(SharedTask{std::move(id), {actor.member_id}});
    else it->contributors.push_back(actor.member_id);
  }
  // Empty tasks are dropped only after the new shares are added, so a task shared again keeps its
  // place. If a had t1 and t2 and b had t2, then a sharing only t2 removes t1 and leaves t2 with
  // b, a.
  auto& shared = room.shared_tasks;
  shared.erase(
      std::remove_if(shared.begin(), shared.end(), [](const SharedTask& task) { return task.contributors.empty(); }),
      shared.end());
  return before != room.shared_tasks ? changed(StateKey::kSharedTasks) : ApplyResult{};
}

ApplyResult leave(Room& room, const std::string& actor_id, const Now& now, const RandomSource& random) {
  ApplyResult result;
  remove_member(room, actor_id, "member.left", now, random, result.changed);
  // Set even when the id was not in the Room, where remove_member does nothing.
  result.actor_left = true;
  return result;
}

}  // namespace room

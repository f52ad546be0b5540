/*
 * Routes a member's message, given as a type name and a JSON payload, to the Room operation that
 * carries it out. The general checks come first; then a reader turns the payload into a typed
 * request, and the operation runs only if that reading succeeded. Errors from either stage come
 * back as an ApplyResult, so callers handle one kind of outcome. The operations work directly on
 * the Room and Member passed in by reference.
 */
#include "room_messages.h"

#include <utility>
#include <variant>

#include "room_codec.h"

namespace room {
namespace {

// Joins a reader to its operation: a RoomError becomes the failure result and apply is not called,
// otherwise apply receives the value by move. It runs before this function returns, so the
// callers' lambdas can capture locals by reference.
template <class T, class Apply>
ApplyResult with_read(Read<T> read, Apply apply) {
  if (auto* error = std::get_if<RoomError>(&read)) return failure(std::move(*error));
  return apply(std::get<T>(std::move(read)));
}

// The one place here that marks a type as reserved for the leader. A new leader's operation must
// be added to this list as well as to the dispatch below, or any member could call it. Undo is
// absent, so it is open to every member.
bool leader_only(std::string_view type) {
  return type == "room.manual.reset" || type == "room.update" || type == "room.member.kick" ||
         type == "room.invite.reissue" || type == "room.blocklist.request" || type == "room.blocklist.unblock";
}

ApplyResult chat(Room& room, Member& actor, const Json& payload, const Now& now, const RandomSource& random) {
  // The message id is drawn once the text passes, whatever the rest of the payload holds.
  return with_read(read_chat_text(payload), [&](std::string text) {
    // The nesting fixes the order: a refused text draws no id, while a payload refused by the
    // second read has already used one.
    std::string message_id = next_message_id(room, random);
    return with_read(read_chat_send(payload, std::move(text)), [&](ChatSend send) {
      return send_chat(room, actor, std::move(message_id), std::move(send), now);
    });
  });
}

}  // namespace

// The checks run in a fixed order: membership, payload shape, leadership, then type. A member who
// is not leader and sends room.update with an array therefore gets INVALID_PAYLOAD, not
// NOT_LEADER.
ApplyResult apply_operation(Room& room, const std::string& actor_id, std::string_view type, const Json& payload,
                            const Now& now, const RandomSource& random) {
  Member* found = room.find_member(actor_id);
  if (found == nullptr) return failure(room_error("NOT_JOINED", "Join the Room first"));
  Member& actor = *found;
  // Applies even to types whose payload is not read further, such as room.leave, so those must
  // send an object too.
  if (!payload.is_object()) return failure(room_error("INVALID_PAYLOAD", "Payload must be an object"));
  if (leader_only(type) && !actor.is_leader) {
    return failure(room_error("NOT_LEADER", "Only the Room leader can do this"));
  }
  if (type == "room.chat.send") return chat(room, actor, payload, now, random);
  if (type == "room.pin.create") {
    return with_read(read_manual_pin(payload), [&](ManualPin pin) { return create_pin(room, actor, std::move(pin)); });
  }
  if (type == "room.pin.delete") {
    return with_read(read_object_delete(payload),
                     [&](const ObjectDelete& request) { return delete_pin(room, actor, request); });
  }
  if (type == "room.pin.update") {
    return with_read(read_pin_update(payload),
                     [&](PinUpdate update) { return update_pin(room, actor, std::move(update)); });
  }
  if (type == "room.stroke.create") {
    return with_read(read_stroke(payload),
                     [&](Stroke stroke) { return create_stroke(room, actor, std::move(stroke)); });
  }
  if (type == "room.stroke.delete") {
    return with_read(read_object_delete(payload),
                     [&](const ObjectDelete& request) { return delete_stroke(room, actor, request); });
  }
  // Takes no actor, because leadership was settled above.
  if (type == "room.manual.reset") return reset_objects(room);
  if (type == "room.manual.undo") return undo(room, actor);
  if (type == "room.update") {
    return with_read(read_room_update(payload),
                     [&](RoomUpdate update) { return update_room(room, std::move(update)); });
  }
  if (type == "room.member.update-self") {
    return with_read(read_profile_update(payload),
                     [&](ProfileUpdate update) { return update_self(room, actor, std::move(update), now, random); });
  }
  if (type == "room.member.kick") {
    return with_read(read_kick(payload), [&](const Kick& request) { return kick(room, actor, request, now, random); });
  }
  if (type == "room.invite.reissue") return reissue_invite(room, now, random);
  if (type == "room.blocklist.request") return request_blocklist();
  if (type == "room.blocklist.unblock") {
    return with_read(read_unblock(payload), [&](const std::string& block_id) { return unblock(room, block_id); });
  }
  if (type == "room.self-position.update") {
    // The member id handed to the reader comes from the seat found above, not from the payload.
    return with_read(read_self_position(payload, actor.member_id),
                     [&](SelfPosition position) { return update_position(room, actor, std::move(position)); });
  }
  if (type == "room.self-position.clear") return clear_position(room, actor);
  if (type == "room.tasks.share") {
    return with_read(read_task_share(payload),
                     [&](std::vector<std::string> task_ids) { return share_tasks(room, actor, std::move(task_ids)); });
  }
  if (type == "room.leave") return leave(room, actor_id, now, random);
  // The type is text from the client, so at most 64 bytes of it are echoed; a shorter one appears
  // whole.
  return failure(room_error("UNKNOWN_MESSAGE", "Unknown message type " + std::string(type.substr(0, 64))));
}

}  // namespace room

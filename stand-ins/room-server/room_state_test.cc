/*
 * Drives a Room through apply_operation, as member messages would, and checks the JSON that
 * results. The main concern is that the text stored beside positions, pins, strokes and chat stays
 * identical to a fresh serialisation after each kind of change. Fixed time and draws of 0 make ids
 * and timestamps exact, so whole strings can be compared. The steps inside a test build on one
 * another and cannot be reordered freely.
 */
#include "room_codec.h"
#include "room_messages.h"

#include <gtest/gtest.h>

namespace room {
namespace {

// Every draw is 0, so ids are predictable.
std::uint32_t zero(std::uint32_t) { return 0; }

// A Room on "customs" with members of these ids and names, colour #112233.
Room customs_room(std::initializer_list<std::pair<const char*, const char*>> members) {
  Room room;
  room.metadata.map_id = "customs";
  KeySet changed;
  // The first member listed becomes the leader. Each join also adds a system message and uses up a
  // sequence number, which shows in later message ids.
  for (const auto& [id, name] : members) {
    Member member;
    member.member_id = id;
    member.display_name = name;
    member.color = "#112233";
    add_member(room, member, Now{0, "t"}, zero, changed);
  }
  return room;
}

TEST(RoomState, StateKeysInProtocolOrder) {
  Room room;
  room.metadata.room_id = "R1";
  Json state = state_json(room);
  std::vector<std::string> keys;
  // Json keeps keys in insertion order, so comparing the collected vector checks their order and
  // not just their presence.
  for (const auto& [key, value] : state.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"metadata", "members", "chat", "manualPins", "strokes", "sharedTasks",
                                            "selfPositions"}));
  std::vector<std::string> metadata_keys;
  for (const auto& [key, value] : state["metadata"].items()) metadata_keys.push_back(key);
  EXPECT_EQ(metadata_keys.front(), "roomId");
  // One key for each of the ten fields in Metadata, even those left empty here.
  EXPECT_EQ(metadata_keys.size(), 10u);
}

TEST(RoomState, SharedTasksAreLowerCasedMergedAndWithdrawn) {
  Room room = customs_room({{"a", "Ann"}, {"b", "Bob"}});
  auto random = zero;
  KeySet changed;
  auto share = [&](const std::string& actor, Json tasks) {
    return apply_operation(room, actor, "room.tasks.share", Json{{"tasks", tasks}}, Now{0, "t"}, random);
  };
  // T1 and t1 fold into a single t1, so three entries give two tasks.
  EXPECT_TRUE(share("a", Json::array({{{"taskId", "T1"}}, {{"taskId", "t1"}}, {{"taskId", "t2"}}}))
                  .changed.count(StateKey::kSharedTasks));
  share("b", Json::array({{{"taskId", "t2"}}}));
  // On t2, a stands before b because contributors are listed in the order they shared.
  EXPECT_EQ(state_key_json(room, StateKey::kSharedTasks),
            Json::parse(R"([{"taskId":"t1","contributors":["a"]},{"taskId":"t2","contributors":["a","b"]}])"));
  // Leaving out t1 withdraws it, and as a was its only contributor the task disappears. Sending
  // the same list again then changes nothing.
  EXPECT_TRUE(share("a", Json::array({{{"taskId", "t2"}}})).changed.count(StateKey::kSharedTasks));
  EXPECT_TRUE(share("a", Json::array({{{"taskId", "t2"}}})).changed.empty());
  // Bob's departure takes him off t2, which survives because Ann still shares it.
  remove_member(room, "b", "member.left", Now{0, "t"}, random, changed);
  EXPECT_EQ(state_key_json(room, StateKey::kSharedTasks), Json::parse(R"([{"taskId":"t2","contributors":["a"]}])"));
}

// Positions are resent as kept texts; after any mix of updates, clears and leaves those texts
// must be exactly what the positions themselves serialise to.
TEST(RoomState, PositionTextsStayInStepWithThePositions) {
  Room room = customs_room({{"a", "Member a"}, {"b", "Member b"}, {"c", "Member c"}});
  auto random = zero;
  KeySet changed;
  // The parameter called name fills mapId; it lets one member stand on a different map.
  auto move = [&](const std::string& actor, double x, const std::string& name = "customs") {
    Json payload{{"mapId", name},
                 {"coordinate", {{"x", x}, {"y", 2}, {"z", 0}}},
                 {"direction", {{"x", 0}, {"z", 1}, {"yawDegrees", 90.5}}},
                 {"updatedAt", "2026-01-01T00:00:00.000Z"}};
    return apply_operation(room, actor, "room.self-position.update", payload, Now{0, "t"}, random);
  };
  auto in_step = [&](const char* step) {
    // The dump arguments ask for compact output, non-ASCII characters left as they are, and
    // invalid UTF-8 replaced instead of throwing.
    EXPECT_EQ(state_key_text(room, StateKey::kSelfPositions),
              state_key_json(room, StateKey::kSelfPositions).dump(-1, ' ', false, Json::error_handler_t::replace))
        << step;
  };
  move("a", 1);
  move("b", 2.25);
  // A map id with a non-ASCII letter, so the comparison also covers text outside plain ASCII.
  move("c", 3, "caf\xc3\xa9");
  in_step("three members placed");
  EXPECT_TRUE(move("a", 1).changed.empty());  // the same position again changes nothing
  move("a", 99.5);
  in_step("one moved");
  apply_operation(room, "b", "room.self-position.clear", Json::object(), Now{0, "t"}, random);
  in_step("one cleared");
  remove_member(room, "a", "member.left", Now{0, "t"}, random, changed);
  in_step("one left");
  // After a clear, the next update has no entry to overwrite and so appends a new one.
  move("b", 4);
  in_step("cleared one back");
  // Member a has left, so b, who came back, and c remain.
  EXPECT_EQ(state_key_json(room, StateKey::kSelfPositions).size(), 2u);
}

// Pins, strokes and chat are resent from the wire forms kept beside them; after creates, an
// edit, deletes and system messages those must be what the records serialise to, in wire order.
TEST(RoomState, ObjectTextsStayInStepWithTheObjects) {
  Room room = customs_room({{"a", "Ann"}});
  auto random = zero;
  auto apply = [&](const std::string& type, const Json& payload) {
    ApplyResult result = apply_operation(room, "a", type, payload, Now{0, "t"}, random);
    // The error is dereferenced only if the expectation fails, which is exactly when it holds a
    // value.
    EXPECT_FALSE(result.error) << type << ": " << result.error->message;
  };
  auto in_step = [&](const char* step) {
    for (StateKey key : {StateKey::kChat, StateKey::kManualPins, StateKey::kStrokes}) {
      EXPECT_EQ(state_key_text(room, key),
                state_key_json(room, key).dump(-1, ' ', false, Json::error_handler_t::replace))
          << step << " " << state_key_name(key);
    }
  };
  // Keys are out of order and "extra" and "w" are unknown; the expected text below has the fixed
  // order and lacks both.
  apply("room.pin.create", Json::parse(R"({"type":"enemy","pinId":"p1","mapId":"customs","memo":"m","extra":1,
      "coordinate":{"floorId":"f2","z":-3,"y":2.5,"x":1,"w":0},"createdAt":"c"})"));
  // The number 1e2 is parsed as floating point and comes back as 100.0, while the integer 100
  // stays 100.
  apply("room.stroke.create", Json::parse(R"({"strokeId":"s1","mapId":"customs","createdAt":"c",
      "points":[{"x":0,"y":0},{"y":100,"x":50.5,"z":1e2}]})"));
  apply("room.chat.send", Json::parse(R"({"text":"look","sound":"warning",
      "reference":{"label":"here","kind":"manual-pin","mapId":"customs","objectId":"p1"}})"));
  in_step("created");
  EXPECT_EQ(state_key_text(room, StateKey::kManualPins),
            R"([{"pinId":"p1","mapId":"customs","type":"enemy","coordinate":{"x":1,"y":2.5,"z":-3,"floorId":"f2"},)"
            R"("memo":"m","createdAt":"c","ownerMemberId":"a","ownerDisplayName":"Ann","ownerColor":"#112233"}])");
  EXPECT_EQ(state_key_text(room, StateKey::kStrokes),
            R"([{"strokeId":"s1","mapId":"customs","points":[{"x":0,"y":0},{"x":50.5,"y":100,"z":100.0}],)"
            R"("createdAt":"c","ownerMemberId":"a","ownerDisplayName":"Ann","ownerColor":"#112233"}])");
  // The id is msg-2 because Ann's join message took number 1; the eight zeros come from the fixed
  // draws.
  EXPECT_EQ(state_key_json(room, StateKey::kChat).back().dump(),
            R"({"messageId":"msg-2-00000000","memberId":"a","authorName":"Ann","text":"look","createdAt":"t",)"
            R"("kind":"user","sound":"warning","reference":{"kind":"manual-pin","objectId":"p1","mapId":"customs",)"
            R"("label":"here"}})");
  apply("room.pin.update", Json{{"pinId", "p1"}, {"memo", "edited"}});
  // Only the name differs, which is enough to append the system message checked below.
  apply("room.member.update-self", Json{{"displayName", "Annie"}, {"color", "#112233"}});
  in_step("edited");
  EXPECT_EQ(state_key_json(room, StateKey::kChat).back()["systemParams"].dump(),
            R"({"name":"Annie","oldName":"Ann","newName":"Annie"})");
  // Undo takes the newest object, the stroke, so the pin is still there for the explicit delete
  // that follows.
  apply("room.manual.undo", Json::object());
  apply("room.pin.delete", Json{{"objectId", "p1"}});
  in_step("removed");
  EXPECT_EQ(state_key_text(room, StateKey::kManualPins), "[]");
  EXPECT_EQ(state_key_text(room, StateKey::kStrokes), "[]");
}

}  // namespace
}  // namespace room

/*
 * Drives a Hub directly with frames, socket closes and clock ticks, then checks the actions it
 * returns and the Room state it keeps. Nothing here opens a socket or waits: tests move time by
 * raising now_.ms and pass now_ with the next event, and expiry needs a tick() after the clock has
 * moved. A test makes a Room, usually seats members with join(), and sends operations with op(),
 * which yields the error code or an empty string on success. Where the frames themselves matter,
 * the returned Actions are filtered per socket with sent_to() and close_of(). Limits are mostly
 * tested in pairs, one value just inside and one just outside.
 */
#include "room_hub.h"

#include <functional>

#include "hub_fixture.h"

namespace room {
namespace {

using testing::HubTest;
using testing::Sent;

// Scans in send order and takes the first error of either kind, so callers need not know whether
// the Room or the protocol layer refused. An empty result means no error was sent, which makes a
// comparison with an expected code fail.
std::string first_code(const std::vector<Sent>& sent) {
  for (const Sent& s : sent) {
    if (s.type == "room.error" || s.type == "protocol.error") return s.payload["code"];
  }
  return "";
}

// Several cases break more than one rule at once, so the code that comes back shows which check
// ran first. The order pinned here is Room id, profile, mode, block, access, then free seats. The
// Room is full throughout, so ROOM_FULL is what remains once nothing else is wrong.
TEST_F(HubTest, JoinChecksRunInAFixedOrder) {
  make_room(2);
  auto [leader_connection, leader_id] = join("client-l", "Leader");
  auto [kicked_connection, kicked_id] = join("client-k", "Kicked");
  // The kick does two jobs: it blocks client-k for the kicked cases below, and it frees the second
  // of the two seats so that a third member can take it.
  ASSERT_EQ(op(leader_connection, "room.member.kick", Json{{"memberId", kicked_id}}), "");
  auto [third_connection, third_id] = join("client-3", "Third");  // fills the Room again
  (void)third_connection;
  (void)third_id;

  // change edits an otherwise valid intent in place, so the fields a case leaves alone cannot be
  // the cause of its refusal.
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    const char* code;
  };
  const Case cases[] = {
      {"other room id beats everything",
       [](Json& i) {
         i["roomId"] = "ZZZZZZ";
         // The one-letter name would be INVALID_PROFILE by itself; getting ROOM_MISMATCH shows
         // that the id is compared before the profile is read.
         i["displayName"] = "x";
       },
       "ROOM_MISMATCH"},
      {"bad name",
       [](Json& i) {
         i["displayName"] = "A";
         // A wrong mode alone gives MODE_MISMATCH, as a later case shows, so INVALID_PROFILE here
         // puts the profile check ahead of the mode check.
         i["mode"] = "pvp";
       },
       "INVALID_PROFILE"},
      {"bad colour", [](Json& i) { i["color"] = "red"; }, "INVALID_PROFILE"},
      {"missing session", [](Json& i) { i.erase("sessionId"); }, "INVALID_PROFILE"},
      {"mode before kicked",
       [](Json& i) {
         i["mode"] = "pvp";
         i["clientId"] = "client-k";
       },
       "MODE_MISMATCH"},
      {"kicked before access",
       [](Json& i) {
         i["clientId"] = "client-k";
         // With both a blocked client and a wrong invite, the answer must be the block, so a
         // kicked member learns of the kick and not of a bad code.
         i["access"]["inviteCode"] = "NOPE";
       },
       "ROOM_KICKED"},
      {"access before full", [](Json& i) { i["access"]["inviteCode"] = "NOPE"; }, "ACCESS_DENIED"},
      {"unknown access kind",
       [](Json& i) {
         // Naming the Room's own id under another kind of access does not stand in for the invite
         // code and gets the same refusal as a wrong code.
         i["access"] = Json{{"kind", "public"}, {"roomId", i["roomId"]}};
       },
       "ACCESS_DENIED"},
      {"full", [](Json&) {}, "ROOM_FULL"},
  };
  for (const Case& c : cases) {
    // A fresh socket per case keeps the cases independent; a refused join takes no seat, so
    // client-new can try again in the next one.
    std::uint64_t connection = connect();
    Json intent = intent_json("client-new", "Newcomer");
    c.change(intent);
    auto sent = sent_to(hub_.receive(connection, frame("room.join.intent", intent, "join-9"), now_), connection);
    ASSERT_EQ(sent.size(), 1u) << c.name;
    EXPECT_EQ(sent[0].type, "room.error") << c.name;
    EXPECT_EQ(sent[0].payload["code"], c.code) << c.name;
    // The operation id given to frame() must come back in the error, so that a client can match
    // the refusal to its request.
    EXPECT_EQ(sent[0].payload["clientOpId"], "join-9") << c.name;
  }

  // The same socket cannot join twice; a Room that does not exist is reported as such.
  auto again =
      sent_to(hub_.receive(leader_connection, frame("room.join.intent", intent_json("client-l", "Leader")), now_),
              leader_connection);
  EXPECT_EQ(first_code(again), "ALREADY_JOINED");
  // Opened by hand instead of through connect(), because the path has to name a Room that does not
  // exist. Taking the id from next_connection_ keeps it distinct from the fixture's own sockets.
  std::uint64_t lost = next_connection_++;
  hub_.open(lost, "nosuch");
  Json intent = intent_json("client-x", "Someone");
  // The padding must not count as a different Room: the expected answer is ROOM_NOT_FOUND and not
  // ROOM_MISMATCH.
  intent["roomId"] = " nosuch ";
  EXPECT_EQ(first_code(sent_to(hub_.receive(lost, frame("room.join.intent", intent), now_), lost)), "ROOM_NOT_FOUND");
}

// One change goes out in two forms: a patch with the changed keys for sockets that asked for
// patches, and the whole state for those that did not.
TEST_F(HubTest, FirstMemberLeadsAndEveryChangeReachesEveryJoinedSocketAsPatches) {
  make_room();
  auto [leader_connection, leader_id] = join("client-l", "Leader");
  std::uint64_t plain = connect(false);  // did not ask for patches
  // Sent through receive() and not join(), because the actions are needed to see what the leader's
  // socket got from the same event.
  Actions actions = hub_.receive(plain, frame("room.join.intent", intent_json("client-b", "Bob")), now_);
  // The first frame to the joining socket carries its member id, ahead of any state.
  std::string bob_id = sent_to(actions, plain)[0].payload["memberId"];
  auto leader_saw = sent_to(actions, leader_connection);
  ASSERT_EQ(leader_saw.size(), 1u);
  EXPECT_EQ(leader_saw[0].type, "room.state.patch");
  EXPECT_TRUE(leader_saw[0].payload["changes"].contains("members"));

  EXPECT_TRUE(current_room().find_member(leader_id)->is_leader);
  EXPECT_FALSE(current_room().find_member(bob_id)->is_leader);

  ASSERT_EQ(op(leader_connection, "room.pin.create", pin_json("p1"), &actions), "");
  // The sender hears of its own pin through the same patch as other members, and that single frame
  // is all it gets.
  auto to_sender = sent_to(actions, leader_connection);
  ASSERT_EQ(to_sender.size(), 1u);
  EXPECT_EQ(to_sender[0].type, "room.state.patch");
  EXPECT_EQ(to_sender[0].payload["changes"].size(), 1u);  // only the key that changed
  EXPECT_EQ(to_sender[0].payload["changes"]["manualPins"][0]["pinId"], "p1");
  auto to_plain = sent_to(actions, plain);
  ASSERT_EQ(to_plain.size(), 1u);
  EXPECT_EQ(to_plain[0].type, "room.state");
  EXPECT_EQ(to_plain[0].payload["state"]["manualPins"].size(), 1u);
  // Only pins changed, yet this socket gets all seven top-level keys. Adding a key to the state
  // means raising this number.
  EXPECT_EQ(to_plain[0].payload["state"].size(), 7u);
}

// Leader L, member A who owns pin pa and stroke sa, member B; L owns pl.
class PermissionTest : public HubTest {
 public:
  // Both arrays are filled in join order, so index 0 is the leader, 1 is Alice and 2 is Bobby. The
  // Role values in the matrix test rely on these positions.
  std::uint64_t connection_of[3] = {};
  std::string member_id_of[3];

  // Builds the whole scene from nothing, so it can be called once per case. It must return void,
  // because ASSERT_EQ leaves a function with a plain return.
  void trio() {
    // A new Hub discards what the previous case kicked, renamed or deleted. The two values set are
    // the grace time and the identity key; the Room limit and sharding keep their defaults.
    hub_ = Hub(testing::counting_random(), HubOptions{150'000, "test-key"});
    now_.ms += 1'000'000;  // clear any cooldown
    make_room();
    const char* names[] = {"Leader", "Alice", "Bobby"};
    // The order matters: the first to join becomes the leader.
    for (int i = 0; i < 3; ++i) {
      auto [connection, member_id] = join("client-" + std::to_string(i), names[i]);
      connection_of[i] = connection;
      member_id_of[i] = member_id;
    }
    // Alice's pin comes before her stroke and the leader's pin comes last. The undo test depends
    // on this order.
    ASSERT_EQ(op(connection_of[1], "room.pin.create", pin_json("pa")), "");
    ASSERT_EQ(op(connection_of[1], "room.stroke.create", stroke_json("sa")), "");
    ASSERT_EQ(op(connection_of[0], "room.pin.create", pin_json("pl")), "");
  }
};

// Sends one message as one role per case and compares the resulting code, with an empty code
// meaning allowed. A new message type with a role rule belongs in this table.
TEST_F(PermissionTest, RoleByMessageMatrix) {
  // The values are indexes into connection_of and member_id_of, so they must follow the join order
  // in trio(). kOwner is Alice, who owns pa and sa.
  enum Role { kLeader = 0, kOwner = 1, kOther = 2 };
  struct Case {
    Role role;
    const char* type;
    // A function and not a plain value, since member ids exist only after trio() has run for the
    // case.
    std::function<Json(PermissionTest&)> payload;
    const char* code;
  };
  // Wraps a constant payload in the signature the table needs. The inner lambda captures a copy,
  // because the argument is a temporary that is gone before the case runs.
  auto fixed = [](const Json& payload) { return [payload](PermissionTest&) { return payload; }; };
  // For deletes, scope chooses the rule: "own" demands ownership even of the leader, while "any"
  // demands leadership. So the leader removes pa with "any" but gets FORBIDDEN with "own", and
  // Bobby fails with both. Deleting an id that is not there succeeds, which makes a repeated
  // delete harmless. Updating a pin is left to its owner, and even the leader is refused.
  const Case cases[] = {
      {kOwner, "room.pin.delete", fixed({{"objectId", "pa"}, {"scope", "own"}}), ""},
      {kOther, "room.pin.delete", fixed({{"objectId", "pa"}, {"scope", "own"}}), "FORBIDDEN"},
      {kOther, "room.pin.delete", fixed({{"objectId", "pa"}, {"scope", "any"}}), "FORBIDDEN"},
      {kLeader, "room.pin.delete", fixed({{"objectId", "pa"}, {"scope", "any"}}), ""},
      {kLeader, "room.pin.delete", fixed({{"objectId", "pa"}, {"scope", "own"}}), "FORBIDDEN"},
      {kOther, "room.pin.delete", fixed({{"objectId", "gone"}}), ""},
      {kOwner, "room.stroke.delete", fixed({{"objectId", "sa"}}), ""},
      {kOther, "room.stroke.delete", fixed({{"objectId", "sa"}}), "FORBIDDEN"},
      {kLeader, "room.stroke.delete", fixed({{"objectId", "sa"}, {"scope", "any"}}), ""},
      {kOwner, "room.pin.update", fixed({{"pinId", "pa"}, {"memo", "here"}}), ""},
      {kOther, "room.pin.update", fixed({{"pinId", "pa"}, {"memo", "here"}}), "FORBIDDEN"},
      {kLeader, "room.pin.update", fixed({{"pinId", "pa"}, {"memo", "here"}}), "FORBIDDEN"},
      {kLeader, "room.manual.reset", fixed(Json::object()), ""},
      {kOwner, "room.manual.reset", fixed(Json::object()), "NOT_LEADER"},
      {kLeader, "room.update", fixed({{"name", "Renamed"}}), ""},
      {kOther, "room.update", fixed({{"name", "Renamed"}}), "NOT_LEADER"},
      {kLeader, "room.invite.reissue", fixed(Json::object()), ""},
      {kOther, "room.invite.reissue", fixed(Json::object()), "NOT_LEADER"},
      {kLeader, "room.blocklist.request", fixed(Json::object()), ""},
      {kOther, "room.blocklist.request", fixed(Json::object()), "NOT_LEADER"},
      {kOther, "room.blocklist.unblock", fixed({{"blockId", "x"}}), "NOT_LEADER"},
      {kLeader, "room.member.kick",
       [](PermissionTest& t) {
         return Json{{"memberId", t.member_id_of[kOther]}};
       },
       ""},
      {kOwner, "room.member.kick",
       [](PermissionTest& t) {
         return Json{{"memberId", t.member_id_of[kOther]}};
       },
       "NOT_LEADER"},
      {kLeader, "room.member.kick",
       [](PermissionTest& t) {
         // The leader aims at himself: the role check passes, so the refusal concerns the target
         // and has its own code.
         return Json{{"memberId", t.member_id_of[kLeader]}};
       },
       "INVALID_TARGET"},
      {kOther, "room.manual.undo", fixed(Json::object()), ""},
      {kOther, "room.member.update-self", fixed({{"displayName", "Bobster"}, {"color", "#00ff00"}}), ""},
      {kOther, "room.self-position.clear", fixed(Json::object()), ""},
      {kOther, "room.no.such", fixed(Json::object()), "UNKNOWN_MESSAGE"},
  };
  for (const Case& c : cases) {
    // Rebuilt for each case, and before c.payload runs, so the payload sees the ids of the current
    // members.
    trio();
    EXPECT_EQ(op(connection_of[c.role], c.type, c.payload(*this)), c.code) << c.type << " by role " << c.role;
  }
}

// Undo follows the actor's own history and not the Room's. The objects were made in the order pa,
// sa, pl; Alice's two undos take sa and then pa, while pl stays although it is the newest of all.
TEST_F(PermissionTest, UndoRemovesOnlyTheActorsLastObject) {
  trio();
  ASSERT_EQ(op(connection_of[2], "room.manual.undo", Json::object()), "");
  // Bobby has made nothing, so his undo is accepted and changes nothing: pa and pl are both still
  // there.
  EXPECT_EQ(current_room().manual_pins.size(), 2u);
  // Alice's latest object is the stroke, so it goes first and her pin survives this step.
  ASSERT_EQ(op(connection_of[1], "room.manual.undo", Json::object()), "");
  ASSERT_EQ(current_room().strokes.size(), 0u);
  EXPECT_EQ(current_room().manual_pins.size(), 2u);
  ASSERT_EQ(op(connection_of[1], "room.manual.undo", Json::object()), "");
  ASSERT_EQ(current_room().manual_pins.size(), 1u);
  EXPECT_EQ(current_room().manual_pins[0].pin_id, "pl");
}

// Alice's payloads claim to come from the leader. What is stored must name the member seated on
// the sending socket, whatever the payload says.
TEST_F(HubTest, ForgedIdentityFieldsAreIgnored) {
  make_room();
  auto [leader_connection, leader_id] = join("client-l", "Leader");
  auto [connection, member_id] = join("client-a", "Alice");
  Json pin = pin_json("p1");
  pin["ownerMemberId"] = leader_id;
  pin["ownerDisplayName"] = "Leader";
  ASSERT_EQ(op(connection, "room.pin.create", pin), "");
  EXPECT_EQ(current_room().manual_pins[0].owner.member_id, member_id);
  EXPECT_EQ(current_room().manual_pins[0].owner.display_name, "Alice");

  ASSERT_EQ(op(connection, "room.chat.send", Json{{"text", "hi"}, {"memberId", leader_id}, {"authorName", "Leader"}}),
            "");
  EXPECT_EQ(current_room().chat.back().member_id, member_id);
  EXPECT_EQ(current_room().chat.back().author_name, "Alice");

  Json position{{"memberId", leader_id},
                {"mapId", "customs"},
                {"coordinate", {{"x", 1}, {"y", 2}}},
                {"direction", {{"x", 0}, {"z", 1}, {"yawDegrees", 90}}},
                {"updatedAt", "2026-01-01T00:00:00Z"}};
  ASSERT_EQ(op(connection, "room.self-position.update", position), "");
  EXPECT_EQ(current_room().self_positions[0].member_id, member_id);

  // A non-leader cannot reach leader rights by naming the leader.
  EXPECT_EQ(op(connection, "room.manual.reset", Json{{"memberId", leader_id}}), "NOT_LEADER");
  // The false owner field does not disown her either: Alice still deletes p1 as its owner, and
  // with no scope given.
  EXPECT_EQ(op(connection, "room.pin.delete", Json{{"objectId", "p1"}, {"ownerMemberId", "nobody"}}), "");
}

TEST_F(HubTest, PositionsAreEchoedVerbatim) {
  make_room();
  auto [connection, member_id] = join("client-a", "Alice");
  // Parsed from text with long fractions, so that any rounding or rebuilding of the numbers on the
  // way through the hub would show.
  Json position = Json::parse(
      R"({"mapId":"customs","coordinate":{"x":12.345678901234,"y":99.5,"z":-3.25,"floorId":"basement"},)"
      R"("direction":{"x":0.7071067811865476,"z":-0.7071067811865476,"yawDegrees":-135.5},"updatedAt":"2026-01-01T10:00:00.123Z"})");
  Actions actions;
  ASSERT_EQ(op(connection, "room.self-position.update", position, &actions), "");
  Json echoed = sent_to(actions, connection)[0].payload["changes"]["selfPositions"][0];
  Json expected = position;
  expected.erase("mapId");
  for (const char* key : {"mapId", "coordinate", "direction", "updatedAt"})
    EXPECT_EQ(echoed[key], position[key]) << key;
  // Comparing the text as well catches a coordinate that is equal in value but written
  // differently, or that lost z or floorId.
  EXPECT_EQ(echoed["coordinate"].dump(), position["coordinate"].dump());
  EXPECT_EQ(echoed["memberId"], member_id);
  // The same position again changes nothing and sends nothing.
  ASSERT_EQ(op(connection, "room.self-position.update", position, &actions), "");
  EXPECT_TRUE(sent_to(actions, connection).empty());
}

// The socket layer replaces an unsent patch by a newer one only by these marks.
TEST_F(HubTest, StateTextsNameTheKeysTheyHoldWhole) {
  make_room();
  auto [connection, member_id] = join("client-a", "Alice");
  auto [other, other_id] = join("client-b", "Bob");
  Actions actions;
  ASSERT_EQ(op(connection, "room.pin.create", pin_json("p1"), &actions), "");
  // One changed key should give a mark with one bit set, at the position of kManualPins.
  std::uint8_t pins_only = state_key_bits({StateKey::kManualPins});
  // Guards against a loop that passes because it met no patch: the other member must have received
  // one.
  bool reached = false;
  for (const Action& action : actions) {
    // text is a null pointer unless set, so actions other than sends are skipped before it is
    // dereferenced.
    if (action.kind != Action::Kind::kSend) continue;
    Json frame = Json::parse(*action.text);
    if (frame["message"]["type"] == "room.state.patch") {
      EXPECT_EQ(action.state_keys, pins_only);
      reached = reached || action.connection == other;
    } else {
      EXPECT_EQ(action.state_keys, 0) << frame["message"]["type"];
    }
  }
  EXPECT_TRUE(reached);
  // Replies that are not states are never replaced.
  ASSERT_EQ(op(connection, "room.pin.create", pin_json("p1"), &actions), "DUPLICATE_OBJECT");
  for (const Action& action : actions) EXPECT_EQ(action.state_keys, 0);
}

// Other members draw a position, so it is held to the rules of a stroke point and a unit facing.
TEST_F(HubTest, PositionsOutsideTheMapBoxOrWithoutAFacingAreRefused) {
  make_room();
  auto [connection, member_id] = join("client-a", "Alice");
  // Fills in a valid map and time, so a refusal can only come from the coordinate or the direction
  // under test.
  auto position = [](Json coordinate, Json direction) {
    return Json{{"mapId", "customs"},
                {"coordinate", std::move(coordinate)},
                {"direction", std::move(direction)},
                {"updatedAt", "2026-01-01T00:00:00Z"}};
  };
  Json facing{{"x", 0}, {"z", 1}, {"yawDegrees", 0}};
  struct Case {
    const char* name;
    Json payload;
  };
  // The box runs from 0 to 100 on x and y. -5e-324 is the closest double below zero, so its
  // refusal shows that the lower edge has no tolerance. The other cases cover wrong JSON types, a
  // facing of length 2 and a yaw just past 360 degrees.
  const Case refused[] = {
      {"huge", position({{"x", 1e308}, {"y", -1e308}}, {{"x", 0}, {"z", 1}, {"yawDegrees", 1e308}})},
      {"below the box", position({{"x", -5e-324}, {"y", 50}}, facing)},
      {"beyond the box", position({{"x", 50}, {"y", 100.5}}, facing)},
      {"x as a text", position({{"x", "50"}, {"y", 50}}, facing)},
      {"null y", position({{"x", 50}, {"y", nullptr}}, facing)},
      {"z as a text", position({{"x", 50}, {"y", 50}, {"z", "0"}}, facing)},
      {"coordinate as a list", position(Json::array({50, 50}), facing)},
      {"facing beyond a unit vector", position({{"x", 50}, {"y", 50}}, {{"x", 2}, {"z", 0}, {"yawDegrees", 90}})},
      {"more than a turn", position({{"x", 50}, {"y", 50}}, {{"x", 0}, {"z", 1}, {"yawDegrees", 360.5}})},
      {"yaw as a text", position({{"x", 50}, {"y", 50}}, {{"x", 0}, {"z", 1}, {"yawDegrees", "90"}})},
  };
  for (const Case& c : refused)
    EXPECT_EQ(op(connection, "room.self-position.update", c.payload), "INVALID_PAYLOAD") << c.name;
  // A refused position must leave nothing behind, not even a partly filled entry.
  EXPECT_TRUE(current_room().self_positions.empty());
  // The accepted counterpart: the smallest double above zero and exactly 100 are both inside the
  // box.
  EXPECT_EQ(op(connection, "room.self-position.update", position({{"x", 5e-324}, {"y", 100}}, facing)), "");
  EXPECT_EQ(current_room().self_positions.size(), 1u);
}

// A seat is held for a device and session together. Within the grace time that pair gets back in
// without a valid invite, whereas the same device under a new session is treated as a newcomer.
TEST_F(HubTest, DroppedMemberKeepsSeatThroughGraceEvenAfterInviteReissue) {
  make_room();
  auto [leader_connection, leader_id] = join("client-l", "Leader");
  auto [connection, member_id] = join("client-a", "Alice", "session-a");
  Actions actions = hub_.closed(connection, now_);
  auto leader_saw = sent_to(actions, leader_connection);
  ASSERT_EQ(leader_saw.size(), 1u);
  // Alice joined second, so she is at index 1. She stays in the list, marked as disconnected,
  // instead of being removed.
  EXPECT_EQ(leader_saw[0].payload["changes"]["members"][1]["isConnected"], false);

  // The fixture's invite_code_ is left unchanged after the reissue, so the joins below present the
  // old code.
  std::string old_invite = invite_code_;
  ASSERT_EQ(op(leader_connection, "room.invite.reissue", Json::object()), "");
  EXPECT_NE(current_room().metadata.invite_code, old_invite);

  now_.ms += 140'000;  // inside the grace period
  // Expiry happens in tick(), so without this call the seat would survive untested. 140,000 ms is
  // still short of the 150,000 ms limit.
  hub_.tick(now_);
  auto [back, same_id] = join("client-a", "Alice", "session-a");  // still presents the old invite
  EXPECT_EQ(same_id, member_id);
  EXPECT_TRUE(current_room().find_member(member_id)->is_connected);
  (void)back;

  // Another session of the same device is a new join and needs a valid invite.
  std::uint64_t other = connect();
  auto refused = sent_to(
      hub_.receive(other, frame("room.join.intent", intent_json("client-a", "Alice", "session-b")), now_), other);
  EXPECT_EQ(first_code(refused), "ACCESS_DENIED");
}

// The limit is inclusive: with the leader gone at time 0, a tick at 149,999 ms keeps the seat and
// one at 150,000 ms removes it.
TEST_F(HubTest, GraceExpiryRemovesTheMemberAndHandsLeadershipOn) {
  make_room();
  auto [leader_connection, leader_id] = join("client-l", "Leader");
  auto [connection, member_id] = join("client-a", "Alice");
  hub_.closed(leader_connection, now_);
  now_.ms += 149'999;
  hub_.tick(now_);
  EXPECT_NE(current_room().find_member(leader_id), nullptr);
  now_.ms += 1;
  Actions actions = hub_.tick(now_);
  EXPECT_EQ(current_room().find_member(leader_id), nullptr);
  EXPECT_TRUE(current_room().find_member(member_id)->is_leader);
  auto sent = sent_to(actions, connection);
  // The removal, the new leader and both chat lines arrive in a single frame, not one frame per
  // change.
  ASSERT_EQ(sent.size(), 1u);
  Json chat = sent[0].payload["changes"]["chat"];
  // The departure must be reported before the handover, hence the second-to-last and the last chat
  // entry.
  EXPECT_EQ(chat[chat.size() - 2]["systemEvent"], "member.left");
  EXPECT_EQ(chat.back()["systemEvent"], "leader.changed");
  EXPECT_EQ(chat.back()["systemParams"]["name"], "Alice");
  EXPECT_EQ(chat.back()["text"], "Alice is now the Room leader");
  // System lines have no author, and the field is sent as null.
  EXPECT_EQ(chat.back()["memberId"], nullptr);
  EXPECT_EQ(chat.back()["kind"], "system");
  // Alice now holds leader rights.
  EXPECT_EQ(op(connection, "room.manual.reset", Json::object()), "");
}

TEST_F(HubTest, LeaderLeavingHandsLeadershipToTheNextConnectedMember) {
  make_room();
  auto [leader_connection, leader_id] = join("client-l", "Leader");
  auto [alice_connection, alice_id] = join("client-a", "Alice");
  auto [bob_connection, bob_id] = join("client-b", "Bobby");
  // Alice joined before Bobby and would be next in line, but a member who is only being waited for
  // must be passed over.
  hub_.closed(alice_connection, now_);  // Alice is only in her grace period
  Actions actions;
  ASSERT_EQ(op(leader_connection, "room.leave", Json{{"reason", "leave"}}, &actions), "");
  ASSERT_NE(close_of(actions, leader_connection), nullptr);
  // 1000 is the WebSocket code for a normal close, which sets a chosen departure apart from a
  // kick.
  EXPECT_EQ(close_of(actions, leader_connection)->code, 1000);
  EXPECT_TRUE(current_room().find_member(bob_id)->is_leader);
  EXPECT_FALSE(current_room().find_member(alice_id)->is_leader);
  EXPECT_EQ(op(bob_connection, "room.invite.reissue", Json::object()), "");
}

TEST_F(HubTest, ReissueReplacesTheInviteAndHasACooldown) {
  make_room();
  auto [leader_connection, leader_id] = join("client-l", "Leader");
  ASSERT_EQ(op(leader_connection, "room.invite.reissue", Json::object()), "");
  std::string fresh = current_room().metadata.invite_code;
  // 59,000 ms after the reissue, 1,000 ms must remain, so the cooldown is 60,000 ms. The reply
  // carries the rest so that the client knows when to try again.
  now_.ms += 59'000;
  Actions actions =
      hub_.receive(leader_connection, frame("room.invite.reissue", Json::object(), "invite-reissue-1"), now_);
  auto sent = sent_to(actions, leader_connection);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload["code"], "INVITE_REISSUE_COOLDOWN");
  EXPECT_EQ(sent[0].payload["retryAfterMs"], 1'000);
  EXPECT_EQ(sent[0].payload["clientOpId"], "invite-reissue-1");
  // A refused reissue must leave the current code in force.
  EXPECT_EQ(current_room().metadata.invite_code, fresh);

  // The old code no longer admits anyone new; the new one does.
  std::uint64_t old = connect();
  auto refused = sent_to(hub_.receive(old, frame("room.join.intent", intent_json("client-n", "Newbie")), now_), old);
  EXPECT_EQ(first_code(refused), "ACCESS_DENIED");
  // join() presents the fixture's invite_code_, so it has to be brought up to date by hand.
  invite_code_ = fresh;
  EXPECT_NE(join("client-n", "Newbie").second, "");
}

// Follows a block through its whole life: kick, refused return, listing, unblocking and a
// successful return.
TEST_F(HubTest, KickClosesWith4003BlocksRejoinUntilUnblocked) {
  make_room();
  auto [leader_connection, leader_id] = join("client-l", "Leader");
  auto [connection, member_id] = join("client-k", "Kicky");
  Actions actions;
  ASSERT_EQ(op(leader_connection, "room.member.kick", Json{{"memberId", member_id}}, &actions), "");
  const Action* close = close_of(actions, connection);
  ASSERT_NE(close, nullptr);
  // Codes from 4000 to 4999 are left to applications by the WebSocket protocol, so a client can
  // tell a kick from an ordinary close.
  EXPECT_EQ(close->code, 4003);
  EXPECT_EQ(current_room().find_member(member_id), nullptr);
  EXPECT_EQ(sent_to(actions, leader_connection)[0].payload["changes"]["chat"].back()["systemEvent"], "member.kicked");
  EXPECT_TRUE(hub_.closed(connection, now_).empty());  // the closing socket changes nothing more

  std::uint64_t retry = connect();
  auto refused = sent_to(
      hub_.receive(retry, frame("room.join.intent", intent_json("client-k", "Kicky", "session-2")), now_), retry);
  EXPECT_EQ(first_code(refused), "ROOM_KICKED");

  ASSERT_EQ(op(leader_connection, "room.blocklist.request", Json::object(), &actions), "");
  auto list = sent_to(actions, leader_connection);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].type, "room.blocklist");
  ASSERT_EQ(list[0].payload["members"].size(), 1u);
  EXPECT_EQ(list[0].payload["members"][0]["displayName"], "Kicky");
  // The leader sees a name and an opaque block id. The whole entry is searched so that the raw
  // client id cannot slip out in any field.
  EXPECT_EQ(list[0].payload["members"][0].dump().find("client-k"), std::string::npos);
  std::string block_id = list[0].payload["members"][0]["blockId"];
  ASSERT_EQ(op(leader_connection, "room.blocklist.unblock", Json{{"blockId", block_id}}, &actions), "");
  // Unblocking is answered with the updated list, now empty, so the leader need not ask again.
  EXPECT_EQ(sent_to(actions, leader_connection)[0].payload["members"].size(), 0u);
  EXPECT_NE(join("client-k", "Kicky", "session-3").second, "");
}

// Blocking is the default for a kick, and blockRejoin set to false turns it off. The returning
// client gets a new member id, since the kick ended the old seat.
TEST_F(HubTest, KickWithoutBlockAllowsRejoin) {
  make_room();
  auto [leader_connection, leader_id] = join("client-l", "Leader");
  auto [connection, member_id] = join("client-k", "Kicky");
  ASSERT_EQ(op(leader_connection, "room.member.kick", Json{{"memberId", member_id}, {"blockRejoin", false}}), "");
  auto [again, new_id] = join("client-k", "Kicky", "session-2");
  EXPECT_NE(new_id, "");
  EXPECT_NE(new_id, member_id);
  (void)again;
  (void)connection;
}

// Pins, strokes and positions are coordinates on one map, so they lose their meaning when the map
// changes and must go in the same update.
TEST_F(HubTest, MapChangeClearsSharedObjectsAndPositions) {
  make_room();
  auto [leader_connection, leader_id] = join("client-l", "Leader");
  ASSERT_EQ(op(leader_connection, "room.pin.create", pin_json("p1")), "");
  ASSERT_EQ(op(leader_connection, "room.stroke.create", stroke_json("s1")), "");
  Json position{{"mapId", "customs"},
                {"coordinate", {{"x", 1}, {"y", 2}}},
                {"direction", {{"x", 0}, {"z", 1}, {"yawDegrees", 90}}},
                {"updatedAt", "2026-01-01T00:00:00Z"}};
  ASSERT_EQ(op(leader_connection, "room.self-position.update", position), "");
  Actions actions;
  ASSERT_EQ(op(leader_connection, "room.update", Json{{"mapId", "woods"}}, &actions), "");
  Json changes = sent_to(actions, leader_connection)[0].payload["changes"];
  EXPECT_EQ(changes["metadata"]["mapId"], "woods");
  // Emptied lists are sent as empty arrays and not left out; a patch without the key would tell
  // the client that nothing had changed.
  EXPECT_EQ(changes["manualPins"], Json::array());
  EXPECT_EQ(changes["strokes"], Json::array());
  EXPECT_EQ(changes["selfPositions"], Json::array());
  // Objects for the old map are refused now.
  EXPECT_EQ(op(leader_connection, "room.pin.create", pin_json("p2")), "MAP_MISMATCH");
  // The id p2 is still free because the MAP_MISMATCH refusal stored nothing.
  EXPECT_EQ(op(leader_connection, "room.pin.create", pin_json("p2", "woods")), "");
  // A settings change that keeps the map keeps the objects.
  ASSERT_EQ(op(leader_connection, "room.update", Json{{"mapId", "woods"}, {"isPublic", true}}), "");
  EXPECT_EQ(current_room().manual_pins.size(), 1u);
}

// Checks each limit by the code it gives: text over its length, too many points, and malformed or
// out-of-range values are told apart, so a client can explain the refusal.
TEST_F(HubTest, CapsAreEnforcedWithClearCodes) {
  make_room();
  auto [connection, member_id] = join("client-l", "Leader");
  EXPECT_EQ(op(connection, "room.chat.send", Json{{"text", std::string(200, 'x')}}), "");
  EXPECT_EQ(op(connection, "room.chat.send", Json{{"text", std::string(201, 'x')}}), "TEXT_TOO_LONG");
  std::string emoji;
  // As 101 code points the text would pass the limit of 200, so counting characters instead of
  // units would let it through.
  for (int i = 0; i < 101; ++i) emoji += "🙂";  // 202 UTF-16 units
  EXPECT_EQ(op(connection, "room.chat.send", Json{{"text", emoji}}), "TEXT_TOO_LONG");
  Json memo = pin_json("long");
  memo["memo"] = std::string(101, 'm');
  EXPECT_EQ(op(connection, "room.pin.create", memo), "TEXT_TOO_LONG");
  // The point limits from both sides: 1001 is too many, 1 is too few to draw, and 1000 is
  // accepted.
  EXPECT_EQ(op(connection, "room.stroke.create", stroke_json("s-big", 1001)), "STROKE_TOO_LONG");
  EXPECT_EQ(op(connection, "room.stroke.create", stroke_json("s-one", 1)), "INVALID_PAYLOAD");
  EXPECT_EQ(op(connection, "room.stroke.create", stroke_json("s-max", 1000)), "");
  Json outside = pin_json("outside");
  outside["coordinate"]["x"] = 100.5;
  EXPECT_EQ(op(connection, "room.pin.create", outside), "INVALID_PAYLOAD");
  Json bad_type = pin_json("bad-type");
  bad_type["type"] = "<script>";
  EXPECT_EQ(op(connection, "room.pin.create", bad_type), "INVALID_PAYLOAD");
  // s-max is the stroke accepted above, so pins and strokes share one set of ids. This line must
  // stay after that stroke is created.
  EXPECT_EQ(op(connection, "room.pin.create", pin_json("s-max")), "DUPLICATE_OBJECT");
  EXPECT_EQ(op(connection, "room.update", Json{{"maxParticipants", 21}}), "INVALID_PAYLOAD");
  EXPECT_EQ(op(connection, "room.update", Json{{"name", "x"}}), "INVALID_PAYLOAD");
  EXPECT_EQ(op(connection, "room.member.update-self", Json{{"displayName", "ok name"}, {"color", "blue"}}),
            "INVALID_PROFILE");

  // Too large to read, so there is no operation id to echo.
  std::string too_big = frame("room.chat.send", Json{{"text", std::string(70'000, 'x')}}, "chat-big");
  auto sent = sent_to(hub_.receive(connection, too_big, now_), connection);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].type, "protocol.error");
  EXPECT_EQ(sent[0].payload["code"], "MESSAGE_TOO_LARGE");
}

// Eight messages use up the allowance. At 4,000 ms the ninth is told to wait 6,000 ms more, so the
// window is 10,000 ms, and at exactly that age sending works again.
TEST_F(HubTest, ChatIsRateLimitedPerMember) {
  make_room();
  auto [connection, member_id] = join("client-l", "Leader");
  auto [other, other_id] = join("client-o", "Other");
  for (int i = 0; i < 8; ++i) ASSERT_EQ(op(connection, "room.chat.send", Json{{"text", "spam"}}), "") << i;
  now_.ms += 4'000;
  Actions actions = hub_.receive(connection, frame("room.chat.send", Json{{"text", "spam"}}, "chat-9"), now_);
  auto sent = sent_to(actions, connection);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload["code"], "CHAT_RATE_LIMITED");
  EXPECT_EQ(sent[0].payload["retryAfterMs"], 6'000);
  // The allowance belongs to the member, so a busy sender does not silence the others.
  EXPECT_EQ(op(other, "room.chat.send", Json{{"text", "fine"}}), "");
  now_.ms += 6'000;
  EXPECT_EQ(op(connection, "room.chat.send", Json{{"text", "again"}}), "");
}

TEST_F(HubTest, StrokePointsPerRoomAndPositionSizeAreCapped) {
  make_room();
  auto [connection, member_id] = join("client-l", "Leader");
  // 50 strokes of 1,000 points make 50,000, the most a Room holds. Replies are ignored in the
  // loop; the count after it shows that all were accepted.
  for (int i = 0; i < 50; ++i)
    hub_.receive(connection, frame("room.stroke.create", stroke_json("s" + std::to_string(i), 1000)), now_);
  ASSERT_EQ(current_room().strokes.size(), 50u);
  EXPECT_EQ(op(connection, "room.stroke.create", stroke_json("over", 2)), "OBJECT_LIMIT");
  // Only 51 objects exist by now, and a pin has no stroke points, so it is still accepted.
  EXPECT_EQ(op(connection, "room.pin.create", pin_json("pins-still-fit")), "");

  Json position{{"mapId", "customs"},
                {"coordinate", {{"x", 1}, {"y", 2}, {"floorId", std::string(2000, 'f')}}},
                {"direction", {{"x", 0}, {"z", 1}, {"yawDegrees", 90}}},
                {"updatedAt", "2026-01-01T00:00:00Z"}};
  EXPECT_EQ(op(connection, "room.self-position.update", position), "INVALID_PAYLOAD");
}

TEST_F(HubTest, ObjectCountPerRoomIsCapped) {
  make_room();
  auto [connection, member_id] = join("client-l", "Leader");
  for (int i = 0; i < 500; ++i)
    hub_.receive(connection, frame("room.pin.create", pin_json("p" + std::to_string(i))), now_);
  ASSERT_EQ(current_room().manual_pins.size(), 500u);
  // The Room holds 500 pins and no strokes, yet a stroke is refused: both kinds count towards one
  // limit.
  EXPECT_EQ(op(connection, "room.stroke.create", stroke_json("one-more")), "OBJECT_LIMIT");
}

TEST_F(HubTest, BadFramesAndUnjoinedSocketsGetProtocolErrors) {
  make_room();
  // Connected but not joined, so frames that are valid in themselves can still be refused.
  std::uint64_t connection = connect();
  auto code_of = [&](const std::string& text) {
    return first_code(sent_to(hub_.receive(connection, text, now_), connection));
  };
  EXPECT_EQ(code_of("not json"), "INVALID_MESSAGE");
  EXPECT_EQ(code_of(R"({"protocolMajor":2,"protocolMinor":0,"message":{"type":"x"}})"), "UNSUPPORTED_PROTOCOL");
  // The major version is right here; the minor version is refused because it is not a whole
  // number.
  EXPECT_EQ(code_of(R"({"protocolMajor":3,"protocolMinor":1.5,"message":{"type":"x"}})"), "UNSUPPORTED_PROTOCOL");
  EXPECT_EQ(code_of(frame("room.chat.send", Json{{"text", "hi"}}, "chat-1")), "NOT_JOINED");
  // A ping needs no seat and its payload comes back unchanged, so a client can test the connection
  // before it joins.
  auto pong = sent_to(hub_.receive(connection, frame("protocol.ping", Json{{"sentAt", ""}}), now_), connection);
  ASSERT_EQ(pong.size(), 1u);
  EXPECT_EQ(pong[0].type, "protocol.pong");
  // The extra parentheses keep the macro from splitting the argument at the comma inside the
  // braces.
  EXPECT_EQ(pong[0].payload, (Json{{"sentAt", ""}}));
}

// The same device and session on a second socket takes over the seat: the member id stays, and the
// first socket is told to close.
TEST_F(HubTest, RejoinFromANewSocketReplacesTheOldOne) {
  make_room();
  auto [first, member_id] = join("client-a", "Alice", "session-a");
  std::uint64_t second = connect();
  Actions actions =
      hub_.receive(second, frame("room.join.intent", intent_json("client-a", "Alice", "session-a")), now_);
  ASSERT_NE(close_of(actions, first), nullptr);
  EXPECT_EQ(sent_to(actions, second)[0].payload["memberId"], member_id);
  // The old socket's late close must not mark the member as gone.
  hub_.closed(first, now_);
  EXPECT_TRUE(current_room().find_member(member_id)->is_connected);
}

TEST_F(HubTest, SilenceControlSwallowsTrafficUntilItEnds) {
  make_room();
  auto [connection, member_id] = join("client-a", "Alice");
  ASSERT_TRUE(hub_.silence_room(room_id_, now_.ms + 5'000));
  EXPECT_TRUE(hub_.receive(connection, frame("protocol.ping", Json::object()), now_).empty());
  // The end time itself is already outside the silence, so a ping at exactly 5,000 ms is answered.
  now_.ms += 5'000;
  EXPECT_EQ(sent_to(hub_.receive(connection, frame("protocol.ping", Json::object()), now_), connection).size(), 1u);
  EXPECT_FALSE(hub_.silence_room("nosuch", 1));

  ASSERT_TRUE(hub_.delay_room(room_id_, 300));
  // The delay does not hold anything back in the hub: the reply is returned at once, marked with
  // the time the network layer should wait.
  Actions delayed = hub_.receive(connection, frame("protocol.ping", Json::object()), now_);
  ASSERT_EQ(delayed.size(), 1u);
  EXPECT_EQ(delayed[0].delay_ms, 300);
}

// Nobody joins, so the Room counts as empty from its creation. It survives a tick 1 ms short of
// ten minutes and is removed by the tick at exactly ten.
TEST_F(HubTest, EmptyRoomsExpire) {
  make_room();
  now_.ms += 10 * 60'000 - 1;
  hub_.tick(now_);
  EXPECT_NE(hub_.find_room(room_id_), nullptr);
  now_.ms += 1;
  hub_.tick(now_);
  EXPECT_EQ(hub_.find_room(room_id_), nullptr);
}

}  // namespace
}  // namespace room

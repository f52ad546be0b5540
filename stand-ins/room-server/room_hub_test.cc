#include "room_hub.h"

#include <functional>

#include "hub_fixture.h"

namespace room {
namespace {

using testing::HubTest;
using testing::Sent;

std::string FirstCode(const std::vector<Sent>& sent) {
  for (const Sent& s : sent) {
    if (s.type == "room.error" || s.type == "protocol.error") return s.payload["code"];
  }
  return "";
}

TEST_F(HubTest, JoinChecksRunInAFixedOrder) {
  MakeRoom(2);
  auto [leaderConnection, leaderId] = Join("client-l", "Leader");
  auto [kickedConnection, kickedId] = Join("client-k", "Kicked");
  ASSERT_EQ(Op(leaderConnection, "room.member.kick", Json{{"memberId", kickedId}}), "");
  auto [thirdConnection, thirdId] = Join("client-3", "Third");  // fills the Room again
  (void)thirdConnection;
  (void)thirdId;

  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    const char* code;
  };
  const Case cases[] = {
      {"other room id beats everything", [](Json& i) { i["roomId"] = "ZZZZZZ"; i["displayName"] = "x"; }, "ROOM_MISMATCH"},
      {"bad name", [](Json& i) { i["displayName"] = "A"; i["mode"] = "pvp"; }, "INVALID_PROFILE"},
      {"bad colour", [](Json& i) { i["color"] = "red"; }, "INVALID_PROFILE"},
      {"missing session", [](Json& i) { i.erase("sessionId"); }, "INVALID_PROFILE"},
      {"mode before kicked", [](Json& i) { i["mode"] = "pvp"; i["clientId"] = "client-k"; }, "MODE_MISMATCH"},
      {"kicked before access", [](Json& i) { i["clientId"] = "client-k"; i["access"]["inviteCode"] = "NOPE"; }, "ROOM_KICKED"},
      {"access before full", [](Json& i) { i["access"]["inviteCode"] = "NOPE"; }, "ACCESS_DENIED"},
      {"unknown access kind", [](Json& i) { i["access"] = Json{{"kind", "public"}, {"roomId", i["roomId"]}}; }, "ACCESS_DENIED"},
      {"full", [](Json&) {}, "ROOM_FULL"},
  };
  for (const Case& c : cases) {
    std::uint64_t connection = Connect();
    Json intent = Intent("client-new", "Newcomer");
    c.change(intent);
    auto sent = SentTo(hub.Receive(connection, Frame("room.join.intent", intent, "join-9"), now), connection);
    ASSERT_EQ(sent.size(), 1u) << c.name;
    EXPECT_EQ(sent[0].type, "room.error") << c.name;
    EXPECT_EQ(sent[0].payload["code"], c.code) << c.name;
    EXPECT_EQ(sent[0].payload["clientOpId"], "join-9") << c.name;
  }

  // The same socket cannot join twice; a Room that does not exist is reported as such.
  auto again = SentTo(hub.Receive(leaderConnection, Frame("room.join.intent", Intent("client-l", "Leader")), now),
                      leaderConnection);
  EXPECT_EQ(FirstCode(again), "ALREADY_JOINED");
  std::uint64_t lost = nextConnection++;
  hub.Open(lost, "nosuch");
  Json intent = Intent("client-x", "Someone");
  intent["roomId"] = " nosuch ";
  EXPECT_EQ(FirstCode(SentTo(hub.Receive(lost, Frame("room.join.intent", intent), now), lost)), "ROOM_NOT_FOUND");
}

TEST_F(HubTest, FirstMemberLeadsAndEveryChangeReachesEveryJoinedSocketAsPatches) {
  MakeRoom();
  auto [leaderConnection, leaderId] = Join("client-l", "Leader");
  std::uint64_t plain = Connect(false);  // did not ask for patches
  Actions actions = hub.Receive(plain, Frame("room.join.intent", Intent("client-b", "Bob")), now);
  std::string bobId = SentTo(actions, plain)[0].payload["memberId"];
  auto leaderSaw = SentTo(actions, leaderConnection);
  ASSERT_EQ(leaderSaw.size(), 1u);
  EXPECT_EQ(leaderSaw[0].type, "room.state.patch");
  EXPECT_TRUE(leaderSaw[0].payload["changes"].contains("members"));

  EXPECT_TRUE(CurrentRoom().FindMember(leaderId)->isLeader);
  EXPECT_FALSE(CurrentRoom().FindMember(bobId)->isLeader);

  ASSERT_EQ(Op(leaderConnection, "room.pin.create", Pin("p1"), &actions), "");
  auto toSender = SentTo(actions, leaderConnection);
  ASSERT_EQ(toSender.size(), 1u);
  EXPECT_EQ(toSender[0].type, "room.state.patch");
  EXPECT_EQ(toSender[0].payload["changes"].size(), 1u);  // only the key that changed
  EXPECT_EQ(toSender[0].payload["changes"]["manualPins"][0]["pinId"], "p1");
  auto toPlain = SentTo(actions, plain);
  ASSERT_EQ(toPlain.size(), 1u);
  EXPECT_EQ(toPlain[0].type, "room.state");
  EXPECT_EQ(toPlain[0].payload["state"]["manualPins"].size(), 1u);
  EXPECT_EQ(toPlain[0].payload["state"].size(), 7u);
}

// Leader L, member A who owns pin pa and stroke sa, member B; L owns pl.
class PermissionTest : public HubTest {
 public:
  std::uint64_t connectionOf[3] = {};
  std::string memberIdOf[3];

  void Trio() {
    hub = Hub(testing::CountingRandom(), HubOptions{150'000, "test-key"});
    now.ms += 1'000'000;  // clear any cooldown
    MakeRoom();
    const char* names[] = {"Leader", "Alice", "Bobby"};
    for (int i = 0; i < 3; ++i) {
      auto [connection, memberId] = Join("client-" + std::to_string(i), names[i]);
      connectionOf[i] = connection;
      memberIdOf[i] = memberId;
    }
    ASSERT_EQ(Op(connectionOf[1], "room.pin.create", Pin("pa")), "");
    ASSERT_EQ(Op(connectionOf[1], "room.stroke.create", StrokeJson("sa")), "");
    ASSERT_EQ(Op(connectionOf[0], "room.pin.create", Pin("pl")), "");
  }
};

TEST_F(PermissionTest, RoleByMessageMatrix) {
  enum Role { kLeader = 0, kOwner = 1, kOther = 2 };
  struct Case {
    Role role;
    const char* type;
    std::function<Json(PermissionTest&)> payload;
    const char* code;
  };
  auto fixed = [](Json payload) { return [payload](PermissionTest&) { return payload; }; };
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
      {kLeader, "room.member.kick", [](PermissionTest& t) { return Json{{"memberId", t.memberIdOf[kOther]}}; }, ""},
      {kOwner, "room.member.kick", [](PermissionTest& t) { return Json{{"memberId", t.memberIdOf[kOther]}}; }, "NOT_LEADER"},
      {kLeader, "room.member.kick", [](PermissionTest& t) { return Json{{"memberId", t.memberIdOf[kLeader]}}; }, "INVALID_TARGET"},
      {kOther, "room.manual.undo", fixed(Json::object()), ""},
      {kOther, "room.member.update-self", fixed({{"displayName", "Bobster"}, {"color", "#00ff00"}}), ""},
      {kOther, "room.self-position.clear", fixed(Json::object()), ""},
      {kOther, "room.no.such", fixed(Json::object()), "UNKNOWN_MESSAGE"},
  };
  for (const Case& c : cases) {
    Trio();
    EXPECT_EQ(Op(connectionOf[c.role], c.type, c.payload(*this)), c.code) << c.type << " by role " << c.role;
  }
}

TEST_F(PermissionTest, UndoRemovesOnlyTheActorsLastObject) {
  Trio();
  ASSERT_EQ(Op(connectionOf[2], "room.manual.undo", Json::object()), "");
  EXPECT_EQ(CurrentRoom().manualPins.size(), 2u);
  ASSERT_EQ(Op(connectionOf[1], "room.manual.undo", Json::object()), "");
  ASSERT_EQ(CurrentRoom().strokes.size(), 0u);
  EXPECT_EQ(CurrentRoom().manualPins.size(), 2u);
  ASSERT_EQ(Op(connectionOf[1], "room.manual.undo", Json::object()), "");
  ASSERT_EQ(CurrentRoom().manualPins.size(), 1u);
  EXPECT_EQ(CurrentRoom().manualPins[0]["pinId"], "pl");
}

TEST_F(HubTest, ForgedIdentityFieldsAreIgnored) {
  MakeRoom();
  auto [leaderConnection, leaderId] = Join("client-l", "Leader");
  auto [connection, memberId] = Join("client-a", "Alice");
  Json pin = Pin("p1");
  pin["ownerMemberId"] = leaderId;
  pin["ownerDisplayName"] = "Leader";
  ASSERT_EQ(Op(connection, "room.pin.create", pin), "");
  EXPECT_EQ(CurrentRoom().manualPins[0]["ownerMemberId"], memberId);
  EXPECT_EQ(CurrentRoom().manualPins[0]["ownerDisplayName"], "Alice");

  ASSERT_EQ(Op(connection, "room.chat.send", Json{{"text", "hi"}, {"memberId", leaderId}, {"authorName", "Leader"}}), "");
  EXPECT_EQ(CurrentRoom().chat.back()["memberId"], memberId);
  EXPECT_EQ(CurrentRoom().chat.back()["authorName"], "Alice");

  Json position{{"memberId", leaderId}, {"mapId", "customs"}, {"coordinate", {{"x", 1}, {"y", 2}}},
                {"direction", {{"x", 0}, {"z", 1}, {"yawDegrees", 90}}}, {"updatedAt", "2026-01-01T00:00:00Z"}};
  ASSERT_EQ(Op(connection, "room.self-position.update", position), "");
  EXPECT_EQ(CurrentRoom().selfPositions[0]["memberId"], memberId);

  // A non-leader cannot reach leader rights by naming the leader.
  EXPECT_EQ(Op(connection, "room.manual.reset", Json{{"memberId", leaderId}}), "NOT_LEADER");
  EXPECT_EQ(Op(connection, "room.pin.delete", Json{{"objectId", "p1"}, {"ownerMemberId", "nobody"}}), "");
}

TEST_F(HubTest, PositionsAreEchoedVerbatim) {
  MakeRoom();
  auto [connection, memberId] = Join("client-a", "Alice");
  Json position = Json::parse(
      R"({"mapId":"customs","coordinate":{"x":12.345678901234,"y":99.5,"z":-3.25,"floorId":"basement"},)"
      R"("direction":{"x":0.7071067811865476,"z":-0.7071067811865476,"yawDegrees":-135.5},"updatedAt":"2026-01-01T10:00:00.123Z"})");
  Actions actions;
  ASSERT_EQ(Op(connection, "room.self-position.update", position, &actions), "");
  Json echoed = SentTo(actions, connection)[0].payload["changes"]["selfPositions"][0];
  Json expected = position;
  expected.erase("mapId");
  for (const char* key : {"mapId", "coordinate", "direction", "updatedAt"}) EXPECT_EQ(echoed[key], position[key]) << key;
  EXPECT_EQ(echoed["coordinate"].dump(), position["coordinate"].dump());
  EXPECT_EQ(echoed["memberId"], memberId);
  // The same position again changes nothing and sends nothing.
  ASSERT_EQ(Op(connection, "room.self-position.update", position, &actions), "");
  EXPECT_TRUE(SentTo(actions, connection).empty());
}

TEST_F(HubTest, DroppedMemberKeepsSeatThroughGraceEvenAfterInviteReissue) {
  MakeRoom();
  auto [leaderConnection, leaderId] = Join("client-l", "Leader");
  auto [connection, memberId] = Join("client-a", "Alice", "session-a");
  Actions actions = hub.Closed(connection, now);
  auto leaderSaw = SentTo(actions, leaderConnection);
  ASSERT_EQ(leaderSaw.size(), 1u);
  EXPECT_EQ(leaderSaw[0].payload["changes"]["members"][1]["isConnected"], false);

  std::string oldInvite = inviteCode;
  ASSERT_EQ(Op(leaderConnection, "room.invite.reissue", Json::object()), "");
  EXPECT_NE(CurrentRoom().metadata.inviteCode, oldInvite);

  now.ms += 140'000;  // inside the grace period
  hub.Tick(now);
  auto [back, sameId] = Join("client-a", "Alice", "session-a");  // still presents the old invite
  EXPECT_EQ(sameId, memberId);
  EXPECT_TRUE(CurrentRoom().FindMember(memberId)->isConnected);
  (void)back;

  // Another session of the same device is a new join and needs a valid invite.
  std::uint64_t other = Connect();
  auto refused = SentTo(hub.Receive(other, Frame("room.join.intent", Intent("client-a", "Alice", "session-b")), now), other);
  EXPECT_EQ(FirstCode(refused), "ACCESS_DENIED");
}

TEST_F(HubTest, GraceExpiryRemovesTheMemberAndHandsLeadershipOn) {
  MakeRoom();
  auto [leaderConnection, leaderId] = Join("client-l", "Leader");
  auto [connection, memberId] = Join("client-a", "Alice");
  hub.Closed(leaderConnection, now);
  now.ms += 149'999;
  hub.Tick(now);
  EXPECT_NE(CurrentRoom().FindMember(leaderId), nullptr);
  now.ms += 1;
  Actions actions = hub.Tick(now);
  EXPECT_EQ(CurrentRoom().FindMember(leaderId), nullptr);
  EXPECT_TRUE(CurrentRoom().FindMember(memberId)->isLeader);
  auto sent = SentTo(actions, connection);
  ASSERT_EQ(sent.size(), 1u);
  Json chat = sent[0].payload["changes"]["chat"];
  EXPECT_EQ(chat[chat.size() - 2]["systemEvent"], "member.left");
  EXPECT_EQ(chat.back()["systemEvent"], "leader.changed");
  EXPECT_EQ(chat.back()["systemParams"]["name"], "Alice");
  EXPECT_EQ(chat.back()["text"], "Alice is now the Room leader");
  EXPECT_EQ(chat.back()["memberId"], nullptr);
  EXPECT_EQ(chat.back()["kind"], "system");
  // Alice now holds leader rights.
  EXPECT_EQ(Op(connection, "room.manual.reset", Json::object()), "");
}

TEST_F(HubTest, LeaderLeavingHandsLeadershipToTheNextConnectedMember) {
  MakeRoom();
  auto [leaderConnection, leaderId] = Join("client-l", "Leader");
  auto [aliceConnection, aliceId] = Join("client-a", "Alice");
  auto [bobConnection, bobId] = Join("client-b", "Bobby");
  hub.Closed(aliceConnection, now);  // Alice is only in her grace period
  Actions actions;
  ASSERT_EQ(Op(leaderConnection, "room.leave", Json{{"reason", "leave"}}, &actions), "");
  ASSERT_NE(CloseOf(actions, leaderConnection), nullptr);
  EXPECT_EQ(CloseOf(actions, leaderConnection)->code, 1000);
  EXPECT_TRUE(CurrentRoom().FindMember(bobId)->isLeader);
  EXPECT_FALSE(CurrentRoom().FindMember(aliceId)->isLeader);
  EXPECT_EQ(Op(bobConnection, "room.invite.reissue", Json::object()), "");
}

TEST_F(HubTest, ReissueReplacesTheInviteAndHasACooldown) {
  MakeRoom();
  auto [leaderConnection, leaderId] = Join("client-l", "Leader");
  ASSERT_EQ(Op(leaderConnection, "room.invite.reissue", Json::object()), "");
  std::string fresh = CurrentRoom().metadata.inviteCode;
  now.ms += 59'000;
  Actions actions = hub.Receive(leaderConnection, Frame("room.invite.reissue", Json::object(), "invite-reissue-1"), now);
  auto sent = SentTo(actions, leaderConnection);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload["code"], "INVITE_REISSUE_COOLDOWN");
  EXPECT_EQ(sent[0].payload["retryAfterMs"], 1'000);
  EXPECT_EQ(sent[0].payload["clientOpId"], "invite-reissue-1");
  EXPECT_EQ(CurrentRoom().metadata.inviteCode, fresh);

  // The old code no longer admits anyone new; the new one does.
  std::uint64_t old = Connect();
  auto refused = SentTo(hub.Receive(old, Frame("room.join.intent", Intent("client-n", "Newbie")), now), old);
  EXPECT_EQ(FirstCode(refused), "ACCESS_DENIED");
  inviteCode = fresh;
  EXPECT_NE(Join("client-n", "Newbie").second, "");
}

TEST_F(HubTest, KickClosesWith4003BlocksRejoinUntilUnblocked) {
  MakeRoom();
  auto [leaderConnection, leaderId] = Join("client-l", "Leader");
  auto [connection, memberId] = Join("client-k", "Kicky");
  Actions actions;
  ASSERT_EQ(Op(leaderConnection, "room.member.kick", Json{{"memberId", memberId}}, &actions), "");
  const Action* close = CloseOf(actions, connection);
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->code, 4003);
  EXPECT_EQ(CurrentRoom().FindMember(memberId), nullptr);
  EXPECT_EQ(SentTo(actions, leaderConnection)[0].payload["changes"]["chat"].back()["systemEvent"], "member.kicked");
  EXPECT_TRUE(hub.Closed(connection, now).empty());  // the closing socket changes nothing more

  std::uint64_t retry = Connect();
  auto refused = SentTo(hub.Receive(retry, Frame("room.join.intent", Intent("client-k", "Kicky", "session-2")), now), retry);
  EXPECT_EQ(FirstCode(refused), "ROOM_KICKED");

  ASSERT_EQ(Op(leaderConnection, "room.blocklist.request", Json::object(), &actions), "");
  auto list = SentTo(actions, leaderConnection);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].type, "room.blocklist");
  ASSERT_EQ(list[0].payload["members"].size(), 1u);
  EXPECT_EQ(list[0].payload["members"][0]["displayName"], "Kicky");
  EXPECT_EQ(list[0].payload["members"][0].dump().find("client-k"), std::string::npos);
  std::string blockId = list[0].payload["members"][0]["blockId"];
  ASSERT_EQ(Op(leaderConnection, "room.blocklist.unblock", Json{{"blockId", blockId}}, &actions), "");
  EXPECT_EQ(SentTo(actions, leaderConnection)[0].payload["members"].size(), 0u);
  EXPECT_NE(Join("client-k", "Kicky", "session-3").second, "");
}

TEST_F(HubTest, KickWithoutBlockAllowsRejoin) {
  MakeRoom();
  auto [leaderConnection, leaderId] = Join("client-l", "Leader");
  auto [connection, memberId] = Join("client-k", "Kicky");
  ASSERT_EQ(Op(leaderConnection, "room.member.kick", Json{{"memberId", memberId}, {"blockRejoin", false}}), "");
  auto [again, newId] = Join("client-k", "Kicky", "session-2");
  EXPECT_NE(newId, "");
  EXPECT_NE(newId, memberId);
  (void)again;
  (void)connection;
}

TEST_F(HubTest, MapChangeClearsSharedObjectsAndPositions) {
  MakeRoom();
  auto [leaderConnection, leaderId] = Join("client-l", "Leader");
  ASSERT_EQ(Op(leaderConnection, "room.pin.create", Pin("p1")), "");
  ASSERT_EQ(Op(leaderConnection, "room.stroke.create", StrokeJson("s1")), "");
  Json position{{"mapId", "customs"}, {"coordinate", {{"x", 1}, {"y", 2}}},
                {"direction", {{"x", 0}, {"z", 1}, {"yawDegrees", 90}}}, {"updatedAt", "2026-01-01T00:00:00Z"}};
  ASSERT_EQ(Op(leaderConnection, "room.self-position.update", position), "");
  Actions actions;
  ASSERT_EQ(Op(leaderConnection, "room.update", Json{{"mapId", "woods"}}, &actions), "");
  Json changes = SentTo(actions, leaderConnection)[0].payload["changes"];
  EXPECT_EQ(changes["metadata"]["mapId"], "woods");
  EXPECT_EQ(changes["manualPins"], Json::array());
  EXPECT_EQ(changes["strokes"], Json::array());
  EXPECT_EQ(changes["selfPositions"], Json::array());
  // Objects for the old map are refused now.
  EXPECT_EQ(Op(leaderConnection, "room.pin.create", Pin("p2")), "MAP_MISMATCH");
  EXPECT_EQ(Op(leaderConnection, "room.pin.create", Pin("p2", "woods")), "");
  // A settings change that keeps the map keeps the objects.
  ASSERT_EQ(Op(leaderConnection, "room.update", Json{{"mapId", "woods"}, {"isPublic", true}}), "");
  EXPECT_EQ(CurrentRoom().manualPins.size(), 1u);
}

TEST_F(HubTest, CapsAreEnforcedWithClearCodes) {
  MakeRoom();
  auto [connection, memberId] = Join("client-l", "Leader");
  EXPECT_EQ(Op(connection, "room.chat.send", Json{{"text", std::string(200, 'x')}}), "");
  EXPECT_EQ(Op(connection, "room.chat.send", Json{{"text", std::string(201, 'x')}}), "TEXT_TOO_LONG");
  std::string emoji;
  for (int i = 0; i < 101; ++i) emoji += "🙂";  // 202 UTF-16 units
  EXPECT_EQ(Op(connection, "room.chat.send", Json{{"text", emoji}}), "TEXT_TOO_LONG");
  Json memo = Pin("long");
  memo["memo"] = std::string(101, 'm');
  EXPECT_EQ(Op(connection, "room.pin.create", memo), "TEXT_TOO_LONG");
  EXPECT_EQ(Op(connection, "room.stroke.create", StrokeJson("s-big", 1001)), "STROKE_TOO_LONG");
  EXPECT_EQ(Op(connection, "room.stroke.create", StrokeJson("s-one", 1)), "INVALID_PAYLOAD");
  EXPECT_EQ(Op(connection, "room.stroke.create", StrokeJson("s-max", 1000)), "");
  Json outside = Pin("outside");
  outside["coordinate"]["x"] = 100.5;
  EXPECT_EQ(Op(connection, "room.pin.create", outside), "INVALID_PAYLOAD");
  Json badType = Pin("bad-type");
  badType["type"] = "<script>";
  EXPECT_EQ(Op(connection, "room.pin.create", badType), "INVALID_PAYLOAD");
  EXPECT_EQ(Op(connection, "room.pin.create", Pin("s-max")), "DUPLICATE_OBJECT");
  EXPECT_EQ(Op(connection, "room.update", Json{{"maxParticipants", 21}}), "INVALID_PAYLOAD");
  EXPECT_EQ(Op(connection, "room.update", Json{{"name", "x"}}), "INVALID_PAYLOAD");
  EXPECT_EQ(Op(connection, "room.member.update-self", Json{{"displayName", "ok name"}, {"color", "blue"}}), "INVALID_PROFILE");

  // Too large to read, so there is no operation id to echo.
  std::string tooBig = Frame("room.chat.send", Json{{"text", std::string(70'000, 'x')}}, "chat-big");
  auto sent = SentTo(hub.Receive(connection, tooBig, now), connection);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].type, "protocol.error");
  EXPECT_EQ(sent[0].payload["code"], "MESSAGE_TOO_LARGE");
}

TEST_F(HubTest, ChatIsRateLimitedPerMember) {
  MakeRoom();
  auto [connection, memberId] = Join("client-l", "Leader");
  auto [other, otherId] = Join("client-o", "Other");
  for (int i = 0; i < 8; ++i) ASSERT_EQ(Op(connection, "room.chat.send", Json{{"text", "spam"}}), "") << i;
  now.ms += 4'000;
  Actions actions = hub.Receive(connection, Frame("room.chat.send", Json{{"text", "spam"}}, "chat-9"), now);
  auto sent = SentTo(actions, connection);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload["code"], "CHAT_RATE_LIMITED");
  EXPECT_EQ(sent[0].payload["retryAfterMs"], 6'000);
  EXPECT_EQ(Op(other, "room.chat.send", Json{{"text", "fine"}}), "");
  now.ms += 6'000;
  EXPECT_EQ(Op(connection, "room.chat.send", Json{{"text", "again"}}), "");
}

TEST_F(HubTest, StrokePointsPerRoomAndPositionSizeAreCapped) {
  MakeRoom();
  auto [connection, memberId] = Join("client-l", "Leader");
  for (int i = 0; i < 50; ++i) hub.Receive(connection, Frame("room.stroke.create", StrokeJson("s" + std::to_string(i), 1000)), now);
  ASSERT_EQ(CurrentRoom().strokes.size(), 50u);
  EXPECT_EQ(Op(connection, "room.stroke.create", StrokeJson("over", 2)), "OBJECT_LIMIT");
  EXPECT_EQ(Op(connection, "room.pin.create", Pin("pins-still-fit")), "");

  Json position{{"mapId", "customs"}, {"coordinate", {{"x", 1}, {"y", 2}, {"floorId", std::string(2000, 'f')}}},
                {"direction", {{"x", 0}, {"z", 1}, {"yawDegrees", 90}}}, {"updatedAt", "2026-01-01T00:00:00Z"}};
  EXPECT_EQ(Op(connection, "room.self-position.update", position), "INVALID_PAYLOAD");
}

TEST_F(HubTest, ObjectCountPerRoomIsCapped) {
  MakeRoom();
  auto [connection, memberId] = Join("client-l", "Leader");
  for (int i = 0; i < 500; ++i) hub.Receive(connection, Frame("room.pin.create", Pin("p" + std::to_string(i))), now);
  ASSERT_EQ(CurrentRoom().manualPins.size(), 500u);
  EXPECT_EQ(Op(connection, "room.stroke.create", StrokeJson("one-more")), "OBJECT_LIMIT");
}

TEST_F(HubTest, BadFramesAndUnjoinedSocketsGetProtocolErrors) {
  MakeRoom();
  std::uint64_t connection = Connect();
  auto codeOf = [&](const std::string& text) { return FirstCode(SentTo(hub.Receive(connection, text, now), connection)); };
  EXPECT_EQ(codeOf("not json"), "INVALID_MESSAGE");
  EXPECT_EQ(codeOf(R"({"protocolMajor":2,"protocolMinor":0,"message":{"type":"x"}})"), "UNSUPPORTED_PROTOCOL");
  EXPECT_EQ(codeOf(R"({"protocolMajor":3,"protocolMinor":1.5,"message":{"type":"x"}})"), "UNSUPPORTED_PROTOCOL");
  EXPECT_EQ(codeOf(Frame("room.chat.send", Json{{"text", "hi"}}, "chat-1")), "NOT_JOINED");
  auto pong = SentTo(hub.Receive(connection, Frame("protocol.ping", Json{{"sentAt", ""}}), now), connection);
  ASSERT_EQ(pong.size(), 1u);
  EXPECT_EQ(pong[0].type, "protocol.pong");
  EXPECT_EQ(pong[0].payload, (Json{{"sentAt", ""}}));
}

TEST_F(HubTest, RejoinFromANewSocketReplacesTheOldOne) {
  MakeRoom();
  auto [first, memberId] = Join("client-a", "Alice", "session-a");
  std::uint64_t second = Connect();
  Actions actions = hub.Receive(second, Frame("room.join.intent", Intent("client-a", "Alice", "session-a")), now);
  ASSERT_NE(CloseOf(actions, first), nullptr);
  EXPECT_EQ(SentTo(actions, second)[0].payload["memberId"], memberId);
  // The old socket's late close must not mark the member as gone.
  hub.Closed(first, now);
  EXPECT_TRUE(CurrentRoom().FindMember(memberId)->isConnected);
}

TEST_F(HubTest, SilenceControlSwallowsTrafficUntilItEnds) {
  MakeRoom();
  auto [connection, memberId] = Join("client-a", "Alice");
  ASSERT_TRUE(hub.SilenceRoom(roomId, now.ms + 5'000));
  EXPECT_TRUE(hub.Receive(connection, Frame("protocol.ping", Json::object()), now).empty());
  now.ms += 5'000;
  EXPECT_EQ(SentTo(hub.Receive(connection, Frame("protocol.ping", Json::object()), now), connection).size(), 1u);
  EXPECT_FALSE(hub.SilenceRoom("nosuch", 1));

  ASSERT_TRUE(hub.DelayRoom(roomId, 300));
  Actions delayed = hub.Receive(connection, Frame("protocol.ping", Json::object()), now);
  ASSERT_EQ(delayed.size(), 1u);
  EXPECT_EQ(delayed[0].delayMs, 300);
}

TEST_F(HubTest, EmptyRoomsExpire) {
  MakeRoom();
  now.ms += 10 * 60'000 - 1;
  hub.Tick(now);
  EXPECT_NE(hub.FindRoom(roomId), nullptr);
  now.ms += 1;
  hub.Tick(now);
  EXPECT_EQ(hub.FindRoom(roomId), nullptr);
}

}  // namespace
}  // namespace room

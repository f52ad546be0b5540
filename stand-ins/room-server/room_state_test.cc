#include "room_state.h"

#include <gtest/gtest.h>

namespace room {
namespace {

TEST(RoomState, StateKeysInProtocolOrder) {
  Room room;
  room.metadata.roomId = "R1";
  Json state = state_json(room);
  std::vector<std::string> keys;
  for (const auto& [key, value] : state.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"metadata", "members", "chat", "manualPins", "strokes", "sharedTasks",
                                            "selfPositions"}));
  std::vector<std::string> metadataKeys;
  for (const auto& [key, value] : state["metadata"].items()) metadataKeys.push_back(key);
  EXPECT_EQ(metadataKeys.front(), "roomId");
  EXPECT_EQ(metadataKeys.size(), 10u);
}

TEST(RoomState, SharedTasksAreLowerCasedMergedAndWithdrawn) {
  Room room;
  room.metadata.mapId = "customs";
  auto random = [](std::uint32_t) { return 0u; };
  KeySet changed;
  Member a;
  a.memberId = "a";
  a.displayName = "Ann";
  add_member(room, a, Now{0, "t"}, random, changed);
  Member b;
  b.memberId = "b";
  b.displayName = "Bob";
  add_member(room, b, Now{0, "t"}, random, changed);
  auto share = [&](const std::string& actor, Json tasks) {
    return apply_operation(room, actor, "room.tasks.share", Json{{"tasks", tasks}}, Now{0, "t"}, random);
  };
  EXPECT_TRUE(share("a", Json::array({{{"taskId", "T1"}}, {{"taskId", "t1"}}, {{"taskId", "t2"}}})).changed.count(StateKey::kSharedTasks));
  share("b", Json::array({{{"taskId", "t2"}}}));
  EXPECT_EQ(state_key_json(room, StateKey::kSharedTasks),
            Json::parse(R"([{"taskId":"t1","contributors":["a"]},{"taskId":"t2","contributors":["a","b"]}])"));
  EXPECT_TRUE(share("a", Json::array({{{"taskId", "t2"}}})).changed.count(StateKey::kSharedTasks));
  EXPECT_TRUE(share("a", Json::array({{{"taskId", "t2"}}})).changed.empty());
  remove_member(room, "b", "member.left", Now{0, "t"}, random, changed);
  EXPECT_EQ(state_key_json(room, StateKey::kSharedTasks), Json::parse(R"([{"taskId":"t2","contributors":["a"]}])"));
}

}  // namespace
}  // namespace room

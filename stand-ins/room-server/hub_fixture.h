// A Hub with predictable randomness and helpers that speak the wire protocol to it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "room_hub.h"

namespace room::testing {

// A fixed-seed linear congruential sequence: the same ids on every run.
inline RandomSource counting_random() {
  // Held by shared pointer so that copies of the returned function continue one sequence instead
  // of each starting again at 42.
  auto state = std::make_shared<std::uint64_t>(42);
  return [state](std::uint32_t bound) {
    *state = *state * 6364136223846793005ULL + 1442695040888963407ULL;
    // Uses the top 31 bits, since the low bits of such a sequence repeat after short periods. A
    // bound of 0 would divide by zero.
    return static_cast<std::uint32_t>((*state >> 33) % bound);
  };
}

// One decoded message. payload repeats a part of message, which also holds clientOpId when the
// server sent one.
struct Sent {
  std::string type;
  Json payload;
  Json message;
};

// GoogleTest builds a new fixture for each test, so Rooms, connection ids and the random sequence
// start afresh. Call make_room, or set room_id_ and invite_code_, before connect or join.
class HubTest : public ::testing::Test {
 protected:
  Hub hub_{counting_random(), HubOptions{150'000, "test-key"}};
  // Time stands still until a test changes now_. The millisecond count and the text are
  // independent values, so moving one does not move the other.
  Now now_{1'000'000, "2026-01-01T00:00:00.000Z"};
  std::uint64_t next_connection_ = 1;
  std::string room_id_;
  std::string invite_code_;

  Json create_body(int max_participants = 5, bool is_public = false) {
    return Json{{"name", "Night raid"},
                {"mapId", "customs"},
                {"mode", "pve"},
                {"language", "en"},
                {"maxParticipants", max_participants},
                {"isPublic", is_public},
                {"mapDataRevision", "m1"},
                {"taskDataRevision", "t1"}};
  }

  // A failed ASSERT leaves just this helper. The test goes on, with room_id_ still empty.
  void make_room(int max_participants = 5, bool is_public = false) {
    auto created = hub_.create_room(create_body(max_participants, is_public), now_);
    ASSERT_TRUE(std::holds_alternative<const Room*>(created));
    room_id_ = std::get<const Room*>(created)->metadata.room_id;
    invite_code_ = std::get<const Room*>(created)->metadata.invite_code;
  }

  // The Room must exist, because the result of find_room is dereferenced unchecked.
  const Room& current_room() { return *hub_.find_room(room_id_); }

  // An empty op_id leaves clientOpId out of the message instead of sending an empty text.
  static std::string frame(const std::string& type, const Json& payload, const std::string& op_id = "") {
    Json message{{"type", type}, {"payload", payload}};
    if (!op_id.empty()) message["clientOpId"] = op_id;
    return Json{{"protocolMajor", 3}, {"protocolMinor", 2}, {"message", message}}.dump();
  }

  Json intent_json(const std::string& client_id, const std::string& name, const std::string& session_id = "session-1") {
    return Json{{"roomId", room_id_},    {"access", {{"kind", "invite"}, {"inviteCode", invite_code_}}},
                {"clientId", client_id}, {"sessionId", session_id},
                {"displayName", name},   {"color", "#112233"},
                {"language", "en"},      {"mode", "pve"},
                {"platform", "browser"}};
  }

  // Opens a socket without joining. With patches false no hello is sent, which stands for a client
  // that did not ask for state patches.
  std::uint64_t connect(bool patches = true) {
    std::uint64_t id = next_connection_++;
    hub_.open(id, room_id_);
    if (patches) {
      hub_.receive(id, frame("client.hello", Json{{"features", {"state-patches"}}}), now_);
    }
    return id;
  }

  // Joins and returns {connection, member_id}.
  std::pair<std::uint64_t, std::string> join(const std::string& client_id, const std::string& name,
                                             const std::string& session_id = "session-1") {
    std::uint64_t id = connect();
    Actions actions =
        hub_.receive(id, frame("room.join.intent", intent_json(client_id, name, session_id), "join-1"), now_);
    // The acceptance has to be the first message to this connection. On failure the test is marked
    // failed and the member id comes back empty.
    auto accepted = sent_to(actions, id);
    EXPECT_FALSE(accepted.empty());
    if (accepted.empty() || accepted[0].type != "room.join.accepted") {
      ADD_FAILURE() << "join of " << name << " failed: " << (accepted.empty() ? "" : accepted[0].payload.dump());
      return {id, ""};
    }
    return {id, accepted[0].payload["memberId"].get<std::string>()};
  }

  // Keeps the order of sending and skips other connections. text is read after the kind check, as
  // other kinds need not carry one.
  static std::vector<Sent> sent_to(const Actions& actions, std::uint64_t connection) {
    std::vector<Sent> sent;
    for (const Action& action : actions) {
      if (action.kind != Action::Kind::kSend || action.connection != connection) continue;
      Json frame = Json::parse(*action.text);
      sent.push_back(Sent{frame["message"]["type"], frame["message"]["payload"], frame["message"]});
    }
    return sent;
  }

  // The result points into actions, so the caller must keep that list alive while using it.
  static const Action* close_of(const Actions& actions, std::uint64_t connection) {
    for (const Action& action : actions) {
      if (action.kind == Action::Kind::kClose && action.connection == connection) return &action;
    }
    return nullptr;
  }

  // Sends one operation; returns the error code, or "" when accepted.
  std::string op(std::uint64_t connection, const std::string& type, const Json& payload, Actions* out = nullptr) {
    // The fixed id "op-1" lets the check below prove that an error names the operation it refuses.
    Actions actions = hub_.receive(connection, frame(type, payload, "op-1"), now_);
    // Hands over the full list, including what other connections were sent.
    if (out != nullptr) *out = actions;
    for (const Sent& sent : sent_to(actions, connection)) {
      if (sent.type == "room.error" || sent.type == "protocol.error") {
        EXPECT_EQ(sent.payload.value("clientOpId", ""), "op-1");
        return sent.payload["code"].get<std::string>();
      }
    }
    return "";
  }

  static Json pin_json(const std::string& id, const std::string& map_id = "customs") {
    return Json{{"pinId", id},   {"mapId", map_id},
                {"type", "pin"}, {"coordinate", {{"x", 10}, {"y", 20}, {"z", 0}}},
                {"memo", ""},    {"createdAt", "2026-01-01T00:00:00.000Z"}};
  }

  // Two points is the fewest the server accepts. Pass 1 or 1001 to land just outside the limits.
  static Json stroke_json(const std::string& id, std::size_t points = 2) {
    Json list = Json::array();
    for (std::size_t i = 0; i < points; ++i) list.push_back(Json{{"x", 1}, {"y", 2}, {"z", 0}});
    return Json{{"strokeId", id}, {"mapId", "customs"}, {"points", list}, {"createdAt", "2026-01-01T00:00:00.000Z"}};
  }
};

}  // namespace room::testing

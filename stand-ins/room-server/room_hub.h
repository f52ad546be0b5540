// All Rooms and the sockets joined to them. Pure: the network layer feeds in frames, closes and
// clock ticks, and carries out the returned actions (send a text, close, drop).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "room_limits.h"
#include "room_state.h"

namespace room {

struct Action {
  enum class Kind { kSend, kClose, kDrop };
  Kind kind = Kind::kSend;
  std::uint64_t connection = 0;
  std::shared_ptr<const std::string> text;  // shared by every socket a broadcast reaches
  std::uint16_t code = 1000;
  std::string reason;
  std::int64_t delay_ms = 0;
  // The state keys a "room.state" or "room.state.patch" text holds whole (bit 1 << StateKey);
  // 0 for every other text. A newer one holding all of an unsent one's keys replaces it.
  std::uint8_t state_keys = 0;
};

std::uint8_t state_key_bits(const KeySet& keys);
using Actions = std::vector<Action>;

struct HttpError {
  int status = 400;
  std::string code;
  std::string message;
};

std::string normalize_room_code(std::string_view code);

struct Frame;
struct JoinIntent;
struct JoinProfile;

struct HubOptions {
  std::int64_t grace_ms = 150'000;
  std::string identity_key;  // secret for the digests of client and session ids
  std::size_t max_rooms = kMaxRooms;
  // A server with several hubs gives each the Room ids that hash to it (see shard_of).
  std::size_t shard = 0;
  std::size_t shards = 1;
};

// The hub that owns a Room id: every socket and request for that Room goes to this one.
std::size_t shard_of(std::string_view normalized_room_id, std::size_t shards);

class Hub {
 public:
  Hub(RandomSource random, HubOptions options);

  std::variant<const Room*, HttpError> create_room(const Json& body, const Now& now);
  const Room* find_room(std::string_view room_id) const;
  const Room* find_room_by_invite(std::string_view invite_code) const;
  const std::map<std::string, Room>& rooms() const { return rooms_; }

  void open(std::uint64_t connection, std::string_view path_room_id);
  Actions receive(std::uint64_t connection, std::string_view text, const Now& now);
  Actions closed(std::uint64_t connection, const Now& now);
  Actions tick(const Now& now);

  // Test-only controls.
  Actions drop_room_sockets(std::string_view room_id);
  bool silence_room(std::string_view room_id, std::int64_t until_ms);
  bool delay_room(std::string_view room_id, std::int64_t delay_ms);

  std::size_t connection_count() const { return connections_.size(); }
  // True once the socket holds a seat in its Room.
  bool joined(std::uint64_t connection) const;

 private:
  struct Connection {
    std::string room_id;
    bool patches = false;
    std::string member_id;  // empty until joined
  };

  // A member's socket takes a seat: a new one, or the one its device and session held.
  struct Seat {
    Member* returning = nullptr;
    std::string client_key;
    std::string identity_key;
  };

  Room* room_of(const Connection& state);
  void apply(std::uint64_t connection, Connection& state, Room& room, const Frame& frame,
             const std::string* client_op_id, const Now& now, Actions& out);
  Actions join(std::uint64_t connection, Connection& state, const Json& payload, const std::string* client_op_id,
               const Now& now);
  std::variant<Seat, RoomError> admit(const Connection& state, Room* room, const JoinIntent& intent) const;
  void take_seat(std::uint64_t connection, Connection& state, Room& room, const JoinProfile& profile, const Seat& seat,
                 const Now& now, Actions& out);
  void broadcast(const Room& room, const KeySet& changed, std::uint64_t except, Actions& out) const;
  void send_to(const Room* room, std::uint64_t connection, std::string text, Actions& out) const;
  void send_to(const Room* room, std::uint64_t connection, std::shared_ptr<const std::string> text, Actions& out,
               std::uint8_t state_keys = 0) const;
  std::string digest(std::string_view text) const;
  bool silent(const Room* room, std::int64_t now_ms) const;

  RandomSource random_;
  std::int64_t now_ms_ = 0;  // time of the event being handled, for the test controls
  HubOptions options_;
  std::map<std::string, Room> rooms_;
  std::unordered_map<std::uint64_t, Connection> connections_;
  struct Control {
    std::int64_t silent_until_ms = 0;
    std::int64_t delay_ms = 0;
  };
  std::map<std::string, Control> controls_;
};

}  // namespace room

// Remote Room members for the footprint benchmark: each joins the window's
// Room over the Room protocol, as the web client does, and sends its
// position at a fixed rate until stopped.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace halvane::footprint {

struct RoomTarget {
  std::uint16_t port = 0;
  std::string room_id;
  std::string invite_code;
  std::string map_id;
  std::string mode;
};

class RoomMembers {
 public:
  RoomMembers(const RoomTarget& target, int members, int position_ms);
  ~RoomMembers();
  RoomMembers(const RoomMembers&) = delete;
  RoomMembers& operator=(const RoomMembers&) = delete;
  long joined() const { return joined_; }
  long positions_sent() const { return sent_; }
  long frames_received() const { return received_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::thread thread_;
  std::atomic<long> joined_{0}, sent_{0}, received_{0};
};

}  // namespace halvane::footprint

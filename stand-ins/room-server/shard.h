// A share of the server's Rooms: the hub of the Rooms whose ids hash to it and the sockets joined
// to them, all run on the one thread whose loop the shard belongs to, so the fan-out from an
// update to its Room's sockets takes no lock and never crosses threads.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include "admission.h"
#include "room_hub.h"

namespace room {

class SocketSession;

// What each socket may cost and do; the server's flags set these.
struct SocketLimits {
  std::int64_t join_timeout_ms = 0;
  std::size_t send_queue_bytes = 0;
  double frames_per_second = 0;
  double frame_burst = 0;
  std::int64_t close_grace_ms = 0;
  // A socket whose unsent bytes stay over `send_queue_bytes` while its peer takes none for this
  // long has stopped reading.
  std::int64_t slow_reader_ms = 0;
};

// Admission is shared by every shard; it is touched once per socket open, join and close.
class SharedAdmission {
 public:
  explicit SharedAdmission(AdmissionLimits limits) : admission_(limits) {}
  Admitted admit(AdmissionTicket ticket, const std::string& address) {
    std::lock_guard lock(mutex_);
    return admission_.admit(ticket, address);
  }
  bool joined(std::uint64_t connection) {
    std::lock_guard lock(mutex_);
    return admission_.joined(connection);
  }
  void released(std::uint64_t connection) {
    std::lock_guard lock(mutex_);
    admission_.released(connection);
  }

 private:
  std::mutex mutex_;
  Admission admission_;
};

// One socket's place in the admission count, taken before its upgrade is answered and given back
// when the socket ends, whichever way that happens (a handler dropped at shutdown included).
class AdmissionSlot {
 public:
  AdmissionSlot() = default;
  AdmissionSlot(SharedAdmission& admission, std::uint64_t connection)
      : admission_(&admission), connection_(connection) {}
  AdmissionSlot(AdmissionSlot&& other) noexcept
      : admission_(std::exchange(other.admission_, nullptr)), connection_(other.connection_) {}
  AdmissionSlot& operator=(AdmissionSlot&& other) noexcept {
    if (this != &other) {
      release();
      admission_ = std::exchange(other.admission_, nullptr);
      connection_ = other.connection_;
    }
    return *this;
  }
  AdmissionSlot(const AdmissionSlot&) = delete;
  AdmissionSlot& operator=(const AdmissionSlot&) = delete;
  ~AdmissionSlot() { release(); }

  // False when the slot went to a newer socket meanwhile.
  bool joined() { return admission_ != nullptr && admission_->joined(connection_); }
  void release() {
    if (admission_ != nullptr) std::exchange(admission_, nullptr)->released(connection_);
  }

 private:
  SharedAdmission* admission_ = nullptr;
  std::uint64_t connection_ = 0;
};

struct Shard {
  Shard(boost::asio::io_context& context, std::size_t shard_index, RandomSource random, HubOptions hub_options,
        SocketLimits socket_limits, SharedAdmission& shared_admission)
      : index(shard_index), executor(context.get_executor()), hub(std::move(random), std::move(hub_options)),
        ticker(executor), limits(socket_limits), admission(shared_admission) {}

  void execute(const Actions& actions);
  void start_ticking();
  // Closes a socket of this shard from any thread (an eviction).
  void close_socket(std::uint64_t connection, std::uint16_t code, std::string reason);
  // Writes the socket's queue once the work already waiting on this thread is done, so under a
  // backlog the frames that meanwhile pile up for one member leave in one system call.
  void write_soon(std::shared_ptr<SocketSession> session);

  std::size_t index;
  boost::asio::io_context::executor_type executor;  // of the shard's own thread
  Hub hub;
  boost::asio::steady_timer ticker;
  SocketLimits limits;
  SharedAdmission& admission;
  std::unordered_map<std::uint64_t, std::weak_ptr<SocketSession>> sockets;
  std::vector<std::shared_ptr<SocketSession>> to_write;
  bool write_posted = false;
  std::uint64_t ticks = 0;
};

}  // namespace room

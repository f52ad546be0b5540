// Network edge of the Room server: Boost.Beast HTTP and WebSockets on one thread per core.
// Rooms are spread by id over shards, one per thread (see Shard); all Room logic lives in the hubs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "http_api.h"
#include "room_hub.h"
#include "room_limits.h"

namespace room {

struct ServerOptions {
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;
  std::size_t threads = 0;  // 0: one per core this process may run on
  std::size_t max_connections = kMaxConnections;
  std::size_t max_per_address = kMaxConnectionsPerAddress;  // 0: no per-address cap
  std::size_t max_rooms = kMaxRooms;
  std::int64_t join_timeout_ms = kJoinTimeoutMs;
  std::size_t send_queue_bytes = kSendQueueBytes;
  std::int64_t slow_reader_ms = kSlowReaderMs;
  double frames_per_second = kFramesPerSecond;
  double frame_burst = kFrameBurst;
  std::int64_t close_grace_ms = kCloseGraceMs;
  HttpOptions http;
  HubOptions hub;
};

class Server {
 public:
  explicit Server(ServerOptions options);
  ~Server();  // stops and joins the threads
  // Binds and starts the threads; returns an error text, or empty on success.
  std::string start();
  void stop();
  std::uint16_t port() const;
  std::size_t threads() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Cores the scheduler lets this process use (what taskset or a container grants).
std::size_t usable_cores();
Now current_time();

}  // namespace room

// One Room WebSocket on its shard's thread: reads frames into the hub, writes what the hub sends
// through a queue bounded in bytes, and ends every socket it gives up on with a close frame.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "serial_socket.h"
#include "shard.h"

namespace room {

class SocketSession : public std::enable_shared_from_this<SocketSession> {
 public:
  SocketSession(Shard& shard, boost::asio::ip::tcp::socket socket, std::uint64_t id, AdmissionSlot slot);

  // Registers with the shard's hub and answers the upgrade.
  void run(const boost::beast::http::request<boost::beast::http::string_body>& request, const std::string& room_id);
  // `state_keys` as in Action: a newer state text holding every key of an unsent one replaces it.
  void send(std::shared_ptr<const std::string> text, std::int64_t delay_ms, std::uint8_t state_keys = 0);
  // After what is already queued, as the hub's closes (kick, leave, replaced) expect.
  void close(std::uint16_t code, const std::string& reason);
  // At once: what is queued is dropped, the close frame goes next.
  void close_now(std::uint16_t code, const std::string& reason);
  void drop();
  // After the loops have stopped: lets go of the queued writes, which hold this session.
  void abandon_writes();
  // What the shard calls after write_soon.
  void write_queued();
  // Pings a peer that has been quiet for a while and drops one quiet for too long; the shard
  // calls it now and then, which costs far less than a timer re-armed on every read.
  void check_alive(std::int64_t now_ms);
  // Closes the socket with 4008 once its peer has stopped reading; the shard calls it each second.
  void check_reading();

 private:
  void on_accept(boost::beast::error_code error);
  void read();
  void on_read(boost::beast::error_code error);
  bool take_frame_token();
  struct Queued {
    std::shared_ptr<const std::string> text;
    std::uint8_t state_keys = 0;
  };
  void enqueue(std::shared_ptr<const std::string> text, std::uint8_t state_keys);
  void drop_superseded(std::uint8_t state_keys);
  std::size_t backlog() const { return queued_bytes_ + in_flight_bytes_; }
  bool stopped_reading(std::int64_t now_ms) const;
  void write_next();
  void begin_close(std::uint16_t code, const std::string& reason);
  void finish();
  void end_socket();

  Shard& shard_;
  // A plain socket below, its writes in one queue: the WebSocket layer keeps its own timers, and
  // the session writes its messages as ready-made frames, several in one call.
  boost::beast::websocket::stream<SerialSocket> ws_;
  std::uint64_t id_;
  AdmissionSlot slot_;
  boost::beast::flat_buffer buffer_;
  boost::asio::steady_timer join_timer_;
  boost::asio::steady_timer close_timer_;
  std::deque<Queued> queue_;
  std::vector<std::shared_ptr<const std::string>> in_flight_;
  std::vector<std::array<unsigned char, 10>> headers_;  // of the frames in flight
  std::size_t queued_bytes_ = 0;                        // queued, not counting the frames in flight
  std::size_t in_flight_bytes_ = 0;                     // of the frames in flight, what the socket has not taken yet
  // When the peer last took bytes, or when bytes began to wait for it after none did.
  std::int64_t progress_ms_ = 0;
  std::optional<boost::beast::websocket::close_reason> close_reason_;
  std::int64_t last_heard_ms_ = 0;
  bool pinging_ = false;
  double tokens_ = 0;
  std::int64_t tokens_at_ms_ = 0;
  bool accepted_ = false;
  bool joined_ = false;
  bool writing_ = false;
  bool write_due_ = false;  // waiting in the shard's list
  bool closing_ = false;
  bool finished_ = false;
};

}  // namespace room

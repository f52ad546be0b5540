/*
 * Simulates Room participants on one background thread that runs an asio event loop. Each
 * participant connects to the local server, upgrades to a WebSocket, sends a greeting and a join
 * request, and then keeps one read pending. The accepted join starts a timer chain that sends
 * positions, while outgoing messages pass through a queue so that writes never overlap. Connection
 * state is touched only on the loop's thread once it runs; the counters are atomic because the
 * owner reads them from another thread. Destruction posts the shutdown onto the loop and then
 * waits for it to run dry.
 */
#include "benchmarks/footprint/room_members.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cmath>
#include <ctime>
#include <deque>
#include <nlohmann/json.hpp>
#include <vector>

namespace halvane::footprint {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using nlohmann::json;

namespace {

// Wraps a payload in the versioned frame used for outgoing messages. An empty `op` leaves out
// "clientOpId" altogether, as the greeting does.
std::string envelope(const std::string& type, json payload, const std::string& op = "") {
  json message{{"type", type}, {"payload", std::move(payload)}};
  if (!op.empty()) message["clientOpId"] = op;
  return json{{"protocolMajor", 3}, {"protocolMinor", 2}, {"message", std::move(message)}}.dump();
}

// Has whole-second resolution: the ".000" is fixed text, so positions sent within the same second
// carry equal times.
std::string utc_now() {
  std::time_t t = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S.000Z", &utc);
  return buf;
}

// One simulated participant. Each pending handler holds a shared_ptr to it, so it cannot be
// destroyed while an operation is outstanding. It must therefore be created through make_shared.
class Member : public std::enable_shared_from_this<Member> {
 public:
  Member(asio::io_context& io, const RoomTarget& target, int index, int position_ms, std::atomic<long>& joined,
         std::atomic<long>& sent, std::atomic<long>& received)
      : ws_(io), timer_(io), target_(target), index_(index), position_ms_(position_ms), joined_(joined), sent_(sent),
        received_(received) {}

  // Connects, then upgrades. A failure at either step ends this participant without a retry, and
  // shows up only as a lower joined() count.
  void start() {
    auto self = shared_from_this();
    beast::get_lowest_layer(ws_).async_connect(
        tcp::endpoint(asio::ip::make_address("127.0.0.1"), target_.port), [self](beast::error_code e) {
          if (e) return;
          self->ws_.async_handshake("127.0.0.1", "/rooms/" + self->target_.room_id + "/ws",
                                    [self](beast::error_code h) { self->on_open(h); });
        });
  }

  // Must run on the loop's thread, since the socket and timer are not safe to use from two
  // threads. Closing the socket fails the pending read or write, and `stopped_` catches handlers
  // that were already queued with success.
  void stop() {
    stopped_ = true;
    timer_.cancel();
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

 private:
  void on_open(beast::error_code e) {
    if (e) return;
    // Both messages go through the queue, so the greeting reaches the server before the join
    // request.
    write(envelope("client.hello", {{"platform", "browser"},
                                    {"language", "en"},
                                    {"clientVersion", "footprint"},
                                    {"features", {"state-patches"}}}));
    const std::string n = std::to_string(index_);
    write(envelope("room.join.intent",
                   {{"roomId", target_.room_id},
                    {"access", {{"kind", "invite"}, {"inviteCode", target_.invite_code}}},
                    {"clientId", "footprint-client-" + n},
                    {"sessionId", "session-footprint-" + n},
                    {"displayName", "Member " + n},
                    {"color", index_ % 2 ? "#33aa66" : "#aa3366"},
                    {"language", "en"},
                    {"mode", target_.mode},
                    {"platform", "browser"}},
                   "join-footprint-" + n));
    read();
  }

  void read() {
    auto self = shared_from_this();
    ws_.async_read(buffer_, [self](beast::error_code e, std::size_t) {
      if (e || self->stopped_) return;
      ++self->received_;
      json frame = json::parse(beast::buffers_to_string(self->buffer_.data()), nullptr, false);
      // async_read appends to the buffer, so the finished frame has to be removed before the next
      // read or the two would be parsed as one text.
      self->buffer_.consume(self->buffer_.size());
      const std::string type = frame.is_object() ? frame["message"].value("type", "") : "";
      // The flag keeps a repeated acceptance from being counted twice and from starting a second
      // timer chain, which would double the sending rate.
      if (type == "room.join.accepted" && !self->joined_once_) {
        self->joined_once_ = true;
        ++self->joined_;
        self->send_position();
      } else if (type == "protocol.ping") {
        self->write(json{{"protocolMajor", 3},
                         {"protocolMinor", 2},
                         {"message", {{"type", "protocol.pong"}, {"payload", frame["message"]["payload"]}}}}
                        .dump());
      }
      self->read();
    });
  }

  // A member walking a slow circle on the Room's map.
  void send_position() {
    if (stopped_) return;
    // The angle grows by 0.05 per step, so a circle takes about 126 steps, or two minutes at 1000
    // ms. Adding the index spreads the members out by a radian each. Member 1 starts at angle 1: x
    // is about 54, z about 84, yaw 57.3 degrees. The direction is the circle's tangent.
    const double a = static_cast<double>(step_++) * 0.05 + index_;
    write(
        envelope("room.self-position.update",
                 {{"mapId", target_.map_id},
                  {"coordinate", {{"x", 100 * std::cos(a)}, {"y", 1.5}, {"z", 100 * std::sin(a)}}},
                  {"direction", {{"x", -std::sin(a)}, {"z", std::cos(a)}, {"yawDegrees", std::fmod(a * 57.3, 360.0)}}},
                  {"updatedAt", utc_now()}},
                 "self-position-" + std::to_string(index_) + "-" + std::to_string(step_)));
    // Counts positions handed to the queue, not ones the server has confirmed.
    ++sent_;
    timer_.expires_after(std::chrono::milliseconds(position_ms_));
    // Cancelling the timer delivers an error here, which ends the chain.
    timer_.async_wait([self = shared_from_this()](beast::error_code e) {
      if (!e) self->send_position();
    });
  }

  void write(std::string text) {
    // A size of 1 means nothing was being written, so sending starts now. Otherwise the write in
    // progress picks this text up when it completes.
    queue_.push_back(std::move(text));
    if (queue_.size() == 1) flush();
  }
  void flush() {
    auto self = shared_from_this();
    ws_.text(true);
    // The buffer only refers to the front string, so that string is popped after completion and
    // not before. Appending to a deque leaves references to its elements valid meanwhile.
    ws_.async_write(asio::buffer(queue_.front()), [self](beast::error_code e, std::size_t) {
      if (e) return;
      self->queue_.pop_front();
      if (!self->queue_.empty()) self->flush();
    });
  }

  websocket::stream<beast::tcp_stream> ws_;
  asio::steady_timer timer_;
  RoomTarget target_;
  int index_;
  int position_ms_;
  // These refer to counters owned by RoomMembers, which joins the loop's thread before they go
  // away.
  std::atomic<long>& joined_;
  std::atomic<long>& sent_;
  std::atomic<long>& received_;
  beast::flat_buffer buffer_;
  std::deque<std::string> queue_;
  bool joined_once_ = false;
  bool stopped_ = false;
  long step_ = 0;
};

}  // namespace

// `io` is declared first so that it is destroyed last; the sockets and timers of the members
// depend on it.
struct RoomMembers::Impl {
  asio::io_context io;
  std::vector<std::shared_ptr<Member>> members;
};

// The connects are started before the thread, so run() finds work and does not return at once.
// With no members it does return immediately, and the destructor still joins normally.
RoomMembers::RoomMembers(const RoomTarget& target, int members, int position_ms) : impl_(std::make_unique<Impl>()) {
  for (int i = 0; i < members; ++i) {
    impl_->members.push_back(
        std::make_shared<Member>(impl_->io, target, i + 1, position_ms, joined_, sent_, received_));
    impl_->members.back()->start();
  }
  thread_ = std::thread([this] { impl_->io.run(); });
}

// Once the members are stopped, their pending handlers fail, no new work is started, and run()
// returns. If it had already returned because every connection failed, the posted handler is never
// executed and the join completes at once.
RoomMembers::~RoomMembers() {
  try {
    asio::post(impl_->io, [this] {
      for (auto& m : impl_->members) m->stop();
    });
  } catch (...) {
    impl_->io.stop();  // the members are left open, but the loop still ends and can be joined
  }
  thread_.join();
}

}  // namespace halvane::footprint

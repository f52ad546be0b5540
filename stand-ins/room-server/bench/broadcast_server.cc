// The yardstick for the Room server's load benchmark: the least a Room relay can do. Every frame
// a socket sends goes unchanged to every socket of the same "/rooms/{id}/ws" path, itself
// included; a join intent is answered with an empty acceptance. No state, no checks, no limits.
//   room_broadcast_server [--port N] [--threads N]   (prints the bound port on stdout)
#include <sched.h>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <deque>
#include <exception>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

class Session;

// The mutex guards the map and the sets in it, because sessions running on different threads join,
// leave and read them.
struct Rooms {
  std::mutex mutex;
  std::map<std::string, std::set<std::shared_ptr<Session>>> members;
};

// One socket of a room. Pending handlers hold a shared_ptr to the session, and so does its set in
// Rooms until leave() erases it. The socket comes from accept() with its own strand, so its
// handlers run one at a time and buffer_ and queue_ need no lock.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, Rooms& rooms, std::uint64_t id) : ws_(std::move(socket)), rooms_(rooms), id_(id) {}

  void run() {
    // The upgrade request is read here rather than inside the WebSocket accept, because its target
    // is kept as the key into Rooms.
    http::async_read(ws_.next_layer(), buffer_, request_,
                     [self = shared_from_this()](beast::error_code error, std::size_t) {
                       if (error) return;
                       self->path_ = std::string(self->request_.target());
                       self->ws_.async_accept(self->request_, [self](beast::error_code e) {
                         if (e) return;
                         std::lock_guard lock(self->rooms_.mutex);
                         self->rooms_.members[self->path_].insert(self);
                         self->read();
                       });
                     });
  }

  void send(std::shared_ptr<const std::string> text) {
    // Other sessions call send from their own strands, so the queue is touched only after a hop to
    // this one. A write starts only if the queue was empty: Beast allows one outstanding write per
    // stream, and a longer queue means one is running whose handler will go on to this text.
    asio::post(ws_.get_executor(), [self = shared_from_this(), text = std::move(text)]() mutable {
      self->queue_.push_back(std::move(text));
      if (self->queue_.size() == 1) self->write_next();
    });
  }

 private:
  void read() {
    ws_.async_read(buffer_,
                   [self = shared_from_this()](beast::error_code error, std::size_t) { self->on_read(error); });
  }

  void on_read(beast::error_code error) {
    if (error) return leave();
    // The text is copied once and shared by every target's queue; the buffer can then be emptied,
    // without which the next read would append to this frame.
    auto text = std::make_shared<const std::string>(beast::buffers_to_string(buffer_.data()));
    buffer_.consume(buffer_.size());
    if (text->find("\"room.join.intent\"") != std::string::npos) {
      // The member id is the session's number behind an "m": session 7 is told "m7".
      send(std::make_shared<const std::string>(
          R"({"protocolMajor":3,"protocolMinor":2,"message":{"type":"room.join.accepted","payload":{"state":{},"memberId":"m)" +
          std::to_string(id_) + "\"}}}"));
    } else if (text->find("\"client.hello\"") == std::string::npos) {
      std::vector<std::shared_ptr<Session>> targets;
      {
        // Only the copying happens under the lock. The copied pointers keep a target alive even if
        // it leaves before its send runs.
        std::lock_guard lock(rooms_.mutex);
        auto& set = rooms_.members[path_];
        targets.assign(set.begin(), set.end());
      }
      for (auto& target : targets) target->send(text);
    }
    read();
  }

  void write_next() {
    ws_.text(true);
    // The text stays at the front until the write is done, because the buffer only points into it
    // and because a non-empty queue tells send that a write is running.
    ws_.async_write(asio::buffer(*queue_.front()), [self = shared_from_this()](beast::error_code error, std::size_t) {
      if (error) return self->leave();
      self->queue_.pop_front();
      if (!self->queue_.empty()) self->write_next();
    });
  }

  void leave() {
    // A failed read and a failed write can both end up here; the second erase finds nothing and
    // changes nothing.
    std::lock_guard lock(rooms_.mutex);
    auto it = rooms_.members.find(path_);
    if (it != rooms_.members.end()) it->second.erase(shared_from_this());
  }

  websocket::stream<beast::tcp_stream> ws_;
  Rooms& rooms_;
  std::uint64_t id_;
  beast::flat_buffer buffer_;
  http::request<http::string_body> request_;
  std::string path_;
  std::deque<std::shared_ptr<const std::string>> queue_;
};

void accept(asio::io_context& io, tcp::acceptor& acceptor, Rooms& rooms, std::uint64_t& next) {
  // Each socket gets a strand of its own. One accept is outstanding at a time, so next needs no
  // lock, and the references must outlive the io_context's run, as serve's locals do.
  acceptor.async_accept(asio::make_strand(io), [&](beast::error_code error, tcp::socket socket) {
    if (!error) {
      beast::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      std::make_shared<Session>(std::move(socket), rooms, next++)->run();
    }
    accept(io, acceptor, rooms, next);
  });
}

int serve(int argc, char** argv) {
  unsigned port = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  // Defaults to one thread per core this process may use, so a narrower affinity mask also lowers
  // the thread count.
  int threads = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  // Arguments are read in pairs: a last one without a value is ignored, and a value that does not
  // start with a number leaves the default in place.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string_view arg = argv[i], value = argv[i + 1];
    if (arg == "--port") std::from_chars(value.data(), value.data() + value.size(), port);
    else if (arg == "--threads") std::from_chars(value.data(), value.data() + value.size(), threads);
  }
  asio::io_context io(threads);
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<std::uint16_t>(port)));
  Rooms rooms;
  std::uint64_t next = 1;
  accept(io, acceptor, rooms, next);
  std::printf("%u\n", static_cast<unsigned>(acceptor.local_endpoint().port()));
  // Stdout is fully buffered when it is a pipe, so without the flush a parent waiting for the port
  // line would hang.
  std::fflush(stdout);
  asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&](const beast::error_code&, int) { io.stop(); });
  std::vector<std::thread> pool;
  // Counts from 1 because the main thread runs the loop too: 4 threads mean 3 in the pool.
  for (int i = 1; i < threads; ++i) pool.emplace_back([&] { io.run(); });
  io.run();
  for (auto& thread : pool) thread.join();
  return 0;
}

}  // namespace

// A port that cannot be bound ends the run with its reason.
int main(int argc, char** argv) {
  try {
    return serve(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "room_broadcast_server: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "room_broadcast_server: unknown exception\n");
  }
  return 1;
}

// Load benchmark for the local Room server. For each Room count it starts the Room server and then
// our minimal broadcast relay on their own cores, fills the Rooms with members that each send a
// position update at a fixed rate from generator threads on other cores, and reports, per server:
// the share of updates that reached every member, the send-to-receipt latency (p50/p99/max), the
// server's CPU use and its peak resident memory. Members behave as the web client does: a member
// the server closes (other than a kick) opens a fresh socket a second later and joins again. The
// generator times its own sends, so a run where it fell behind is marked as such.
// Loopback only; every run is bounded in time.
//
//   room_server_load --server PATH [--baseline PATH] [--rooms 100,300,1000] [--members 5] [--rate 4]
//                    [--seconds 30] [--server-cpus 0,1] [--generator-cpus 2,3,4,5] [--server-arg ARG]... [--timeline]
// (--server-arg passes one more argument to the Room server, e.g. a smaller --send-queue-bytes;
// --timeline adds p50/p99 for each second of a run, by the second each update left in.)
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

struct Options {
  std::string server;
  std::string baseline;
  std::vector<int> rooms{100, 300, 1000};
  int members = 5;
  int rate = 4;
  int seconds = 30;
  // Left empty, both core lists are filled in by run_load from the cores this process may use.
  std::vector<int> server_cpus;
  std::vector<int> generator_cpus;
  std::vector<std::string> server_flags;  // passed on to the Room server, one argument each
  bool timeline = false;                  // p50/p99 per second of the run, to tell a backlog from a spike
};

// The clientOpId key is left out altogether when op_id is empty, as it is for the hello.
std::string envelope(const std::string& type, const Json& payload, const std::string& op_id = "") {
  Json message{{"type", type}, {"payload", payload}};
  if (!op_id.empty()) message["clientOpId"] = op_id;
  return Json{{"protocolMajor", 3}, {"protocolMinor", 2}, {"message", message}}.dump();
}

// Everything one generator thread measures; only that thread touches it.
struct ThreadStats {
  // Entries stay after a receipt, because every member of the Room looks up the same update when
  // its own copy arrives.
  std::unordered_map<std::uint64_t, Clock::time_point> sent_at;  // (member << 32 | seq) -> send time
  std::unordered_map<std::string, int> member_index;             // server member id -> member
  std::vector<float> latency_ms;
  // Runs parallel to latency_ms: entry i of both describes the same receipt, so the two must be
  // appended together.
  std::vector<std::uint16_t> latency_second;  // of each latency: the second of the run its update left in
  Clock::time_point started_at;
  std::vector<float> send_lag_ms;  // how late each update left against its schedule
  std::uint64_t sent = 0;
  std::uint64_t receipts = 0;
  // Read by the main thread while it waits for the joins.
  std::atomic<std::uint64_t> joined{0};
  std::atomic<std::uint64_t> refused{0};  // connects or upgrades that failed
  std::atomic<std::uint64_t> errors{0};   // error frames
  std::uint64_t closed = 0;               // sockets the server closed or lost
  std::uint64_t slow_reader = 0;          // of those, closed as too slow a reader
  std::uint64_t rejoins = 0;              // joins accepted again after a close
  // Sockets between start() and the outcome of their handshake. The connect waves in run_once hold
  // back while it is at 100 or more.
  int connecting = 0;
};

struct Generator;

// One simulated client. start() connects, on_handshake() sends the hello and the join, and
// on_read() then reads frame after frame, while a separate timer drives tick() to send positions.
// Everything after construction runs on the thread of the member's lane, so its fields need no
// locks. Each pending handler holds a shared_ptr, which keeps the member alive until the handler
// has run or been dropped.
class Member : public std::enable_shared_from_this<Member> {
 public:
  Member(Generator& generator, asio::io_context& io, ThreadStats& stats, int index, std::string room_id,
         std::string invite)
      : generator_(generator), io_(io), timer_(io), retry_(io), stats_(stats), index_(index),
        room_id_(std::move(room_id)), invite_(std::move(invite)) {}

  void start(std::uint16_t port);
  // The phase delays only the first update; later ones follow at the fixed period from there.
  void start_sending(std::chrono::milliseconds period, std::chrono::milliseconds phase) {
    period_ = period;
    timer_.expires_after(phase);
    timer_.async_wait([self = shared_from_this()](beast::error_code error) { self->tick(error); });
  }
  void stop_sending() { timer_.cancel(); }
  void stop() {
    // Both flags are set before the socket is closed: the close makes the pending read fail, and
    // on_read must neither count that as a drop by the server nor plan a new connection.
    stopped_ = true;
    open_ = false;  // our own close is not the server's
    timer_.cancel();
    retry_.cancel();
    beast::error_code ignored;
    if (ws_) beast::get_lowest_layer(*ws_).socket().close(ignored);
  }

 private:
  void on_handshake(beast::error_code error);
  void read() {
    // The handler keeps its own reference to the stream, because start() may put a new one into
    // ws_ before an old handler has run.
    ws_->async_read(
        buffer_, [self = shared_from_this(), ws = ws_](beast::error_code error, std::size_t) { self->on_read(error); });
  }
  void rejoin_later();
  void on_read(beast::error_code error);
  void receipt(int sender, std::uint64_t seq, Clock::time_point now);
  void tick(beast::error_code error);
  void write(std::string text) {
    // Beast allows one outstanding write per stream, so a write starts only for the first entry;
    // write_next works through the others as each write completes.
    queue_.push_back(std::move(text));
    if (queue_.size() == 1) write_next();
  }
  void write_next() {
    ws_->async_write(asio::buffer(queue_.front()),
                     [self = shared_from_this(), ws = ws_](beast::error_code error, std::size_t) {
                       // A failed write is not counted here; the drop is recorded where the read
                       // fails. A late handler of an earlier stream must not pop from the queue
                       // that now belongs to the new one.
                       if (error || ws != self->ws_) return;
                       self->queue_.pop_front();
                       if (!self->queue_.empty()) self->write_next();
                     });
  }

  Generator& generator_;
  asio::io_context& io_;
  std::uint16_t port_ = 0;
  std::shared_ptr<websocket::stream<beast::tcp_stream>> ws_;  // a fresh one for every connection; handlers keep theirs
  asio::steady_timer timer_;
  asio::steady_timer retry_;
  ThreadStats& stats_;
  int index_;
  std::string room_id_;
  std::string invite_;
  bool joined_ = false;  // a join was accepted on this socket
  // Unlike joined_, this survives a reconnect. It tells a first join from a rejoin and decides
  // whether a dropped member tries again.
  bool ever_joined_ = false;
  bool open_ = false;
  bool stopped_ = false;
  std::uint64_t seq_ = 0;
  std::chrono::milliseconds period_{250};
  beast::flat_buffer buffer_;
  std::deque<std::string> queue_;
  // Highest sequence number this member has counted, by sender index.
  std::unordered_map<int, std::uint64_t> last_seen_;
};

// Generator threads, each with its own loop; all members of a Room share a thread.
struct Generator {
  // The io_context is declared first so that it is destroyed last, after the members whose timers
  // and streams belong to it. The hint of 1 says that a single thread runs it.
  struct Lane {
    asio::io_context io{1};
    ThreadStats stats;
    std::vector<std::shared_ptr<Member>> members;
    std::thread thread;
  };
  std::vector<std::unique_ptr<Lane>> lanes;
  // Switched by the main thread and read by the lanes' ticks, hence atomic.
  std::atomic<bool> sending{false};
  int room_size = 5;
};

void Member::start(std::uint16_t port) {
  port_ = port;
  // Raised before the connect begins, so the wave loop sees it at once. A failed connect or the
  // end of the handshake lowers it again, which keeps it balanced on each path.
  ++stats_.connecting;
  auto self = shared_from_this();
  ws_ = std::make_shared<websocket::stream<beast::tcp_stream>>(io_);
  // Frames left over from the old socket are dropped. One left in the queue would also block the
  // new socket, since write() starts sending only when its own frame is the first.
  queue_.clear();
  buffer_.consume(buffer_.size());
  joined_ = false;
  beast::get_lowest_layer(*ws_).async_connect(
      tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), [self](beast::error_code error) {
        if (error) {
          --self->stats_.connecting;
          ++self->stats_.refused;
          return self->rejoin_later();
        }
        beast::error_code ignored;
        // Without this, Nagle's algorithm could hold small frames back and add its delay to the
        // measured latency.
        beast::get_lowest_layer(*self->ws_).socket().set_option(tcp::no_delay(true), ignored);
        self->ws_->async_handshake("127.0.0.1", "/rooms/" + self->room_id_ + "/ws",
                                   [self](beast::error_code e) { self->on_handshake(e); });
      });
}

// As the web client: after a drop, a fresh socket a second later, until a join is accepted again.
void Member::rejoin_later() {
  // A member that was never accepted does not retry, so a refused first connect is counted once
  // and run_once can treat that member as settled.
  if (stopped_ || !ever_joined_) return;
  retry_.expires_after(std::chrono::seconds(1));
  retry_.async_wait([self = shared_from_this()](beast::error_code error) {
    if (!error && !self->stopped_) self->start(self->port_);
  });
}

void Member::on_handshake(beast::error_code error) {
  --stats_.connecting;
  if (error) {
    ++stats_.refused;
    return rejoin_later();
  }
  open_ = true;
  // Both frames are queued, hello first, and go out one after the other. A member that rejoins
  // after a drop passes through here again with the same client and session ids, since these
  // derive from its index.
  write(envelope(
      "client.hello",
      Json{{"platform", "browser"}, {"language", "en"}, {"clientVersion", "load"}, {"features", {"state-patches"}}}));
  Json intent{{"roomId", room_id_},
              {"access", {{"kind", "invite"}, {"inviteCode", invite_}}},
              {"clientId", "load-client-" + std::to_string(index_)},
              {"sessionId", "load-session-" + std::to_string(index_)},
              {"displayName", "Load " + std::to_string(index_ % 1000)},
              {"color", "#336699"},
              {"language", "en"},
              {"mode", "pve"},
              {"platform", "browser"}};
  write(envelope("room.join.intent", intent, "join-" + std::to_string(index_)));
  read();
}

void Member::receipt(int sender, std::uint64_t seq, Clock::time_point now) {
  // A sender not seen before starts at 0, while tick numbers its updates from 1, so the first
  // update passes the check below.
  auto& last = last_seen_[sender];
  // Counts an update at most once per receiving member, even if a patch repeats a position it has
  // already seen. A gap stays a gap: after 5, a 7 counts one receipt, and a 6 arriving later is
  // ignored, so it shows up as undelivered.
  if (seq <= last) return;
  last = seq;
  // Sender and sequence share one key, the sender in the upper 32 bits: sender 3 with sequence 2
  // is 3 * 4294967296 + 2 = 12884901890.
  auto it = stats_.sent_at.find(static_cast<std::uint64_t>(sender) << 32 | seq);
  if (it == stats_.sent_at.end()) return;
  ++stats_.receipts;
  stats_.latency_ms.push_back(std::chrono::duration<float, std::milli>(now - it->second).count());
  // Filed under the second in which the update left, not the one in which it arrived, so a slow
  // update counts against the moment it was sent.
  auto second = std::chrono::duration_cast<std::chrono::seconds>(it->second - stats_.started_at).count();
  stats_.latency_second.push_back(static_cast<std::uint16_t>(std::clamp<long long>(second, 0, 65535)));
}

// Position frames are most of the traffic; they are scanned, not parsed, so the generator keeps up.
std::string_view frame_type(std::string_view text) {
  // Matches the first "type" key in the frame and expects no space after the colon. A frame
  // without one, or with an unterminated value, yields an empty view, which matches none of the
  // types on_read handles.
  constexpr std::string_view kTypeKey = "\"type\":\"";
  std::size_t start = text.find(kTypeKey);
  if (start == std::string_view::npos) return {};
  start += kTypeKey.size();
  std::size_t end = text.find('"', start);
  return end == std::string_view::npos ? std::string_view() : text.substr(start, end - start);
}

// Reads the unsigned number that directly follows key, searching from the given offset. On success
// from moves just past the digits: with the key "yawDegrees": and the text "yawDegrees":42} it
// returns 42 and leaves from at the brace. On failure from is unchanged. A fraction is cut off, so
// 12.5 reads as 12, and a minus sign is a failure.
std::optional<std::uint64_t> number_after(std::string_view text, std::string_view key, std::size_t& from) {
  std::size_t at = text.find(key, from);
  if (at == std::string_view::npos) return std::nullopt;
  at += key.size();
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
  if (error != std::errc()) return std::nullopt;
  from = static_cast<std::size_t>(end - text.data());
  return value;
}

void Member::on_read(beast::error_code error) {
  if (error) {
    if (!open_) return;  // our own close
    ++stats_.closed;
    open_ = false;
    joined_ = false;
    // A close code exists only if the peer ended the connection with a close frame; any other
    // error, such as a reset, counts as 0 and leads to a rejoin.
    std::uint16_t code = error == websocket::error::closed ? ws_->reason().code : 0;
    if (code == 4008) ++stats_.slow_reader;
    if (code != 4003) rejoin_later();
    return;
  }
  // Taken before the frame is scanned, so the generator's own work on this frame does not lengthen
  // its latency.
  auto now = Clock::now();
  // A view into the read buffer, not a copy. It and the views cut from it hold until the consume
  // at the end, which therefore has to come last.
  std::string_view text(static_cast<const char*>(buffer_.cdata().data()), buffer_.size());
  std::string_view type = frame_type(text);
  if (type == "room.state.patch") {
    // The Room server's patch: every member's position, each with its member id and sequence.
    std::size_t from = text.find("\"selfPositions\":[");
    // Each round takes a member id and the first yawDegrees after it, then moves on past that
    // number. For "memberId":"m7" followed by "yawDegrees":12 it counts sequence 12 of the member
    // known as m7. This relies on the id standing before the yaw within an entry. A patch without
    // selfPositions skips the loop.
    while (from != std::string_view::npos) {
      constexpr std::string_view kMemberIdKey = "\"memberId\":\"";
      std::size_t at = text.find(kMemberIdKey, from);
      if (at == std::string_view::npos) break;
      at += kMemberIdKey.size();
      std::size_t end = text.find('"', at);
      if (end == std::string_view::npos) break;
      // The ids are known because all members of a Room share one lane and record theirs on
      // acceptance. An id not recorded yet is passed over, but its yaw is still read so that the
      // scan moves on to the next entry.
      auto sender = stats_.member_index.find(std::string(text.substr(at, end - at)));
      from = end;
      auto seq = number_after(text, "\"yawDegrees\":", from);
      if (!seq) break;
      if (sender != stats_.member_index.end()) receipt(sender->second, *seq, now);
    }
  } else if (type == "room.self-position.update") {
    // The relay forwards the sender's own frame; its op id names the sender.
    std::size_t from = 0;
    auto sender = number_after(text, "\"clientOpId\":\"pos-", from);
    // Back to the start: tick writes clientOpId after the yaw, so a search going on from the op id
    // would not find it.
    from = 0;
    auto seq = number_after(text, "\"yawDegrees\":", from);
    if (sender && seq) receipt(static_cast<int>(*sender), *seq, now);
  } else if (type == "room.join.accepted") {
    // Parsed without exceptions: broken JSON gives a discarded value, which is not an object, so
    // the index below is left alone.
    Json frame = Json::parse(text, nullptr, false);
    // Rejoins are counted apart, because run_once compares joined with the number of members and a
    // second acceptance would inflate it.
    if (!ever_joined_) ++stats_.joined;
    else ++stats_.rejoins;
    ever_joined_ = true;
    joined_ = true;
    if (frame.is_object()) stats_.member_index[frame["message"]["payload"].value("memberId", "")] = index_;
  } else if (type == "room.error" || type == "protocol.error") {
    ++stats_.errors;
  }
  buffer_.consume(buffer_.size());
  read();
}

void Member::tick(beast::error_code error) {
  // Returning before the timer is set again ends this member's sending for good; nothing restarts
  // it within a run.
  if (error || !generator_.sending.load(std::memory_order_relaxed) || stopped_) return;
  auto scheduled = timer_.expiry();
  // The next update is due one period after the scheduled time, not after the actual one, so
  // lateness does not pile up. With a period of 250 ms, a tick due at 1000 that runs at 1004
  // records a lag of 4 ms and the next is still due at 1250. The timer is set before the join
  // check, so the schedule carries on through a reconnect.
  timer_.expires_at(scheduled + period_);
  timer_.async_wait([self = shared_from_this()](beast::error_code e) { self->tick(e); });
  // A member between sockets sends nothing, as the client does.
  if (!joined_) return;
  auto now = Clock::now();
  stats_.send_lag_ms.push_back(std::chrono::duration<float, std::milli>(now - scheduled).count());
  // Goes on counting across reconnects, which receipt() needs to tell new updates from old ones.
  // It travels in yawDegrees, a field both servers send back to the members.
  ++seq_;
  // The same frame the web client sends, written directly: the generator must stay cheaper than the server.
  std::string frame =
      R"({"protocolMajor":3,"protocolMinor":2,"message":{"type":"room.self-position.update","payload":{)"
      R"("mapId":"customs","coordinate":{"x":)" +
      std::to_string(10 + index_ % 80) + R"(,"y":50.5,"z":0},"direction":{"x":0,"z":1,"yawDegrees":)" +
      std::to_string(seq_) + R"(},"updatedAt":"2026-01-01T00:00:00.000Z"},"clientOpId":"pos-)" +
      std::to_string(index_) + R"("}})";
  // The clock starts before the frame is queued, so time spent waiting behind earlier frames in
  // this member's own queue is part of the latency.
  stats_.sent_at[static_cast<std::uint64_t>(index_) << 32 | seq_] = now;
  ++stats_.sent;
  write(std::move(frame));
}

// The whole text has to be a number within min and max: "12x" and an empty text are refused. out
// may already have been changed when the result is false, so callers must not use it then.
bool parse_int(std::string_view text, int min, int max, int& out) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size() && out >= min && out <= max;
}

// Replaces the defaults already in out. "0,1" gives 0 and 1, and a trailing comma as in "100," is
// accepted, but an empty entry before a comma or an empty text is refused.
bool parse_list(std::string_view text, int min, int max, std::vector<int>& out) {
  out.clear();
  while (!text.empty()) {
    std::size_t comma = text.find(',');
    int value = 0;
    if (!parse_int(text.substr(0, comma), min, max, value)) return false;
    out.push_back(value);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return !out.empty();
}

// Applies to the calling thread, and threads or processes it starts afterwards inherit the mask.
// An empty list leaves the current mask as it is.
void pin_to(const std::vector<int>& cpus) {
  if (cpus.empty()) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu : cpus) CPU_SET(cpu, &set);
  sched_setaffinity(0, sizeof set, &set);
}

struct Child {
  pid_t pid = 0;
  std::uint16_t port = 0;
};

// Starts a server on a free loopback port, pinned to its cores; reads the port it prints.
std::optional<Child> start_server(const std::vector<std::string>& argv, const std::vector<int>& cpus) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    // Pinned before the exec, so the server starts with this mask; the broadcast relay derives its
    // default thread count from it.
    pin_to(cpus);
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only if execv failed. _exit skips the exit handlers and the stdio buffers copied
    // from the parent, which would otherwise be flushed a second time.
    _exit(127);
  }
  // The parent has to drop its write end, or the read below would never see end of file when the
  // child dies before printing a port.
  close(fds[1]);
  std::string line;
  char c = 0;
  while (read(fds[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  close(fds[0]);
  int port = 0;
  // An early exit leaves the line empty, which fails here like any other text that is not a port.
  // The child is killed and reaped so that no process stays behind.
  if (!parse_int(line, 1, 65535, port)) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return std::nullopt;
  }
  return Child{pid, static_cast<std::uint16_t>(port)};
}

struct Usage {
  double cpu_seconds = 0;
  double peak_mib = 0;
};

// CPU time and peak memory since the process started, taken from /proc. Callers subtract two
// readings to get the CPU use of an interval. If the files cannot be opened, the values stay 0.
Usage read_usage(pid_t pid) {
  Usage usage;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name stands in parentheses and may itself hold spaces or parentheses, so fields
  // are counted from the last one. Skipping it and the space behind it makes the first field read
  // number 3; user and system time are 14 and 15.
  auto close = text.rfind(')');
  if (close != std::string::npos) {
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
      if (i == 14) utime = std::stoul(field);
      if (i == 15) {
        stime = std::stoul(field);
        break;
      }
    }
    // The times are in clock ticks: at 100 ticks per second, 250 ticks are 2.5 seconds.
    usage.cpu_seconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    long kib = 0;
    // VmHWM is the peak resident size in KiB since the process started, so it includes what was
    // needed to create the Rooms and take the joins.
    if (key == "VmHWM:" && status >> kib) usage.peak_mib = static_cast<double>(kib) / 1024;
  }
  return usage;
}

// Creates the Rooms over one keep-alive connection; returns (id, invite) pairs.
std::vector<std::pair<std::string, std::string>> create_rooms(std::uint16_t port, int count, int members) {
  std::vector<std::pair<std::string, std::string>> rooms;
  asio::io_context io;
  beast::tcp_stream stream(io);
  beast::error_code error;
  stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), error);
  if (error) return rooms;
  Json body{{"name", "Load room"},
            {"mapId", "customs"},
            {"mode", "pve"},
            {"language", "en"},
            {"maxParticipants", std::max(2, members)},
            {"isPublic", false},
            {"mapDataRevision", "m"},
            {"taskDataRevision", "t"}};
  for (int i = 0; i < count; ++i) {
    http::request<http::string_body> request{http::verb::post, "/rooms", 11};
    request.set(http::field::host, "127.0.0.1");
    request.set(http::field::content_type, "application/json");
    request.keep_alive(true);
    request.body() = body.dump();
    request.prepare_payload();
    http::write(stream, request, error);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    if (!error) http::read(stream, buffer, response, error);
    Json created = Json::parse(response.body(), nullptr, false);
    // One failed request discards the Rooms already made; run_once sees that the count does not
    // match and gives the run up.
    if (error || response.result_int() != 200 || created.is_discarded()) return {};
    rooms.emplace_back(created["metadata"]["roomId"], created["inviteCode"]);
  }
  return rooms;
}

// Limits the default choice of cores; a list given with --generator-cpus is taken as it is.
constexpr std::size_t kMaxGeneratorCpus = 6;

struct Result {
  std::string label;
  int rooms = 0;
  std::uint64_t members = 0;
  std::uint64_t joined = 0;
  std::uint64_t sent = 0;
  // Receipts if every update sent reached each member of its Room, the sender included.
  std::uint64_t expected = 0;
  std::uint64_t receipts = 0;
  std::uint64_t closed = 0;
  std::uint64_t slow_reader = 0;
  std::uint64_t rejoins = 0;
  std::uint64_t refused = 0;
  std::uint64_t errors = 0;
  double p50 = 0, p99 = 0, max = 0;
  double cpu_percent = 0;
  double cpu_per_update_us = 0;  // server core time per update sent, its backlog's included: robust to a busy machine
  double peak_mib = 0;
  double lag_p99 = 0, lag_max = 0;   // the generator's own lateness
  double generator_cpu_percent = 0;  // per generator core
  double load = 0;                   // the machine's 1-minute load average at the end
  // Non-empty when the run stopped before measuring; print_row then shows it in place of the
  // figures.
  std::string failure;
  std::vector<std::string> timeline;  // one line per second of the run
};

// A generator that sends late, or that has no core time left, measures itself, not the server.
constexpr double kGeneratorLagLimitMs = 10;
constexpr double kGeneratorBusyPercent = 85;
// Either sign is enough: the 99th percentile of lateness above 10 ms, or more than 85 percent of
// the generator's cores in use.
bool generator_behind(const Result& r) {
  return r.lag_p99 > kGeneratorLagLimitMs || r.generator_cpu_percent > kGeneratorBusyPercent;
}

double load_average() {
  std::ifstream file("/proc/loadavg");
  double load = 0;
  file >> load;
  return load;
}

// Needs its input sorted in ascending order and picks an existing value, rounding the position
// down: for 5 values, p99 is position 3.96, so index 3, the second largest. An empty list gives 0.
double percentile(std::vector<float>& sorted, double p) {
  if (sorted.empty()) return 0;
  return sorted[static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1))];
}

// Measures one server at one Room count. It starts the server, sets up the Rooms, spreads the
// members over lanes and waits for the joins; only then does it read the CPU counters, let the
// members send for the chosen time and wait for stragglers. The lanes are stopped and joined
// before their figures are added up. With room_server false, it skips Room creation.
Result run_once(const std::string& label, const std::vector<std::string>& argv, bool room_server, int room_count,
                const Options& options) {
  Result result;
  result.label = label;
  result.rooms = room_count;
  result.members = static_cast<std::uint64_t>(room_count) * static_cast<std::uint64_t>(options.members);
  auto child = start_server(argv, options.server_cpus);
  if (!child) {
    result.failure = "could not start " + argv[0];
    return result;
  }
  std::vector<std::pair<std::string, std::string>> rooms;
  if (room_server) {
    rooms = create_rooms(child->port, room_count, options.members);
  } else {
    // The relay knows a Room only as a path, so made-up ids without an invite will do.
    for (int i = 0; i < room_count; ++i) rooms.emplace_back("LOAD" + std::to_string(i), "");
  }
  if (rooms.size() != static_cast<std::size_t>(room_count)) {
    kill(child->pid, SIGKILL);
    waitpid(child->pid, nullptr, 0);
    result.failure = "creating the Rooms failed";
    return result;
  }

  Generator generator;
  generator.room_size = options.members;
  std::size_t lane_count = std::max<std::size_t>(1, options.generator_cpus.size());
  for (std::size_t i = 0; i < lane_count; ++i) generator.lanes.push_back(std::make_unique<Generator::Lane>());
  int index = 0;
  for (int r = 0; r < room_count; ++r) {
    // Whole Rooms are dealt out in turn, so a Room's members share a lane and with it the sent_at
    // and member_index maps that receipt() depends on. With 4 lanes, Room 5 goes to lane 1.
    Generator::Lane& lane = *generator.lanes[static_cast<std::size_t>(r) % lane_count];
    for (int m = 0; m < options.members; ++m) {
      // The index is raised first, so members count from 1 and stay unique across lanes, as the
      // keys in sent_at require.
      lane.members.push_back(std::make_shared<Member>(generator, lane.io, lane.stats, ++index,
                                                      rooms[static_cast<std::size_t>(r)].first,
                                                      rooms[static_cast<std::size_t>(r)].second));
    }
  }
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
  for (std::size_t i = 0; i < lane_count; ++i) {
    Generator::Lane& lane = *generator.lanes[i];
    // Without the guard, io.run() would return as soon as a lane had nothing pending, for instance
    // one that was given no Rooms.
    guards.push_back(asio::make_work_guard(lane.io));
    int cpu = options.generator_cpus.empty() ? -1 : options.generator_cpus[i];
    std::uint16_t port = child->port;
    lane.thread = std::thread([&lane, cpu, port] {
      if (cpu >= 0) pin_to({cpu});
      // Connect in waves so the listen queue never overflows.
      std::size_t next = 0;
      asio::steady_timer pace(lane.io);
      // Starts members until 100 are connecting, then looks again every 5 ms while some remain.
      // The handlers refer to wave, next and pace on this thread's stack, which stay valid because
      // io.run() below is called from the same function.
      std::function<void()> wave = [&] {
        while (next < lane.members.size() && lane.stats.connecting < 100) lane.members[next++]->start(port);
        if (next < lane.members.size()) {
          pace.expires_after(std::chrono::milliseconds(5));
          pace.async_wait([&](beast::error_code) { wave(); });
        }
      };
      wave();
      lane.io.run();
    });
  }
  // Adds up one figure over the lanes. While their threads run, it may be used only for the atomic
  // counters.
  auto count = [&](auto field) {
    std::uint64_t total = 0;
    for (auto& lane : generator.lanes) total += field(lane->stats);
    return total;
  };
  // Waits until as many joins, refusals and errors have come in as there are members, for 60
  // seconds at most. The run goes on even then; the missing joins show in its row.
  auto deadline = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < deadline) {
    std::uint64_t settled = count([](const ThreadStats& s) { return s.joined + s.refused + s.errors; });
    if (settled >= result.members) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  // Read after the joins, so the cost of connecting stays out of the CPU figures.
  Usage before = read_usage(child->pid);
  Usage generator_before = read_usage(getpid());
  auto started = Clock::now();
  // Set before the sending starts, because receipt() dates updates against it.
  for (auto& lane : generator.lanes) lane->stats.started_at = started;
  generator.sending = true;
  // The fixed seed gives every run with the same lanes and Rooms the same phases, so the server
  // and the relay face the same schedule. Phases spread the members over the period; otherwise
  // their updates would leave in one burst.
  std::mt19937 phases(7);
  // Whole milliseconds: 4 updates per second give 250, while 3 give 333.
  auto period = std::chrono::milliseconds(1000 / options.rate);
  for (auto& lane : generator.lanes) {
    std::vector<unsigned> lane_phases;
    for (std::size_t i = 0; i < lane->members.size(); ++i)
      lane_phases.push_back(static_cast<unsigned>(phases() % static_cast<unsigned>(period.count())));
    // Posted, because the members' timers may be touched only on their lane's thread.
    asio::post(lane->io, [&lane, lane_phases, period] {
      for (std::size_t i = 0; i < lane->members.size(); ++i) {
        lane->members[i]->start_sending(period, std::chrono::milliseconds(lane_phases[i]));
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::seconds(options.seconds));
  generator.sending = false;
  // Measured rather than taken from the options, since the sleep can last longer than asked.
  double wall = std::chrono::duration<double>(Clock::now() - started).count();
  Usage after = read_usage(child->pid);
  Usage generator_after = read_usage(getpid());
  result.load = load_average();
  std::this_thread::sleep_for(std::chrono::seconds(3));  // the last updates arrive
  // A second reading after the wait. It covers the work on the backlog too, so the time per update
  // is taken from it, while the CPU share uses the reading at the end of the sending.
  Usage peak = read_usage(child->pid);
  for (auto& lane : generator.lanes) {
    asio::post(lane->io, [&lane] {
      for (auto& member : lane->members) member->stop();
    });
  }
  guards.clear();
  for (auto& lane : generator.lanes) {
    lane->io.stop();
    // Once the thread has ended, the lane's plain counters and lists can be read here without a
    // race.
    lane->thread.join();
  }
  kill(child->pid, SIGTERM);
  waitpid(child->pid, nullptr, 0);

  std::vector<float> latencies;
  std::vector<float> lags;
  for (auto& lane : generator.lanes) {
    const ThreadStats& s = lane->stats;
    result.joined += s.joined;
    result.sent += s.sent;
    result.receipts += s.receipts;
    result.closed += s.closed;
    result.slow_reader += s.slow_reader;
    result.rejoins += s.rejoins;
    lags.insert(lags.end(), s.send_lag_ms.begin(), s.send_lag_ms.end());
    result.refused += s.refused;
    result.errors += s.errors;
    latencies.insert(latencies.end(), s.latency_ms.begin(), s.latency_ms.end());
  }
  if (options.timeline) {
    // One bucket more than the seconds asked for: 30 seconds give 0 to 30. The last takes updates
    // that left while the sleep overran, and the min below sends later ones there too.
    std::vector<std::vector<float>> by_second(static_cast<std::size_t>(options.seconds) + 1);
    for (auto& lane : generator.lanes) {
      const ThreadStats& s = lane->stats;
      for (std::size_t i = 0; i < s.latency_ms.size(); ++i) {
        by_second[std::min<std::size_t>(s.latency_second[i], by_second.size() - 1)].push_back(s.latency_ms[i]);
      }
    }
    for (std::size_t second = 0; second < by_second.size(); ++second) {
      auto& values = by_second[second];
      std::sort(values.begin(), values.end());
      char line[160];
      std::snprintf(line, sizeof line, "  second %3zu: %7zu receipts, p50 %9.2f ms, p99 %9.2f ms, max %9.2f ms", second,
                    values.size(), percentile(values, 0.5), percentile(values, 0.99),
                    values.empty() ? 0.0 : values.back());
      result.timeline.emplace_back(line);
    }
  }
  // With 300 Rooms of 5 members at 4 updates a second for 30 seconds, 180,000 updates are sent and
  // 900,000 receipts are expected.
  result.expected = result.sent * static_cast<std::uint64_t>(options.members);
  std::sort(latencies.begin(), latencies.end());
  result.p50 = percentile(latencies, 0.50);
  result.p99 = percentile(latencies, 0.99);
  result.max = latencies.empty() ? 0 : latencies.back();
  // 100 percent is one core fully used, so a server with two cores can reach 200: 45 CPU seconds
  // in 30 seconds make 150.
  result.cpu_percent = 100.0 * (after.cpu_seconds - before.cpu_seconds) / wall;
  std::sort(lags.begin(), lags.end());
  result.lag_p99 = percentile(lags, 0.99);
  result.lag_max = lags.empty() ? 0 : lags.back();
  // CPU time of this whole process, its main thread included, shared evenly over the lanes.
  result.generator_cpu_percent =
      100.0 * (generator_after.cpu_seconds - generator_before.cpu_seconds) / wall / static_cast<double>(lane_count);
  result.peak_mib = peak.peak_mib;
  // With nothing sent the figure stays 0 instead of dividing by zero.
  if (result.sent > 0)
    result.cpu_per_update_us = 1e6 * (peak.cpu_seconds - before.cpu_seconds) / static_cast<double>(result.sent);
  return result;
}

void print_row(const Result& r) {
  char line[320];
  if (!r.failure.empty()) {
    std::snprintf(line, sizeof line, "%-10s %6d  %s", r.label.c_str(), r.rooms, r.failure.c_str());
  } else {
    // 899,100 receipts of 900,000 expected print as 99.90 percent; a run that sent nothing shows
    // 0.
    double delivered = r.expected == 0 ? 0 : 100.0 * static_cast<double>(r.receipts) / static_cast<double>(r.expected);
    std::snprintf(
        line, sizeof line,
        "%-10s %6d %6llu/%-6llu %8.2f %% %9.2f %9.2f %9.2f %7.1f %% %7.1f %9.1f  %6llu/%-5llu %7llu %3llu/%-3llu"
        "  %7.1f/%-7.1f %5.0f %% %5.2f%s",
        r.label.c_str(), r.rooms, static_cast<unsigned long long>(r.joined), static_cast<unsigned long long>(r.members),
        delivered, r.p50, r.p99, r.max, r.cpu_percent, r.cpu_per_update_us, r.peak_mib,
        static_cast<unsigned long long>(r.closed), static_cast<unsigned long long>(r.slow_reader),
        static_cast<unsigned long long>(r.rejoins), static_cast<unsigned long long>(r.refused),
        static_cast<unsigned long long>(r.errors), r.lag_p99, r.lag_max, r.generator_cpu_percent, r.load,
        generator_behind(r) ? "  GENERATOR BEHIND: this row measures the generator" : "");
  }
  // Flushed at once, so each row can be seen while the next run is still going.
  std::cout << line << std::endl;
  for (const std::string& second : r.timeline) std::cout << second << "\n";
}

// Lists the cores in ascending order, within any limit the process was started with. If the mask
// cannot be read the list is empty, and unless cores are named on the command line the run then
// goes unpinned with a single lane.
std::vector<int> allowed_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  }
  return cpus;
}

int run_load(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    // Starts out as "a value follows"; the branches that parse one narrow it to "and it is valid".
    // An option without its value falls through to the last branch and ends in the usage text.
    bool ok = value != nullptr;
    if (arg == "--server" && ok) options.server = value;
    else if (arg == "--baseline" && ok) options.baseline = value;
    else if (arg == "--rooms" && ok) ok = parse_list(value, 1, 2000, options.rooms);
    else if (arg == "--members" && ok) ok = parse_int(value, 1, 20, options.members);
    else if (arg == "--rate" && ok) ok = parse_int(value, 1, 20, options.rate);
    else if (arg == "--seconds" && ok) ok = parse_int(value, 1, 120, options.seconds);
    else if (arg == "--server-cpus" && ok) ok = parse_list(value, 0, CPU_SETSIZE - 1, options.server_cpus);
    else if (arg == "--generator-cpus" && ok) ok = parse_list(value, 0, CPU_SETSIZE - 1, options.generator_cpus);
    else if (arg == "--server-arg" && ok) options.server_flags.emplace_back(value);
    else if (arg == "--timeline") {
      options.timeline = true;
      // This option takes no value, so it must not reach the extra step at the end of the loop,
      // which would swallow the next argument.
      continue;
    } else ok = false;
    if (!ok) {
      std::cerr << "usage: room_server_load --server PATH [--baseline PATH] [--rooms 100,300,1000] [--members 1-20]\n"
                   "         [--rate 1-20] [--seconds 1-120] [--server-cpus 0,1] [--generator-cpus 2,3,4,5]\n"
                   "         [--server-arg ARG]... [--timeline]\n";
      return 2;
    }
    ++i;
  }
  if (options.server.empty()) {
    std::cerr << "room_server_load: --server PATH to halvane-room-server is required\n";
    return 2;
  }
  // Two cores for the server under test, up to six others for the generator: it must never be the
  // bottleneck, and a member's loop handles what its sockets receive besides what they send.
  std::vector<int> cpus = allowed_cpus();
  if (options.server_cpus.empty()) {
    // The minimum covers machines that offer one core or none. With cores 0 to 7, the servers get
    // 0 and 1 and the generator 2 to 7.
    options.server_cpus.assign(cpus.begin(), cpus.begin() + std::min<std::ptrdiff_t>(2, std::ssize(cpus)));
  }
  if (options.generator_cpus.empty()) {
    for (int cpu : cpus) {
      bool server_cpu =
          std::find(options.server_cpus.begin(), options.server_cpus.end(), cpu) != options.server_cpus.end();
      if (!server_cpu && options.generator_cpus.size() < kMaxGeneratorCpus) options.generator_cpus.push_back(cpu);
    }
    // With no core left over, the generator shares the servers' cores; the load then competes with
    // what it measures.
    if (options.generator_cpus.empty()) options.generator_cpus = options.server_cpus;
  }
  // Each member is a descriptor here and one in the server.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
    // Raises the soft limit to the hard one, which needs no privileges. 1000 Rooms of 5 members
    // need 5000 sockets on each side.
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  // A write to a closed pipe or socket then returns an error instead of ending the process.
  // Ignored signals and descriptor limits both pass through fork and exec, so this has to happen
  // before a server starts for it to inherit them.
  signal(SIGPIPE, SIG_IGN);

  std::cout << "Room load: " << options.members << " members x " << options.rate << " updates/s for " << options.seconds
            << " s; servers on cpus";
  for (int cpu : options.server_cpus) std::cout << ' ' << cpu;
  std::cout << ", generator on cpus";
  for (int cpu : options.generator_cpus) std::cout << ' ' << cpu;
  std::cout << "\n\nserver      rooms  joined/members  delivered   p50 ms    p99 ms    max ms      cpu  us/upd  peak "
               "MiB  closed/4008"
               "  rejoins refused/errors  gen lag p99/max ms  gen cpu  load\n";
  bool complete = true;
  for (int rooms : options.rooms) {
    // Port 0 lets the system pick a free port, which the server prints. The per-address cap is
    // switched off because every member connects from the same loopback address, and the Room
    // limit grows with the run: 2000 Rooms pass 2000, while 300 still pass 1000.
    std::vector<std::string> server_args{
        options.server, "--port", "0", "--max-per-address", "0", "--max-rooms", std::to_string(std::max(rooms, 1000))};
    server_args.insert(server_args.end(), options.server_flags.begin(), options.server_flags.end());
    Result room = run_once("room", server_args, true, rooms, options);
    print_row(room);
    // One lost update or missing join in any Room server run makes the exit status 1. The relay's
    // runs are printed for comparison and do not count.
    complete = complete && room.failure.empty() && room.joined == room.members && room.receipts == room.expected;
    if (!options.baseline.empty())
      print_row(run_once("broadcast", {options.baseline, "--port", "0"}, false, rooms, options));
  }
  return complete ? 0 : 1;
}

}  // namespace

// A failure the run cannot go on from (a socket or a thread that could not be made) ends it with its reason.
int main(int argc, char** argv) {
  try {
    return run_load(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "room_server_load: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "room_server_load: unknown exception\n";
  }
  return 1;
}

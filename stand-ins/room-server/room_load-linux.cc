// Load generator for the local Room server: starts the server, fills Rooms with members that
// each send position updates at a fixed rate, and reports the time from a send until every
// member of the Room has received it, plus the server's CPU time and memory. Loopback only.
//
//   room_server_load --server PATH [--rooms 100] [--members 5] [--rate 4] [--seconds 30]
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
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
  int rooms = 100;
  int members = 5;
  int rate = 4;
  int seconds = 30;
};

// Keeps the fraction: a duration of 1,500 ns becomes 1.5, where a cast to whole microseconds would
// give 1.
double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// One sent update still on its way. It is complete when remaining reaches zero, and slowestUs then
// holds the time the last counted receiver took.
struct Pending {
  Clock::time_point sentAt;
  int remaining;
  double slowestUs = 0;
};

// Counters shared by reference among the members, so the object must stay alive while their
// handlers can run. No lock is needed because the handlers run on the one thread that calls
// run_for in main.
struct Stats {
  std::unordered_map<std::string, Pending> pending;  // "memberId#seq"
  // One sample per receiver, while allMembersUs gets one per update. With five members, a fully
  // delivered update adds five samples here and one there.
  std::vector<double> receiptUs;
  std::vector<double> allMembersUs;
  std::uint64_t sent = 0;
  std::uint64_t errors = 0;
  int joined = 0;
  // Gates tick(): once false, a timer that fires sends nothing and does not rearm itself.
  bool running = false;
};

std::string envelope(const std::string& type, const Json& payload) {
  return Json{{"protocolMajor", 3}, {"protocolMinor", 2}, {"message", {{"type", type}, {"payload", payload}}}}.dump();
}

// One simulated client on one WebSocket. start() connects and joins, start_sending() begins the
// timed updates and stop() ends both. Each pending handler holds a shared_ptr to the member, so
// instances must be made with make_shared before start() is called.
class Member : public std::enable_shared_from_this<Member> {
 public:
  Member(asio::io_context& io, Stats& stats, int roomSize, std::string roomId, std::string invite, int index)
      : ws_(io), timer_(io), stats_(stats), roomSize_(roomSize), roomId_(std::move(roomId)), invite_(std::move(invite)),
        index_(index) {}

  void start(std::uint16_t port) {
    auto self = shared_from_this();
    beast::get_lowest_layer(ws_).async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port),
                                               [self](beast::error_code error) {
                                                 if (error) return self->fail();
                                                 beast::error_code ignored;
                                                 // Turns Nagle's algorithm off so small frames leave
                                                 // at once; otherwise the delay of batching would
                                                 // show up in the measured times. A failure to set it
                                                 // is tolerated.
                                                 beast::get_lowest_layer(self->ws_).socket().set_option(tcp::no_delay(true), ignored);
                                                 self->ws_.async_handshake("127.0.0.1", "/rooms/" + self->roomId_ + "/ws",
                                                                           [self](beast::error_code e) { self->on_handshake(e); });
                                               });
  }

  // Call after the join is accepted, because tick() builds its keys from memberId_, which is empty
  // until then. The phase delays the first send alone; later ones follow at the period.
  void start_sending(std::chrono::milliseconds period, std::chrono::milliseconds phase) {
    period_ = period;
    timer_.expires_after(phase);
    timer_.async_wait([self = shared_from_this()](beast::error_code error) { self->tick(error); });
  }

  // Closes the TCP socket without a WebSocket close handshake. The outstanding read then completes
  // with an error, which lets its handler release the member.
  void stop() {
    timer_.cancel();
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

 private:
  void on_handshake(beast::error_code error) {
    if (error) return fail();
    // Both messages go through the queue, so the hello reaches the server before the join intent.
    // The braces around the single feature string give a JSON array, since nlohmann::json makes an
    // object only from pairs that start with a string.
    write(envelope("client.hello", Json{{"platform", "browser"}, {"language", "en"}, {"clientVersion", "load"},
                                         {"features", {"state-patches"}}}));
    Json intent{{"roomId", roomId_},
                {"access", {{"kind", "invite"}, {"inviteCode", invite_}}},
                {"clientId", "load-client-" + roomId_ + "-" + std::to_string(index_)},
                {"sessionId", "load-session-" + std::to_string(index_)},
                {"displayName", "Load " + std::to_string(index_)},
                {"color", "#336699"},
                {"language", "en"},
                {"mode", "pve"},
                {"platform", "browser"}};
    write(envelope("room.join.intent", intent));
    read();
  }

  void read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code error, std::size_t) { self->on_read(error); });
  }

  void on_read(beast::error_code error) {
    // Ends the read loop without counting an error, because stop() causes this same result on a
    // normal shutdown and main reads the error count after that.
    if (error) return;
    // Taken before parsing, so the client's own JSON work on this frame stays out of its latency.
    auto now = Clock::now();
    Json frame = Json::parse(beast::buffers_to_string(buffer_.data()), nullptr, false);
    // async_read appends to the buffer, so the old frame must be removed or the next one would be
    // parsed together with it.
    buffer_.consume(buffer_.size());
    const Json& message = frame["message"];
    std::string type = message.value("type", "");
    if (type == "room.join.accepted") {
      memberId_ = message["payload"]["memberId"];
      ++stats_.joined;
    } else if (type == "room.error" || type == "protocol.error") {
      ++stats_.errors;
    } else if (type == "room.state.patch" && message["payload"]["changes"].contains("selfPositions")) {
      for (const Json& position : message["payload"]["changes"]["selfPositions"]) {
        std::string member = position["memberId"];
        // tick() puts its sequence number in yawDegrees, which lets a received position be matched
        // to the send it came from.
        auto seq = position["direction"]["yawDegrees"].get<std::uint64_t>();
        auto& last = lastSeen_[member];
        // A patch may repeat a position already seen, and counting it twice would bring remaining
        // to zero too early. The map's default of 0 works as "nothing seen" because the first
        // number sent is 1. If a receiver sees 4 straight after 2, update 3 is not counted for it
        // and stays pending.
        if (seq <= last) continue;
        last = seq;
        auto it = stats_.pending.find(member + "#" + std::to_string(seq));
        if (it == stats_.pending.end()) continue;
        double us = micros(now - it->second.sentAt);
        stats_.receiptUs.push_back(us);
        it->second.slowestUs = std::max(it->second.slowestUs, us);
        // The erase comes last since it invalidates the iterator. What is left in the map at the
        // end is reported as undelivered.
        if (--it->second.remaining == 0) {
          stats_.allMembersUs.push_back(it->second.slowestUs);
          stats_.pending.erase(it);
        }
      }
    }
    read();
  }

  void tick(beast::error_code error) {
    if (error || !stats_.running) return;
    ++seq_;
    Json position{{"mapId", "customs"},
                  {"coordinate", {{"x", 10 + index_ % 80}, {"y", 50.5}, {"z", 0}}},
                  {"direction", {{"x", 0}, {"z", 1}, {"yawDegrees", seq_}}},
                  {"updatedAt", "2026-01-01T00:00:00.000Z"}};
    // Registered before the write, so the time spent in the outgoing queue counts as latency. The
    // room size includes the sender, which must also get its own position back: five members mean
    // five receipts.
    stats_.pending[memberId_ + "#" + std::to_string(seq_)] = Pending{Clock::now(), roomSize_};
    ++stats_.sent;
    write(envelope("room.self-position.update", position));
    // Counts from the planned time, not from now, so late handlers do not lower the rate. With a
    // 250 ms period, a tick due at 1000 that runs at 1003 is still followed by one at 1250.
    timer_.expires_at(timer_.expiry() + period_);
    timer_.async_wait([self = shared_from_this()](beast::error_code e) { self->tick(e); });
  }

  // Beast permits one async_write at a time on a stream. A size of 1 after the push means no write
  // is under way, so this call starts one; otherwise the completion handler picks the text up.
  void write(std::string text) {
    queue_.push_back(std::move(text));
    if (queue_.size() == 1) write_next();
  }

  void write_next() {
    // The buffer points into the front string, so that string stays queued until the write
    // completes. Pushing to the back of a deque leaves references to its elements valid.
    ws_.async_write(asio::buffer(queue_.front()), [self = shared_from_this()](beast::error_code error, std::size_t) {
      if (error) return self->fail();
      self->queue_.pop_front();
      if (!self->queue_.empty()) self->write_next();
    });
  }

  // Counts the failure and starts nothing further. During the join phase one error is enough to
  // end the wait in main.
  void fail() { ++stats_.errors; }

  websocket::stream<beast::tcp_stream> ws_;
  asio::steady_timer timer_;
  Stats& stats_;
  int roomSize_;
  std::string roomId_;
  std::string invite_;
  int index_;
  std::string memberId_;
  std::uint64_t seq_ = 0;
  std::chrono::milliseconds period_{250};
  beast::flat_buffer buffer_;
  std::deque<std::string> queue_;
  std::unordered_map<std::string, std::uint64_t> lastSeen_;
};

// Accepts the text when the whole of it is a number within min and max: "5x", "+5" and an empty
// string are refused. out may already be overwritten when the range check fails, so use it only on
// true.
bool parse_int(const char* text, int min, int max, int& out) {
  std::string_view view(text);
  auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), out);
  return error == std::errc() && end == view.data() + view.size() && out >= min && out <= max;
}

// Starts the server on a free loopback port; returns its pid and port.
bool start_server(const std::string& path, pid_t& pid, std::uint16_t& port) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return false;
  pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // The child's standard output becomes the pipe, on which the parent expects the port as the
    // first line. Port 0 asks the system for a free one.
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[0]);
    close(pipeFds[1]);
    execl(path.c_str(), path.c_str(), "--port", "0", static_cast<char*>(nullptr));
    // Reached when exec fails. _exit skips the exit handlers and buffered output copied from the
    // parent; the closed pipe then gives the parent an empty line, which parse_int refuses.
    _exit(127);
  }
  // Without this the parent would itself hold a write end, and the read below would not see end of
  // file if the child died early.
  close(pipeFds[1]);
  std::string line;
  char c = 0;
  while (read(pipeFds[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  close(pipeFds[0]);
  int value = 0;
  if (!parse_int(line.c_str(), 1, 65535, value)) return false;
  port = static_cast<std::uint16_t>(value);
  return true;
}

struct ProcessUsage {
  double cpuSeconds = 0;
  long rssKiB = 0;
  long peakKiB = 0;
};

ProcessUsage read_usage(pid_t pid) {
  ProcessUsage usage;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The second field is the program name in parentheses and may contain spaces or a parenthesis,
  // so fields are counted from the last closing one. Skipping two characters lands on field 3,
  // which is why the loop starts at 3.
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
    // Fields 14 and 15 are user and system time in clock ticks. At 100 ticks per second, 250 and
    // 50 make 3 seconds.
    usage.cpuSeconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") status >> usage.rssKiB;
    if (key == "VmHWM:") status >> usage.peakKiB;
  }
  return usage;
}

// Takes a copy because it sorts. The index is rounded down without interpolation: for 10 values
// and p = 0.99, 8.91 becomes 8, the ninth smallest. No samples give 0.
double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
  return values[index];
}

// Creates one Room with a blocking HTTP request on its own io_context, and returns its id and
// invite code. A status other than 200 or a body that is not JSON gives two empty strings, which
// main detects by the empty id.
std::pair<std::string, std::string> create_room(std::uint16_t port, int members) {
  asio::io_context io;
  beast::tcp_stream stream(io);
  stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  Json body{{"name", "Load room"}, {"mapId", "customs"}, {"mode", "pve"}, {"language", "en"},
            {"maxParticipants", std::max(2, members)}, {"isPublic", false}, {"mapDataRevision", "m"},
            {"taskDataRevision", "t"}};
  http::request<http::string_body> request{http::verb::post, "/rooms", 11};
  request.set(http::field::host, "127.0.0.1");
  request.set(http::field::content_type, "application/json");
  request.body() = body.dump();
  request.prepare_payload();
  http::write(stream, request);
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(stream, buffer, response);
  Json created = Json::parse(response.body(), nullptr, false);
  if (response.result_int() != 200 || created.is_discarded()) return {};
  return {created["metadata"]["roomId"], created["inviteCode"]};
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    bool ok = value != nullptr;
    if (arg == "--server" && ok) options.server = value;
    else if (arg == "--rooms" && ok) ok = parse_int(value, 1, 400, options.rooms);
    else if (arg == "--members" && ok) ok = parse_int(value, 1, 20, options.members);
    else if (arg == "--rate" && ok) ok = parse_int(value, 1, 20, options.rate);
    else if (arg == "--seconds" && ok) ok = parse_int(value, 1, 120, options.seconds);
    else ok = false;
    if (!ok) {
      std::cerr << "usage: room_server_load --server PATH [--rooms 1-400] [--members 1-20] [--rate 1-20] [--seconds 1-120]\n";
      return 2;
    }
    // Steps over the value just used; the loop's own increment then moves to the next flag.
    ++i;
  }
  if (options.server.empty()) {
    std::cerr << "room_server_load: --server PATH to halvane-room-server is required\n";
    return 2;
  }
  // Each member needs a socket here and another in the server. Raising the soft limit before
  // start_server matters, because the child inherits it through fork and exec.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }

  pid_t pid = 0;
  std::uint16_t port = 0;
  if (!start_server(options.server, pid, port)) {
    std::cerr << "room_server_load: could not start " << options.server << "\n";
    return 1;
  }
  int status = 0;
  // Stops the server and reaps it, then passes the exit code through. Returns after a successful
  // start go through here so that the child is not left running.
  auto finish = [&](int code) {
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
    return code;
  };

  asio::io_context io;
  Stats stats;
  std::vector<std::shared_ptr<Member>> members;
  for (int r = 0; r < options.rooms; ++r) {
    auto [roomId, invite] = create_room(port, options.members);
    if (roomId.empty()) {
      std::cerr << "room_server_load: creating a Room failed\n";
      return finish(1);
    }
    for (int m = 0; m < options.members; ++m) {
      // The index runs across Rooms: with five members each, member 3 of Room 2 gets 13.
      members.push_back(std::make_shared<Member>(io, stats, options.members, roomId, invite, r * options.members + m));
    }
  }
  for (auto& member : members) member->start(port);
  auto deadline = Clock::now() + std::chrono::seconds(30);
  // Handlers run inside run_for, so the counters are checked again every 50 ms. The wait ends when
  // everyone has joined, at the first error or after 30 seconds.
  while (stats.joined < static_cast<int>(members.size()) && Clock::now() < deadline && stats.errors == 0) {
    io.run_for(std::chrono::milliseconds(50));
  }
  if (stats.joined < static_cast<int>(members.size())) {
    std::cerr << "room_server_load: only " << stats.joined << " of " << members.size() << " members joined\n";
    return finish(1);
  }

  // Read after the joins, so that creating Rooms and connecting do not count towards the reported
  // CPU time.
  ProcessUsage before = read_usage(pid);
  auto started = Clock::now();
  stats.running = true;
  // The fixed seed gives the same offsets on each run, and spreading them over one period keeps
  // the members from sending all at once.
  std::mt19937 phases(7);
  // Whole milliseconds: a rate of 3 gives 333, slightly more than three updates per second.
  auto period = std::chrono::milliseconds(1000 / options.rate);
  for (auto& member : members) {
    member->start_sending(period, std::chrono::milliseconds(phases() % static_cast<unsigned>(period.count())));
  }
  io.run_for(std::chrono::seconds(options.seconds));
  stats.running = false;
  io.run_for(std::chrono::seconds(2));  // let the last updates arrive
  // Includes the two seconds of draining, as does the second CPU reading, so the two cover the
  // same span. CPU use of 3 seconds over 32 is reported as about 9.4 percent of one core.
  double wall = std::chrono::duration<double>(Clock::now() - started).count();
  ProcessUsage after = read_usage(pid);
  for (auto& member : members) member->stop();
  io.run_for(std::chrono::milliseconds(200));

  Json report{{"rooms", options.rooms},
              {"membersPerRoom", options.members},
              {"updatesPerMemberPerSecond", options.rate},
              {"seconds", options.seconds},
              {"updatesSent", stats.sent},
              {"updatesDeliveredToAll", stats.allMembersUs.size()},
              {"undelivered", stats.pending.size()},
              {"errors", stats.errors},
              {"receiptP50Ms", percentile(stats.receiptUs, 0.50) / 1000},
              {"receiptP99Ms", percentile(stats.receiptUs, 0.99) / 1000},
              {"allMembersP50Ms", percentile(stats.allMembersUs, 0.50) / 1000},
              {"allMembersP99Ms", percentile(stats.allMembersUs, 0.99) / 1000},
              {"serverCpuPercent", 100.0 * (after.cpuSeconds - before.cpuSeconds) / wall},
              {"serverRssMiB", static_cast<double>(after.rssKiB) / 1024},
              {"serverPeakRssMiB", static_cast<double>(after.peakKiB) / 1024}};
  std::cout << report.dump(2) << "\n";
  // Requires at least one send, so a run in which nothing happened does not pass as a success.
  bool complete = stats.errors == 0 && stats.pending.empty() && stats.sent > 0;
  return finish(complete ? 0 : 1);
}

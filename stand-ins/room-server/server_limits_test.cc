// The server under abuse, over real loopback sockets: sockets that never join, a full server,
// a member that stops reading, oversized frames and floods.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "close_codes.h"
#include "server.h"

namespace room {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

std::string frame(const std::string& type, const Json& payload) {
  return Json{{"protocolMajor", 3}, {"protocolMinor", 2}, {"message", {{"type", type}, {"payload", payload}}}}.dump();
}

class LimitsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Thousands of sockets, each end in this process.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }

  void start(ServerOptions options) {
    options.hub.identity_key = "key";
    options.threads = 2;
    server_ = std::make_unique<Server>(options);
    ASSERT_EQ(server_->start(), "");
    port_ = server_->port();
  }

  tcp::endpoint endpoint() const { return tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_); }

  // Creates a Room; returns (room id, invite code).
  std::pair<std::string, std::string> create_room(int max_participants = 5) {
    asio::io_context io;
    beast::tcp_stream stream(io);
    stream.connect(endpoint());
    http::request<http::string_body> request{http::verb::post, "/rooms", 11};
    request.set(http::field::host, "127.0.0.1");
    request.set(http::field::content_type, "application/json");
    request.body() = Json{
        {"name", "Night raid"},
        {"mapId", "customs"},
        {"mode", "pve"},
        {"language", "en"},
        {"maxParticipants", max_participants},
        {"isPublic", false},
        {"mapDataRevision", "m1"},
        {"taskDataRevision",
         "t1"}}.dump();
    request.prepare_payload();
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    Json created = Json::parse(response.body());
    return {created["metadata"]["roomId"], created["inviteCode"]};
  }

  static std::string intent(const std::string& room_id, const std::string& invite, const std::string& name,
                            const std::string& session = "session-1") {
    return frame("room.join.intent", Json{{"roomId", room_id},
                                          {"access", {{"kind", "invite"}, {"inviteCode", invite}}},
                                          {"clientId", "client-" + name},
                                          {"sessionId", session},
                                          {"displayName", name},
                                          {"color", "#112233"},
                                          {"language", "en"},
                                          {"mode", "pve"},
                                          {"platform", "browser"}});
  }

  // A blocking member: hello and join, then the acceptance's payload.
  struct Member {
    explicit Member(asio::io_context& io) : ws(io) {}
    websocket::stream<tcp::socket> ws;
    std::string member_id;
    Json read_frame() {
      beast::flat_buffer buffer;
      ws.read(buffer);
      return Json::parse(beast::buffers_to_string(buffer.data()));
    }
    // Reads until a frame of `type`; returns its payload.
    Json read_until(const std::string& type) {
      for (;;) {
        Json value = read_frame();
        if (value["message"]["type"] == type) return value["message"]["payload"];
      }
    }
  };

  std::unique_ptr<Member> join(asio::io_context& io, const std::string& room_id, const std::string& invite,
                               const std::string& name, const std::string& session = "session-1",
                               const std::function<void(tcp::socket&)>& prepare = {}) {
    auto member = std::make_unique<Member>(io);
    member->ws.next_layer().open(tcp::v4());
    if (prepare) prepare(member->ws.next_layer());
    member->ws.next_layer().connect(endpoint());
    member->ws.handshake("127.0.0.1", "/rooms/" + room_id + "/ws");
    member->ws.write(asio::buffer(frame("client.hello", Json{{"features", {"state-patches"}}})));
    member->ws.write(asio::buffer(intent(room_id, invite, name, session)));
    member->member_id = member->read_until("room.join.accepted")["memberId"];
    return member;
  }

  // Runs `io` until `done` or the deadline. `done` is asked once per round and never again after
  // it said yes: some checks open a socket.
  static bool run_until(asio::io_context& io, const std::function<bool()>& done, std::chrono::seconds limit) {
    auto deadline = Clock::now() + limit;
    for (;;) {
      if (done()) return true;
      if (Clock::now() >= deadline) return false;
      io.restart();
      io.run_for(std::chrono::milliseconds(20));
    }
  }

  std::unique_ptr<Server> server_;
  std::uint16_t port_ = 0;
};

// A socket that upgrades and then only listens, recording how the server ended it.
struct Silent : std::enable_shared_from_this<Silent> {
  explicit Silent(asio::io_context& io) : ws(io) {}
  void open(const tcp::endpoint& at, const std::string& room_id, int& opened) {
    ws.next_layer().async_connect(at, [self = shared_from_this(), room_id, &opened](beast::error_code error) {
      if (error) return;
      self->ws.async_handshake("127.0.0.1", "/rooms/" + room_id + "/ws", [self, &opened](beast::error_code e) {
        if (e) return;
        ++opened;
        self->listen();
      });
    });
  }
  void listen() {
    ws.async_read(buffer, [self = shared_from_this()](beast::error_code error, std::size_t) {
      if (!error) {
        self->buffer.consume(self->buffer.size());
        return self->listen();
      }
      self->ended = true;
      self->end_error = error;
      self->ended_at = Clock::now();
      if (error == websocket::error::closed) self->reason = self->ws.reason();
    });
  }
  websocket::stream<tcp::socket> ws;
  beast::flat_buffer buffer;
  bool ended = false;
  beast::error_code end_error;
  Clock::time_point ended_at;
  websocket::close_reason reason;
};

TEST_F(LimitsTest, SocketsThatNeverJoinAreClosedAndCannotLockJoinsOut) {
  // The join timeout must outlast opening every socket, or the oldest time out before the
  // member comes and nothing has to give way; sanitizer builds on a loaded machine open slowly.
  constexpr int kSilent = 1000;
  ServerOptions options;
  options.max_connections = kSilent;
  options.max_per_address = 0;
  options.join_timeout_ms = 20000;
  start(options);
  auto [room_id, invite] = create_room();

  asio::io_context io;
  std::vector<std::shared_ptr<Silent>> silent;
  int opened = 0;
  for (int i = 0; i < kSilent; ++i) {
    silent.push_back(std::make_shared<Silent>(io));
    silent.back()->open(endpoint(), room_id, opened);
  }
  ASSERT_TRUE(run_until(
      io, [&] { return opened == kSilent; }, std::chrono::seconds(60)))
      << opened << " opened";
  io.poll();
  for (auto& s : silent) ASSERT_FALSE(s->ended) << "a socket ended before the member came: " << s->end_error.message();

  // The server is at its cap with sockets that never joined; a real member still gets in.
  asio::io_context member_io;
  auto member = join(member_io, room_id, invite, "Ann");
  auto joined_at = Clock::now();
  EXPECT_FALSE(member->member_id.empty());

  ASSERT_TRUE(run_until(
      io,
      [&] {
        for (auto& s : silent)
          if (!s->ended) return false;
        return true;
      },
      std::chrono::seconds(60)));
  int gave_way = 0, timed_out = 0;
  for (auto& s : silent) {
    if (s->reason.code == kCloseTryLater && s->reason.reason == kReasonServerFull) ++gave_way;
    if (s->reason.code == kClosePolicy && s->reason.reason == kReasonJoinTimeout) {
      ++timed_out;
      EXPECT_GT(s->ended_at, joined_at);
    }
  }
  EXPECT_EQ(gave_way, 1);  // the oldest made room for the join
  EXPECT_EQ(timed_out, kSilent - 1);

  // The joined member was never at risk: it still answers.
  member->ws.write(asio::buffer(frame("protocol.ping", Json{{"sentAt", ""}})));
  EXPECT_EQ(member->read_until("protocol.pong"), (Json{{"sentAt", ""}}));
}

TEST_F(LimitsTest, FullServerAndBusyAddressRefuseUpgradesWithRetryAfter) {
  struct Case {
    std::size_t max_connections;
    std::size_t max_per_address;
    int status;
    const char* code;
  };
  for (const Case& c : {Case{2, 0, 503, "SERVER_BUSY"}, Case{100, 2, 429, "TOO_MANY_CONNECTIONS"}}) {
    ServerOptions options;
    options.max_connections = c.max_connections;
    options.max_per_address = c.max_per_address;
    start(options);
    // Named variables, not a structured binding: lambdas below capture them, which clang 14 cannot do.
    const std::pair<std::string, std::string> created = create_room();
    const std::string& room_id = created.first;
    const std::string& invite = created.second;
    asio::io_context io;
    auto first = join(io, room_id, invite, "Ann");
    auto second = join(io, room_id, invite, "Bob");

    websocket::stream<tcp::socket> third(io);
    third.next_layer().connect(endpoint());
    websocket::response_type response;
    beast::error_code error;
    third.handshake(response, "127.0.0.1", "/rooms/" + room_id + "/ws", error);
    EXPECT_EQ(error, websocket::error::upgrade_declined) << c.code;
    EXPECT_EQ(response.result_int(), c.status);
    EXPECT_EQ(response[http::field::retry_after], std::to_string(kRetryAfterSeconds));
    EXPECT_EQ(Json::parse(response.body())["code"], c.code);

    // A seat given back is a seat free again.
    first->ws.close(websocket::close_code::normal);
    EXPECT_TRUE(run_until(
        io,
        [&] {
          websocket::stream<tcp::socket> retry(io);
          retry.next_layer().connect(endpoint());
          beast::error_code e;
          retry.handshake("127.0.0.1", "/rooms/" + room_id + "/ws", e);
          return !e;
        },
        std::chrono::seconds(10)))
        << c.code;
    server_.reset();
  }
}

// Many clients upgrade and join at once against a small cap: a seat is counted before the upgrade
// is answered, so at no moment do more members hold one than the cap, and nobody who got the
// acceptance is then turned away.
TEST_F(LimitsTest, UpgradesRacingForASmallCapNeverGetPastIt) {
  constexpr std::size_t kCap = 3;
  constexpr int kClients = 24;
  ServerOptions options;
  options.max_connections = kCap;
  options.max_per_address = 0;
  start(options);
  // Named variables, not a structured binding: lambdas below capture them, which clang 14 cannot do.
  const std::pair<std::string, std::string> created = create_room(20);
  const std::string& room_id = created.first;
  const std::string& invite = created.second;

  struct Outcome {
    int status = 0;  // refused upgrades: the HTTP status
    std::string retry_after;
    std::uint16_t close_code = 0;
    std::string close_reason;
    bool accepted = false;
    bool answers_afterwards = false;
  };
  std::vector<Outcome> outcomes(kClients);
  std::vector<std::unique_ptr<asio::io_context>> ios;
  ios.reserve(kClients);
  std::vector<std::unique_ptr<Member>> members(kClients);
  for (int i = 0; i < kClients; ++i) ios.push_back(std::make_unique<asio::io_context>());
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  threads.reserve(kClients);
  for (int i = 0; i < kClients; ++i) {
    threads.emplace_back([&, i] {
      Outcome& outcome = outcomes[i];
      auto member = std::make_unique<Member>(*ios[i]);
      member->ws.next_layer().connect(endpoint());
      ++ready;
      while (!go) std::this_thread::yield();
      websocket::response_type response;
      beast::error_code error;
      member->ws.handshake(response, "127.0.0.1", "/rooms/" + room_id + "/ws", error);
      if (error) {
        outcome.status = static_cast<int>(response.result_int());
        outcome.retry_after = std::string(response[http::field::retry_after]);
        return;
      }
      std::string name = "Racer " + std::to_string(i);
      member->ws.write(asio::buffer(frame("client.hello", Json{{"features", {"state-patches"}}})), error);
      if (!error) member->ws.write(asio::buffer(intent(room_id, invite, name, "session-" + std::to_string(i))), error);
      while (!error) {
        beast::flat_buffer buffer;
        member->ws.read(buffer, error);
        if (error) break;
        Json value = Json::parse(beast::buffers_to_string(buffer.data()));
        if (value["message"]["type"] == "room.join.accepted") {
          outcome.accepted = true;
          members[i] = std::move(member);
          return;
        }
      }
      if (error == websocket::error::closed) {
        outcome.close_code = member->ws.reason().code;
        outcome.close_reason = member->ws.reason().reason.c_str();
      }
    });
  }
  while (ready < kClients) std::this_thread::yield();
  go = true;
  for (auto& thread : threads) thread.join();

  // Everyone accepted still holds the seat: a ping is answered.
  std::size_t seated = 0;
  for (int i = 0; i < kClients; ++i) {
    if (!outcomes[i].accepted) continue;
    ++seated;
    beast::error_code error;
    members[i]->ws.write(asio::buffer(frame("protocol.ping", Json{{"sentAt", ""}})), error);
    while (!error) {
      beast::flat_buffer buffer;
      members[i]->ws.read(buffer, error);
      if (!error && Json::parse(beast::buffers_to_string(buffer.data()))["message"]["type"] == "protocol.pong") {
        outcomes[i].answers_afterwards = true;
        break;
      }
    }
  }
  EXPECT_GE(seated, 1u);
  EXPECT_LE(seated, kCap);
  for (int i = 0; i < kClients; ++i) {
    const Outcome& o = outcomes[i];
    if (o.accepted) {
      EXPECT_TRUE(o.answers_afterwards) << "client " << i << " was accepted and then lost its seat";
    } else if (o.status != 0) {
      EXPECT_EQ(o.status, 503) << "client " << i;
      EXPECT_EQ(o.retry_after, std::to_string(kRetryAfterSeconds)) << "client " << i;
    } else {
      EXPECT_EQ(o.close_code, kCloseTryLater) << "client " << i << ": " << o.close_reason;
      EXPECT_EQ(o.close_reason, kReasonServerFull) << "client " << i;
    }
  }
}

TEST_F(LimitsTest, AMemberThatStopsReadingIsClosedWhileTheOthersKeepReceiving) {
  ServerOptions options;
  options.send_queue_bytes = std::size_t{256} * 1024;
  options.slow_reader_ms = 1'000;
  options.close_grace_ms = 30'000;
  start(options);
  auto [room_id, invite] = create_room();
  asio::io_context io;
  auto drawer = join(io, room_id, invite, "Drawer");
  auto watcher = join(io, room_id, invite, "Watcher");
  // The paused member's kernel buffer is small, so its queue on the server fills soon.
  auto paused = join(io, room_id, invite, "Paused", "session-p",
                     [](tcp::socket& socket) { socket.set_option(asio::socket_base::receive_buffer_size(4096)); });

  // Every stroke patch carries all strokes so far: the traffic grows quickly.
  Json points = Json::array();
  for (int i = 0; i < 300; ++i) points.push_back(Json{{"x", i % 100}, {"y", 50}, {"z", 0}});
  bool paused_gone = false;
  int strokes = 0;
  for (; strokes < 160 && !paused_gone; ++strokes) {
    drawer->ws.write(asio::buffer(frame("room.stroke.create", Json{{"strokeId", "s" + std::to_string(strokes)},
                                                                   {"mapId", "customs"},
                                                                   {"points", points},
                                                                   {"createdAt", "2026-01-01T00:00:00.000Z"}})));
    // The watcher reads every patch; the one that shows the paused member disconnected ends the loop.
    for (Json changes = watcher->read_until("room.state.patch")["changes"];;) {
      if (changes.contains("members")) {
        for (const Json& m : changes["members"]) {
          if (m["memberId"] == paused->member_id && m["isConnected"] == false) paused_gone = true;
        }
      }
      if (changes.contains("strokes")) {
        EXPECT_EQ(changes["strokes"].size(), static_cast<std::size_t>(strokes + 1));
        break;
      }
      changes = watcher->read_until("room.state.patch")["changes"];
    }
    drawer->read_until("room.state.patch");
  }
  ASSERT_TRUE(paused_gone) << "after " << strokes << " strokes";

  // Reading again, the paused member finds what was in flight and then the close with its reason.
  beast::error_code error;
  for (;;) {
    beast::flat_buffer buffer;
    paused->ws.read(buffer, error);
    if (error) break;
  }
  EXPECT_EQ(error, websocket::error::closed);
  EXPECT_EQ(paused->ws.reason().code, kCloseSlowReader);
  EXPECT_EQ(paused->ws.reason().reason, kReasonSlowReader);

  // Its client rejoins as usual and gets the whole state afresh.
  auto rejoined = std::make_unique<Member>(io);
  rejoined->ws.next_layer().connect(endpoint());
  rejoined->ws.handshake("127.0.0.1", "/rooms/" + room_id + "/ws");
  rejoined->ws.write(asio::buffer(frame("client.hello", Json{{"features", {"state-patches"}}})));
  rejoined->ws.write(asio::buffer(intent(room_id, invite, "Paused", "session-p")));
  Json accepted = rejoined->read_until("room.join.accepted");
  EXPECT_EQ(accepted["memberId"], paused->member_id);
  EXPECT_EQ(accepted["state"]["strokes"].size(), static_cast<std::size_t>(strokes));
}

// Two members place 500 pins in bursts, each whole-list patch up to about 100 KB; readers that
// keep reading get every pin and stay, however far over the limit the traffic goes, and only the
// member that stopped reading is closed.
TEST_F(LimitsTest, FastWritersNeverCutHonestReadersOnlyAStoppedOne) {
  ServerOptions options;
  options.send_queue_bytes = std::size_t{64} * 1024;  // below one whole pin list, so every reader is over it at times
  options.slow_reader_ms = 2'000;
  options.frames_per_second = 5'000;  // the writers' bursts are not floods here
  options.frame_burst = 20'000;
  options.close_grace_ms = 30'000;
  start(options);
  auto [room_id, invite] = create_room(6);
  asio::io_context io;
  std::vector<std::unique_ptr<Member>> writers;
  writers.push_back(join(io, room_id, invite, "Writer A", "session-a"));
  writers.push_back(join(io, room_id, invite, "Writer B", "session-b"));
  std::vector<std::unique_ptr<Member>> readers;
  readers.push_back(join(io, room_id, invite, "Reader C", "session-c"));
  readers.push_back(join(io, room_id, invite, "Reader D", "session-d"));
  auto paused = join(io, room_id, invite, "Paused", "session-p",
                     [](tcp::socket& socket) { socket.set_option(asio::socket_base::receive_buffer_size(4096)); });

  constexpr int kPins = 500;
  constexpr int kBurst = 25;
  auto pin = [](const std::string& id) {
    return frame("room.pin.create", Json{{"pinId", id},
                                         {"mapId", "customs"},
                                         {"type", "pin"},
                                         {"coordinate", {{"x", 10}, {"y", 20}, {"z", 0}}},
                                         {"memo", ""},
                                         {"createdAt", "2026-01-01T00:00:00.000Z"}});
  };
  struct Seen {
    std::size_t pins = 0;
    bool paused_gone = false;
    std::string error;
  };
  // Reads patches until the Room holds `until` pins (and, for a reader, the paused member is gone).
  auto read_patches = [&](Member& member, Seen& seen, std::size_t until, bool wait_for_paused) {
    try {
      while (seen.pins < until || (wait_for_paused && !seen.paused_gone)) {
        Json changes = member.read_until("room.state.patch")["changes"];
        if (changes.contains("manualPins")) seen.pins = changes["manualPins"].size();
        for (const Json& m : changes.value("members", Json::array())) {
          if (m["memberId"] == paused->member_id && m["isConnected"] == false) seen.paused_gone = true;
        }
      }
    } catch (const std::exception& e) {
      seen.error = std::string(e.what()) + " (close " + std::to_string(member.ws.reason().code) + ")";
    }
  };
  std::vector<Seen> writer_seen(2), reader_seen(2);
  std::vector<std::thread> threads;
  for (std::size_t r = 0; r < readers.size(); ++r) {
    threads.emplace_back([&, r] { read_patches(*readers[r], reader_seen[r], kPins, true); });
  }
  for (std::size_t w = 0; w < writers.size(); ++w) {
    threads.emplace_back([&, w] {
      // A burst, then the writer reads until the Room holds it, as a page does while it draws.
      for (int sent = 0; sent < kPins / 2 && writer_seen[w].error.empty();) {
        for (int i = 0; i < kBurst; ++i, ++sent) {
          beast::error_code error;
          writers[w]->ws.write(asio::buffer(pin("w" + std::to_string(w) + "-" + std::to_string(sent))), error);
          if (error) writer_seen[w].error = error.message();
        }
        read_patches(*writers[w], writer_seen[w], static_cast<std::size_t>(sent), false);
      }
      read_patches(*writers[w], writer_seen[w], kPins, false);
    });
  }
  for (auto& thread : threads) thread.join();

  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(writer_seen[i].error, "") << "writer " << i;
    EXPECT_EQ(writer_seen[i].pins, static_cast<std::size_t>(kPins)) << "writer " << i;
    EXPECT_EQ(reader_seen[i].error, "") << "reader " << i;
    EXPECT_EQ(reader_seen[i].pins, static_cast<std::size_t>(kPins)) << "reader " << i;
    EXPECT_TRUE(reader_seen[i].paused_gone) << "reader " << i;
  }
  // Everyone who kept reading still holds the seat.
  for (Member* member : {writers[0].get(), writers[1].get(), readers[0].get(), readers[1].get()}) {
    beast::error_code error;
    member->ws.write(asio::buffer(frame("protocol.ping", Json{{"sentAt", ""}})), error);
    ASSERT_FALSE(error) << error.message();
    member->read_until("protocol.pong");
  }
  beast::error_code error;
  for (;;) {
    beast::flat_buffer buffer;
    paused->ws.read(buffer, error);
    if (error) break;
  }
  EXPECT_EQ(error, websocket::error::closed);
  EXPECT_EQ(paused->ws.reason().code, kCloseSlowReader);
}

TEST_F(LimitsTest, OversizedFramesAndFloodsGetACloseFrameWithTheirCode) {
  ServerOptions options;
  start(options);
  auto [room_id, invite] = create_room();
  struct Case {
    const char* name;
    std::vector<std::string> frames;
    std::uint16_t code;
  };
  std::vector<std::string> flood(20'000, frame("protocol.ping", Json{{"sentAt", ""}}));
  for (const Case& c : {Case{"8 MB frame", {std::string(std::size_t{8} * 1024 * 1024, 'x')}, kCloseTooBig},
                        Case{"20,000 frames", flood, kClosePolicy}}) {
    asio::io_context io;
    auto sender = std::make_shared<Silent>(io);
    int opened = 0;
    sender->open(endpoint(), room_id, opened);
    ASSERT_TRUE(run_until(
        io, [&] { return opened == 1; }, std::chrono::seconds(10)));
    // Writes go on while the server's answer is read; the server may stop reading them at any time.
    auto next = std::make_shared<std::size_t>(0);
    auto write = std::make_shared<std::function<void()>>();
    *write = [&, next, write] {
      if (*next == c.frames.size()) return;
      sender->ws.async_write(asio::buffer(c.frames[(*next)++]), [write](beast::error_code error, std::size_t) {
        if (!error) (*write)();
      });
    };
    (*write)();
    ASSERT_TRUE(run_until(
        io, [&] { return sender->ended; }, std::chrono::seconds(30)))
        << c.name;
    EXPECT_EQ(sender->reason.code, c.code) << c.name << ": " << sender->end_error.message();
    *write = nullptr;
  }
}

}  // namespace
}  // namespace room

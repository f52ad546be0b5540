// The Beast edge over real loopback sockets: HTTP, the socket upgrade and its origin check.
#include "server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace room {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Each test gets its own Server, started before the body and destroyed after it, so a test can
// count exactly the rooms it made itself.
class ServerTest : public ::testing::Test {
 protected:
  // start() reports a failure as text, and ASSERT_EQ leaves SetUp on any such text, so the test
  // body is skipped. The port is read only after a successful start.
  void SetUp() override {
    ServerOptions options;
    options.hub.identity_key = "key";
    options.threads = 2;
    server_ = std::make_unique<Server>(options);
    ASSERT_EQ(server_->start(), "");
    port_ = server_->port();
  }
  void TearDown() override { server_.reset(); }

  // Sends one request over a fresh connection and blocks until the whole answer is in. The stream
  // is local, so the connection closes on return and no state carries over between calls. The
  // Beast calls take no error code, so a network failure throws and fails the test.
  http::response<http::string_body> request(http::verb verb, const std::string& target, const std::string& body = "",
                                            const std::string& origin = "") {
    asio::io_context io;
    beast::tcp_stream stream(io);
    stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
    http::request<http::string_body> request{verb, target, 11};
    request.set(http::field::host, "127.0.0.1");
    if (!origin.empty()) request.set(http::field::origin, origin);
    // prepare_payload() derives Content-Length from the body, so it must come after the
    // assignment. Without that header the server would read the request as having no body.
    if (!body.empty()) {
      request.set(http::field::content_type, "application/json");
      request.body() = body;
      request.prepare_payload();
    }
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    return response;
  }

  std::unique_ptr<Server> server_;
  std::uint16_t port_ = 0;
};

Json envelope(const std::string& type, const Json& payload) {
  return Json{{"protocolMajor", 3}, {"protocolMinor", 2}, {"message", {{"type", type}, {"payload", payload}}}};
}

TEST_F(ServerTest, CreatesOverHttpAndJoinsOverAWebSocket) {
  Json body{{"name", "Night raid"}, {"mapId", "customs"}, {"mode", "pve"},           {"language", "en"},
            {"maxParticipants", 5}, {"isPublic", false},  {"mapDataRevision", "m1"}, {"taskDataRevision", "t1"}};
  auto created = request(http::verb::post, "/rooms", body.dump(), "http://localhost:5173");
  ASSERT_EQ(created.result_int(), 200) << created.body();
  EXPECT_EQ(created[http::field::access_control_allow_origin], "http://localhost:5173");
  Json room = Json::parse(created.body());
  std::string room_id = room["metadata"]["roomId"];

  asio::io_context io;
  websocket::stream<tcp::socket> ws(io);
  ws.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
  // The synchronous handshake throws if the upgrade is declined. It sends no Origin header, unlike
  // the creation request above.
  ws.handshake("127.0.0.1", "/rooms/" + room_id + "/ws");
  ws.write(asio::buffer(envelope("client.hello", Json{{"features", {"state-patches"}}}).dump()));
  // The room was created with isPublic false, so the join presents the inviteCode from the
  // creation reply along with the room's id.
  Json intent{{"roomId", room_id},      {"access", {{"kind", "invite"}, {"inviteCode", room["inviteCode"]}}},
              {"clientId", "client-1"}, {"sessionId", "session-1"},
              {"displayName", "Ann"},   {"color", "#112233"},
              {"language", "en"},       {"mode", "pve"},
              {"platform", "browser"}};
  ws.write(asio::buffer(envelope("room.join.intent", intent).dump()));
  std::vector<std::string> types;
  // Both messages were written before anything is read, so this also checks that the replies come
  // back in order. Each read appends to its buffer, hence a new one per message. The reads set no
  // timeout, so a missing reply would block here.
  for (int i = 0; i < 2; ++i) {
    beast::flat_buffer buffer;
    ws.read(buffer);
    types.push_back(Json::parse(beast::buffers_to_string(buffer.data()))["message"]["type"]);
  }
  EXPECT_EQ(types, (std::vector<std::string>{"server.hello", "room.join.accepted"}));
  ws.close(websocket::close_code::normal);
}

TEST_F(ServerTest, RoomsOnEveryThreadAreFoundByIdInviteAndDirectory) {
  std::vector<std::pair<std::string, std::string>> rooms;  // Rooms land on both threads in turn
  // The first three rooms are pve and the last three pvp, so creation order is the reverse of the
  // order the directory query below must return.
  for (int i = 0; i < 6; ++i) {
    Json body{{"name", "Raid " + std::to_string(i)},
              {"mapId", "customs"},
              {"mode", i < 3 ? "pve" : "pvp"},
              {"language", "en"},
              {"maxParticipants", 5},
              {"isPublic", true},
              {"mapDataRevision", "m1"},
              {"taskDataRevision", "t1"}};
    Json created = Json::parse(request(http::verb::post, "/rooms", body.dump()).body());
    rooms.emplace_back(created["metadata"]["roomId"], created["inviteCode"]);
  }
  // Every lookup opens its own connection, so it may be served by a different thread from the one
  // holding the room. Both routes must still lead to the same id.
  for (const auto& [id, invite] : rooms) {
    EXPECT_EQ(Json::parse(request(http::verb::get, "/rooms/" + id + "/preview").body())["preview"]["roomId"], id);
    EXPECT_EQ(Json::parse(request(http::verb::get, "/invites/" + invite + "/preview").body())["preview"]["roomId"], id);
  }
  EXPECT_EQ(request(http::verb::get, "/invites/NOSUCHCODE/preview").result_int(), 404);
  // The preferred mode sorts the list but doesn't filter it: all six rooms come back, pvp at
  // indexes 0 to 2 and pve at 3 to 5.
  Json listed =
      Json::parse(request(http::verb::get, "/public-rooms?preferredMode=pvp&preferredLanguage=en").body())["rooms"];
  // The size is checked first because the loop below would pass on an empty list.
  ASSERT_EQ(listed.size(), 6u);
  for (std::size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(listed[i]["mode"], i < 3 ? "pvp" : "pve") << i;
}

TEST_F(ServerTest, RefusesSocketsFromForeignOriginsAndOversizedBodies) {
  asio::io_context io;
  websocket::stream<tcp::socket> ws(io);
  ws.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
  // The decorator edits the upgrade request as it is built, so it has to be set before
  // handshake().
  ws.set_option(websocket::stream_base::decorator(
      [](websocket::request_type& request) { request.set(http::field::origin, "https://evil.example"); }));
  // Passing an error code keeps the expected refusal from throwing. Any answer other than a switch
  // to the WebSocket protocol sets it.
  beast::error_code error;
  ws.handshake("127.0.0.1", "/rooms/ANY/ws", error);
  EXPECT_TRUE(error);

  // The 40,000 bytes are not valid JSON either, so the 413 shows that size is judged before the
  // content is parsed.
  auto big = request(http::verb::post, "/rooms", std::string(40'000, 'x'));
  EXPECT_EQ(big.result_int(), 413);
  EXPECT_EQ(Json::parse(big.body())["code"], "BODY_TOO_LARGE");
}

// Directory, invite and create requests travel from hub to hub; stopping the server while many
// are under way must end them all without touching what the server has already freed.
TEST_F(ServerTest, StopsWithRequestsInFlightBetweenHubs) {
  Json body{{"name", "Raid"},       {"mapId", "customs"}, {"mode", "pve"},           {"language", "en"},
            {"maxParticipants", 5}, {"isPublic", true},   {"mapDataRevision", "m1"}, {"taskDataRevision", "t1"}};
  for (int i = 0; i < 4; ++i) request(http::verb::post, "/rooms", body.dump());

  asio::io_context io;
  // A client that keeps one request in flight: connect, write, read, count, then ask again on the
  // same connection. Each handler holds self, so the stream and buffers outlive the operation
  // using them. The first error ends the chain, because no further operation is started.
  struct Client : std::enable_shared_from_this<Client> {
    Client(asio::io_context& context, const std::string& target, http::verb verb, std::string text)
        : stream(context), request{verb, target, 11} {
      request.set(http::field::host, "127.0.0.1");
      request.keep_alive(true);
      if (!text.empty()) {
        request.set(http::field::content_type, "application/json");
        request.body() = std::move(text);
      }
      request.prepare_payload();
    }
    // Kept apart from the constructor because shared_from_this() needs a shared_ptr that already
    // owns the object. The counter is held by reference and must outlive the loop thread.
    void start(const tcp::endpoint& at, std::atomic<int>& answered) {
      stream.async_connect(at, [self = shared_from_this(), &answered](beast::error_code error) {
        if (!error) self->ask(answered);
      });
    }
    void ask(std::atomic<int>& answered) {
      http::async_write(stream, request, [self = shared_from_this(), &answered](beast::error_code error, std::size_t) {
        if (error) return;
        // The read expects a message without earlier contents, so the last answer's fields and
        // body are cleared. The buffer is kept, since it may hold bytes beyond that answer.
        self->response = {};
        http::async_read(self->stream, self->buffer, self->response,
                         [self, &answered](beast::error_code e, std::size_t) {
                           if (e) return;
                           ++answered;
                           self->ask(answered);
                         });
      });
    }
    beast::tcp_stream stream;
    http::request<http::string_body> request;
    http::response<http::string_body> response;
    beast::flat_buffer buffer;
  };
  // Counted on the clients' loop, read here.
  std::atomic<int> answered{0};
  std::vector<std::shared_ptr<Client>> clients;
  tcp::endpoint at(asio::ip::make_address("127.0.0.1"), port_);
  // Sixteen rounds of three kinds make 48 connections, mixing directory reads, failed invite
  // lookups and room creation.
  for (int i = 0; i < 16; ++i) {
    clients.push_back(
        std::make_shared<Client>(io, "/public-rooms?preferredMode=pve&preferredLanguage=en", http::verb::get, ""));
    clients.push_back(std::make_shared<Client>(io, "/invites/NOSUCHCODE/preview", http::verb::get, ""));
    clients.push_back(std::make_shared<Client>(io, "/rooms", http::verb::post, body.dump()));
  }
  // The connects are queued before the loop thread starts, because an io_context with no work
  // returns from run_for() at once.
  for (auto& client : clients) client->start(at, answered);
  std::thread loop([&] { io.run_for(std::chrono::seconds(30)); });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // With 48 clients, 200 answers means a little over four rounds each on average, so the load is
  // well under way. The deadline turns a stalled server into a failed count below.
  while (answered < 200 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  server_.reset();  // mid-stream: every client has a request out
  // The join lets the clients see their connections end, and it must precede the checks and the
  // destruction of what the handlers refer to.
  loop.join();
  EXPECT_GE(answered, 200);
  // stopped() is true only if the loop ran out of work. Had run_for() hit its 30 seconds with an
  // operation still pending, it would be false.
  EXPECT_TRUE(io.stopped()) << "a connection outlived the server";
}

}  // namespace
}  // namespace room

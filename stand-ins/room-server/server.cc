#include "server.h"

#include <sodium.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <unordered_map>
#include <variant>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "room_limits.h"

namespace room {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

constexpr std::size_t kMaxQueuedFrames = 4096;
constexpr std::size_t kMaxSocketMessageBytes = 1024 * 1024;

std::uint32_t SodiumRandom(std::uint32_t bound) { return randombytes_uniform(bound); }

}  // namespace

Now CurrentTime() {
  using namespace std::chrono;
  Now now;
  now.ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  auto wall = system_clock::now();
  std::time_t seconds = system_clock::to_time_t(wall);
  auto millis = duration_cast<milliseconds>(wall.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
  now.iso = text;
  return now;
}

class SocketSession;

struct Server::Impl : std::enable_shared_from_this<Server::Impl> {
  Impl(asio::io_context& context, ServerOptions serverOptions)
      : io(context), options(std::move(serverOptions)), hub(SodiumRandom, options.hub), acceptor(context), ticker(context) {}

  asio::io_context& io;
  ServerOptions options;
  Hub hub;
  tcp::acceptor acceptor;
  asio::steady_timer ticker;
  std::uint64_t nextConnection = 1;
  std::unordered_map<std::uint64_t, std::weak_ptr<SocketSession>> sockets;

  void Accept();
  void Tick();
  void Execute(const Actions& actions);
};

class SocketSession : public std::enable_shared_from_this<SocketSession> {
 public:
  SocketSession(std::shared_ptr<Server::Impl> server, tcp::socket socket, std::uint64_t id)
      : server_(std::move(server)), ws_(std::move(socket)), id_(id) {}

  void Run(http::request<http::string_body> request) {
    // Protocol pings find peers that vanished without a close, so their seats enter the grace period.
    websocket::stream_base::timeout timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
    timeouts.idle_timeout = std::chrono::seconds(90);
    timeouts.keep_alive_pings = true;
    ws_.set_option(timeouts);
    ws_.read_message_max(kMaxSocketMessageBytes);
    ws_.async_accept(request, [self = shared_from_this()](beast::error_code error) { self->OnAccept(error); });
  }

  void Send(std::shared_ptr<const std::string> text, std::int64_t delayMs) {
    if (delayMs <= 0) return Enqueue(Item{std::move(text)});
    auto timer = std::make_shared<asio::steady_timer>(ws_.get_executor(), std::chrono::milliseconds(delayMs));
    timer->async_wait([self = shared_from_this(), timer, text = std::move(text)](beast::error_code error) mutable {
      if (!error) self->Enqueue(Item{std::move(text)});
    });
  }

  void Close(std::uint16_t code, std::string reason) { Enqueue(Item{websocket::close_reason(static_cast<websocket::close_code>(code), reason)}); }

  void Drop() {
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

 private:
  using Item = std::variant<std::shared_ptr<const std::string>, websocket::close_reason>;

  void OnAccept(beast::error_code error) {
    if (error) return Finish();
    Read();
  }

  void Read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code error, std::size_t) { self->OnRead(error); });
  }

  void OnRead(beast::error_code error) {
    if (error) return Finish();
    std::string text = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    server_->Execute(server_->hub.Receive(id_, text, CurrentTime()));
    if (!finished_) Read();
  }

  void Enqueue(Item item) {
    if (finished_ || closing_) return;
    if (queue_.size() >= kMaxQueuedFrames) return Drop();  // a reader this slow only grows memory
    queue_.push_back(std::move(item));
    if (queue_.size() == 1) WriteNext();
  }

  void WriteNext() {
    Item& item = queue_.front();
    if (auto* reason = std::get_if<websocket::close_reason>(&item)) {
      closing_ = true;
      ws_.async_close(*reason, [self = shared_from_this()](beast::error_code) { self->queue_.clear(); });
      return;
    }
    ws_.text(true);
    ws_.async_write(asio::buffer(*std::get<std::shared_ptr<const std::string>>(item)), [self = shared_from_this()](beast::error_code error, std::size_t) {
      if (error) return self->Finish();
      self->queue_.pop_front();
      if (!self->queue_.empty()) self->WriteNext();
    });
  }

  void Finish() {
    if (finished_) return;
    finished_ = true;
    server_->sockets.erase(id_);
    server_->Execute(server_->hub.Closed(id_, CurrentTime()));
  }

  std::shared_ptr<Server::Impl> server_;
  websocket::stream<beast::tcp_stream> ws_;
  std::uint64_t id_;
  beast::flat_buffer buffer_;
  std::deque<Item> queue_;
  bool finished_ = false;
  bool closing_ = false;
};

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(std::shared_ptr<Server::Impl> server, tcp::socket socket)
      : server_(std::move(server)), stream_(std::move(socket)) {}

  void Run() { Read(); }

 private:
  void Read() {
    parser_.emplace();
    parser_->body_limit(kMaxHttpBodyBytes);
    parser_->header_limit(16 * 1024);
    stream_.expires_after(std::chrono::seconds(30));
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code error, std::size_t) {
      self->OnRead(error);
    });
  }

  void OnRead(beast::error_code error) {
    if (error == http::error::body_limit) {
      return Write(Error(413, "BODY_TOO_LARGE", "Request body is too large"), false);
    }
    if (error) return Shutdown();
    http::request<http::string_body> request = parser_->release();
    std::string origin(request[http::field::origin]);
    beast::error_code ignored;
    bool loopback = stream_.socket().remote_endpoint(ignored).address().is_loopback();

    if (websocket::is_upgrade(request)) {
      std::string roomId = SocketRoomId(std::string(request.target()));
      if (roomId.empty()) return Write(Error(404, "NOT_FOUND", "No such socket endpoint"), false);
      // Browsers always send Origin on a socket; other callers (tests, tools) may not.
      if (!origin.empty() && !IsAllowedOrigin(origin, server_->options.http)) {
        return Write(Error(403, "ORIGIN_NOT_ALLOWED", "This origin may not use the Room server"), false);
      }
      if (server_->sockets.size() >= kMaxConnections) {
        return Write(Error(503, "SERVER_BUSY", "The server holds the most connections it can"), false);
      }
      std::uint64_t id = server_->nextConnection++;
      server_->hub.Open(id, roomId);
      stream_.expires_never();
      auto session = std::make_shared<SocketSession>(server_, stream_.release_socket(), id);
      server_->sockets[id] = session;
      session->Run(std::move(request));
      return;
    }

    HttpRequest input;
    input.method = std::string(request.method_string());
    input.target = std::string(request.target());
    input.origin = origin;
    input.contentType = std::string(request[http::field::content_type]);
    input.body = std::move(request.body());
    input.fromLoopback = loopback;
    HttpResponse output = HandleHttp(server_->hub, input, server_->options.http, CurrentTime());
    server_->Execute(output.actions);
    http::response<http::string_body> response{static_cast<http::status>(output.status), request.version()};
    response.set(http::field::server, "halvane-room-server");
    for (const auto& [name, value] : output.headers) response.set(name, value);
    response.body() = std::move(output.body);
    response.prepare_payload();
    Write(std::move(response), request.keep_alive());
  }

  http::response<http::string_body> Error(int status, const std::string& code, const std::string& message) {
    http::response<http::string_body> response{static_cast<http::status>(status), 11};
    response.set(http::field::content_type, "application/json");
    response.body() = Json{{"message", message}, {"code", code}}.dump();
    response.prepare_payload();
    return response;
  }

  void Write(http::response<http::string_body> response, bool keepAlive) {
    response.keep_alive(keepAlive);
    auto shared = std::make_shared<http::response<http::string_body>>(std::move(response));
    http::async_write(stream_, *shared, [self = shared_from_this(), shared, keepAlive](beast::error_code error, std::size_t) {
      if (error || !keepAlive) return self->Shutdown();
      self->Read();
    });
  }

  void Shutdown() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  }

  std::shared_ptr<Server::Impl> server_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
};

void Server::Impl::Accept() {
  acceptor.async_accept(asio::make_strand(io), [self = shared_from_this()](beast::error_code error, tcp::socket socket) {
    if (!error) {
      // Small frames go out at once; waiting to coalesce them only adds latency.
      beast::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      std::make_shared<HttpSession>(self, std::move(socket))->Run();
    }
    if (self->acceptor.is_open()) self->Accept();
  });
}

void Server::Impl::Tick() {
  ticker.expires_after(std::chrono::seconds(1));
  ticker.async_wait([self = shared_from_this()](beast::error_code error) {
    if (error) return;
    self->Execute(self->hub.Tick(CurrentTime()));
    self->Tick();
  });
}

void Server::Impl::Execute(const Actions& actions) {
  for (const Action& action : actions) {
    auto it = sockets.find(action.connection);
    if (it == sockets.end()) continue;
    auto session = it->second.lock();
    if (!session) continue;
    switch (action.kind) {
      case Action::Kind::kSend: session->Send(action.text, action.delayMs); break;
      case Action::Kind::kClose: session->Close(action.code, action.reason); break;
      case Action::Kind::kDrop: session->Drop(); break;
    }
  }
}

Server::Server(asio::io_context& io, ServerOptions options) : impl_(std::make_shared<Impl>(io, std::move(options))) {}

Server::~Server() {
  beast::error_code ignored;
  impl_->acceptor.close(ignored);
  impl_->ticker.cancel();
}

std::string Server::Start() {
  beast::error_code error;
  auto address = asio::ip::make_address(impl_->options.host, error);
  if (error) return "invalid listen address " + impl_->options.host;
  tcp::endpoint endpoint(address, impl_->options.port);
  impl_->acceptor.open(endpoint.protocol(), error);
  if (!error) impl_->acceptor.set_option(asio::socket_base::reuse_address(true), error);
  if (!error) impl_->acceptor.bind(endpoint, error);
  if (!error) impl_->acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error) return "cannot listen on " + impl_->options.host + ":" + std::to_string(impl_->options.port) + ": " + error.message();
  impl_->Accept();
  impl_->Tick();
  return {};
}

std::uint16_t Server::port() const { return impl_->acceptor.local_endpoint().port(); }

}  // namespace room

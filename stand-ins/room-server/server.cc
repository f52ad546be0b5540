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

std::uint32_t sodium_random(std::uint32_t bound) { return randombytes_uniform(bound); }

}  // namespace

Now current_time() {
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
      : io(context), options(std::move(serverOptions)), hub(sodium_random, options.hub), acceptor(context), ticker(context) {}

  asio::io_context& io;
  ServerOptions options;
  Hub hub;
  tcp::acceptor acceptor;
  asio::steady_timer ticker;
  std::uint64_t nextConnection = 1;
  std::unordered_map<std::uint64_t, std::weak_ptr<SocketSession>> sockets;

  void accept();
  void tick();
  void execute(const Actions& actions);
};

class SocketSession : public std::enable_shared_from_this<SocketSession> {
 public:
  SocketSession(std::shared_ptr<Server::Impl> server, tcp::socket socket, std::uint64_t id)
      : server_(std::move(server)), ws_(std::move(socket)), id_(id) {}

  void run(http::request<http::string_body> request) {
    // Protocol pings find peers that vanished without a close, so their seats enter the grace period.
    websocket::stream_base::timeout timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
    timeouts.idle_timeout = std::chrono::seconds(90);
    timeouts.keep_alive_pings = true;
    ws_.set_option(timeouts);
    ws_.read_message_max(kMaxSocketMessageBytes);
    ws_.async_accept(request, [self = shared_from_this()](beast::error_code error) { self->on_accept(error); });
  }

  void send(std::shared_ptr<const std::string> text, std::int64_t delayMs) {
    if (delayMs <= 0) return enqueue(Item{std::move(text)});
    auto timer = std::make_shared<asio::steady_timer>(ws_.get_executor(), std::chrono::milliseconds(delayMs));
    timer->async_wait([self = shared_from_this(), timer, text = std::move(text)](beast::error_code error) mutable {
      if (!error) self->enqueue(Item{std::move(text)});
    });
  }

  void close(std::uint16_t code, std::string reason) { enqueue(Item{websocket::close_reason(static_cast<websocket::close_code>(code), reason)}); }

  void drop() {
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

 private:
  using Item = std::variant<std::shared_ptr<const std::string>, websocket::close_reason>;

  void on_accept(beast::error_code error) {
    if (error) return finish();
    read();
  }

  void read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code error, std::size_t) { self->on_read(error); });
  }

  void on_read(beast::error_code error) {
    if (error) return finish();
    std::string text = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    server_->execute(server_->hub.receive(id_, text, current_time()));
    if (!finished_) read();
  }

  void enqueue(Item item) {
    if (finished_ || closing_) return;
    if (queue_.size() >= kMaxQueuedFrames) return drop();  // a reader this slow only grows memory
    queue_.push_back(std::move(item));
    if (queue_.size() == 1) write_next();
  }

  void write_next() {
    Item& item = queue_.front();
    if (auto* reason = std::get_if<websocket::close_reason>(&item)) {
      closing_ = true;
      ws_.async_close(*reason, [self = shared_from_this()](beast::error_code) { self->queue_.clear(); });
      return;
    }
    ws_.text(true);
    ws_.async_write(asio::buffer(*std::get<std::shared_ptr<const std::string>>(item)), [self = shared_from_this()](beast::error_code error, std::size_t) {
      if (error) return self->finish();
      self->queue_.pop_front();
      if (!self->queue_.empty()) self->write_next();
    });
  }

  void finish() {
    if (finished_) return;
    finished_ = true;
    server_->sockets.erase(id_);
    server_->execute(server_->hub.closed(id_, current_time()));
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

  void run() { read(); }

 private:
  void read() {
    parser_.emplace();
    parser_->body_limit(kMaxHttpBodyBytes);
    parser_->header_limit(16 * 1024);
    stream_.expires_after(std::chrono::seconds(30));
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code error, std::size_t) {
      self->on_read(error);
    });
  }

  void on_read(beast::error_code error) {
    if (error == http::error::body_limit) {
      return write(error_response(413, "BODY_TOO_LARGE", "Request body is too large"), false);
    }
    if (error) return shutdown();
    http::request<http::string_body> request = parser_->release();
    std::string origin(request[http::field::origin]);
    beast::error_code ignored;
    bool loopback = stream_.socket().remote_endpoint(ignored).address().is_loopback();

    if (websocket::is_upgrade(request)) {
      std::string roomId = socket_room_id(std::string(request.target()));
      if (roomId.empty()) return write(error_response(404, "NOT_FOUND", "No such socket endpoint"), false);
      // Browsers always send Origin on a socket; other callers (tests, tools) may not.
      if (!origin.empty() && !is_allowed_origin(origin, server_->options.http)) {
        return write(error_response(403, "ORIGIN_NOT_ALLOWED", "This origin may not use the Room server"), false);
      }
      if (server_->sockets.size() >= kMaxConnections) {
        return write(error_response(503, "SERVER_BUSY", "The server holds the most connections it can"), false);
      }
      std::uint64_t id = server_->nextConnection++;
      server_->hub.open(id, roomId);
      stream_.expires_never();
      auto session = std::make_shared<SocketSession>(server_, stream_.release_socket(), id);
      server_->sockets[id] = session;
      session->run(std::move(request));
      return;
    }

    HttpRequest input;
    input.method = std::string(request.method_string());
    input.target = std::string(request.target());
    input.origin = origin;
    input.contentType = std::string(request[http::field::content_type]);
    input.body = std::move(request.body());
    input.fromLoopback = loopback;
    HttpResponse output = handle_http(server_->hub, input, server_->options.http, current_time());
    server_->execute(output.actions);
    http::response<http::string_body> response{static_cast<http::status>(output.status), request.version()};
    response.set(http::field::server, "halvane-room-server");
    for (const auto& [name, value] : output.headers) response.set(name, value);
    response.body() = std::move(output.body);
    response.prepare_payload();
    write(std::move(response), request.keep_alive());
  }

  http::response<http::string_body> error_response(int status, const std::string& code, const std::string& message) {
    http::response<http::string_body> response{static_cast<http::status>(status), 11};
    response.set(http::field::content_type, "application/json");
    response.body() = Json{{"message", message}, {"code", code}}.dump();
    response.prepare_payload();
    return response;
  }

  void write(http::response<http::string_body> response, bool keepAlive) {
    response.keep_alive(keepAlive);
    auto shared = std::make_shared<http::response<http::string_body>>(std::move(response));
    http::async_write(stream_, *shared, [self = shared_from_this(), shared, keepAlive](beast::error_code error, std::size_t) {
      if (error || !keepAlive) return self->shutdown();
      self->read();
    });
  }

  void shutdown() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  }

  std::shared_ptr<Server::Impl> server_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
};

void Server::Impl::accept() {
  acceptor.async_accept(asio::make_strand(io), [self = shared_from_this()](beast::error_code error, tcp::socket socket) {
    if (!error) {
      // Small frames go out at once; waiting to coalesce them only adds latency.
      beast::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      std::make_shared<HttpSession>(self, std::move(socket))->run();
    }
    if (self->acceptor.is_open()) self->accept();
  });
}

void Server::Impl::tick() {
  ticker.expires_after(std::chrono::seconds(1));
  ticker.async_wait([self = shared_from_this()](beast::error_code error) {
    if (error) return;
    self->execute(self->hub.tick(current_time()));
    self->tick();
  });
}

void Server::Impl::execute(const Actions& actions) {
  for (const Action& action : actions) {
    auto it = sockets.find(action.connection);
    if (it == sockets.end()) continue;
    auto session = it->second.lock();
    if (!session) continue;
    switch (action.kind) {
      case Action::Kind::kSend: session->send(action.text, action.delayMs); break;
      case Action::Kind::kClose: session->close(action.code, action.reason); break;
      case Action::Kind::kDrop: session->drop(); break;
    }
  }
}

Server::Server(asio::io_context& io, ServerOptions options) : impl_(std::make_shared<Impl>(io, std::move(options))) {}

Server::~Server() {
  beast::error_code ignored;
  impl_->acceptor.close(ignored);
  impl_->ticker.cancel();
}

std::string Server::start() {
  beast::error_code error;
  auto address = asio::ip::make_address(impl_->options.host, error);
  if (error) return "invalid listen address " + impl_->options.host;
  tcp::endpoint endpoint(address, impl_->options.port);
  impl_->acceptor.open(endpoint.protocol(), error);
  if (!error) impl_->acceptor.set_option(asio::socket_base::reuse_address(true), error);
  if (!error) impl_->acceptor.bind(endpoint, error);
  if (!error) impl_->acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error) return "cannot listen on " + impl_->options.host + ":" + std::to_string(impl_->options.port) + ": " + error.message();
  impl_->accept();
  impl_->tick();
  return {};
}

std::uint16_t Server::port() const { return impl_->acceptor.local_endpoint().port(); }

}  // namespace room

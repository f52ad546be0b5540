/*
 * Takes TCP connections on the first loop and deals them out to the shards in turn. There an
 * HttpSession reads requests: plain ones go to one or more hubs through answer_http, and an
 * upgrade becomes a SocketSession on the shard that owns its Room, with the socket moved across
 * threads if needed. Work for a shard is posted to its loop, and the answer is posted back to the
 * asking session's loop, so hub and session state need no lock; only a few atomics and the
 * admission are shared. Shutdown stops and joins the threads first, then cuts sessions loose, then
 * drops handlers loop by loop.
 */
#include "server.h"

#include <sched.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "close_codes.h"
#include "shard.h"
#include "socket_session.h"

namespace room {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

std::uint32_t sodium_random(std::uint32_t bound) { return randombytes_uniform(bound); }

// A thread's loop that can drop its pending handlers on demand: a handler of one loop may hold a
// socket of another, so every loop drops its handlers before any loop is destroyed.
class Loop : public asio::io_context {
 public:
  // The hint 1 tells Asio that a single thread will run this loop.
  Loop() : asio::io_context(1) {}
  // The base class keeps shutdown() protected; it destroys pending handlers without running them.
  void drop_handlers() { shutdown(); }
};

}  // namespace

// The affinity mask comes first, so a process pinned to 2 of 16 cores gets 2. hardware_concurrency
// may report 0 for "unknown", which becomes 1 so that there is at least one loop.
std::size_t usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<std::size_t>(count);
  }
  unsigned count = std::thread::hardware_concurrency();
  return count == 0 ? 1 : count;
}

// Two clocks on purpose: ms comes from the steady clock, so differences between two readings
// survive a change of the system time, while iso is UTC wall time. Don't compare one with the
// other.
Now current_time() {
  using namespace std::chrono;
  Now now;
  now.ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  auto wall = system_clock::now();
  std::time_t seconds = system_clock::to_time_t(wall);
  // Taken from the same wall reading as the seconds, so the two parts can't come from different
  // moments: 1,700,000,000,123 ms leaves 123, printed as ".123Z".
  auto millis = duration_cast<milliseconds>(wall.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  // A usual result has 24 characters; seven ints at their widest (11 each) with 7 separators and
  // the terminator need 85, which still fits.
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
  now.iso = text;
  return now;
}

struct Server::Impl {
  explicit Impl(ServerOptions server_options)
      : options(std::move(server_options)), thread_count(options.threads == 0 ? usable_cores() : options.threads),
        admission(AdmissionLimits{options.max_connections, options.max_per_address}) {
    // A loop per thread and a shard per loop: a Room's sockets, timers and hub share one thread,
    // so nothing on the update path takes a lock or wakes another thread.
    SocketLimits limits{options.join_timeout_ms, options.send_queue_bytes, options.frames_per_second,
                        options.frame_burst,     options.close_grace_ms,   options.slow_reader_ms};
    for (std::size_t i = 0; i < thread_count; ++i) {
      loops.push_back(std::make_unique<Loop>());
      HubOptions hub = options.hub;
      hub.shard = i;
      hub.shards = thread_count;
      // Rounded up so that a small limit doesn't leave a hub with no Rooms: 10 Rooms over 4
      // threads give (10 + 3) / 4 = 3 per hub, so the hubs together may hold 12.
      hub.max_rooms = (options.max_rooms + thread_count - 1) / thread_count;
      shards.push_back(std::make_unique<Shard>(*loops.back(), i, sodium_random, hub, limits, admission));
    }
    // The acceptor and its retry timer share the first loop, so their handlers run on one thread
    // and can't overlap.
    acceptor.emplace(*loops[0]);
    accept_retry.emplace(*loops[0]);
  }

  // The number of shards is fixed once the constructor is done, so an id keeps mapping to the same
  // shard; a change at run time would split a Room.
  Shard& shard_for_room(const std::string& room_id) { return *shards[shard_of(room_id, shards.size())]; }

  // Runs `work` on a shard's thread, then `done` with its answer on `back`'s thread.
  template <class Result>
  void on_shard(Shard& shard, std::function<Result(Shard&)> work, asio::any_io_executor back,
                std::function<void(Result)> done) {
    // post doesn't run its handler inline, even when the caller is already on the shard's thread,
    // so `done` can't run before on_shard has returned.
    asio::post(shard.executor, [&shard, work = std::move(work), back, done = std::move(done)]() mutable {
      Result result = work(shard);
      asio::post(back, [result = std::move(result), done = std::move(done)]() mutable { done(std::move(result)); });
    });
  }

  // State of a request that is put to one hub after another; it is shared by the successive steps
  // of ask_in_turn.
  struct HubSearch {
    std::size_t first = 0;
    bool create = false;
    std::function<HttpResponse(Shard&)> handle;
    asio::any_io_executor back;
    std::function<void(HttpResponse)> done;
  };
  // `tried` counts the hubs already asked, starting from 0.
  void ask_in_turn(const std::shared_ptr<HubSearch>& search, std::size_t tried);

  void accept();
  void answer_http(const HttpRequest& request, const asio::any_io_executor& back,
                   std::function<void(HttpResponse)> done);

  // Declared before the loop: handlers it still holds at its end release slots and sessions into these.
  ServerOptions options;
  // Worked out from options in the initializer list, as is the admission, so both must stay
  // declared after options.
  std::size_t thread_count;
  std::atomic<std::uint64_t> next_connection{1};
  // Advanced by accept on the first loop and by answer_http on the asking session's thread, hence
  // atomic. The two share one sequence, so new Rooms don't land on strictly consecutive shards.
  std::atomic<std::size_t> next_shard{0};
  std::atomic<std::size_t> http_sessions{0};
  SharedAdmission admission;
  std::vector<std::unique_ptr<Loop>> loops;
  std::vector<std::unique_ptr<Shard>> shards;
  // Optional because they can be built only once the first loop exists. Being declared after the
  // loops, they are destroyed before them.
  std::optional<tcp::acceptor> acceptor;
  std::optional<asio::steady_timer> accept_retry;
  // Keeps run() from returning when a loop has nothing to do for the moment.
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> keep_running;
  std::vector<std::thread> threads;
  bool running = false;
};

namespace {

// Builds the JSON error for requests refused before they reach a hub. Retry-After is sent only
// when a number of seconds is given.
http::response<http::string_body> error_reply(int status, const std::string& code, const std::string& message,
                                              std::optional<int> retry_after_seconds = std::nullopt) {
  http::response<http::string_body> response{static_cast<http::status>(status), 11};
  response.set(http::field::server, "halvane-room-server");
  response.set(http::field::content_type, "application/json");
  if (retry_after_seconds) response.set(http::field::retry_after, std::to_string(*retry_after_seconds));
  response.body() = Json{{"message", message}, {"code", code}}.dump();
  response.prepare_payload();
  return response;
}

// A connection before (or without) the WebSocket upgrade: reads requests, answers them through the hubs.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(Server::Impl& server, Shard& shard, tcp::socket socket)
      : server_(server), shard_(shard), stream_(std::move(socket)) {
    // Counts the session for as long as a handler holds it; accept reads this from the first
    // loop's thread.
    ++server_.http_sessions;
  }
  ~HttpSession() { --server_.http_sessions; }

  void run() { read(); }

 private:
  void read() {
    // A parser serves one message, so each request gets a new one. buffer_ stays, since it may
    // already hold the start of the next request.
    parser_.emplace();
    parser_->body_limit(kMaxHttpBodyBytes);
    parser_->header_limit(16 * 1024);
    // One deadline for the whole request, including the idle wait for the next one on a kept-alive
    // connection. When it passes, the stream closes the socket and the read ends with an error.
    stream_.expires_after(std::chrono::milliseconds(server_.options.join_timeout_ms));
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code error, std::size_t) { self->on_read(error); });
  }

  void on_read(beast::error_code error) {
    if (error == http::error::body_limit) {
      // The rest of the body is still unread on the connection, so it can't be reused for another
      // request.
      return write(error_reply(413, "BODY_TOO_LARGE", "Request body is too large"), false);
    }
    if (error) return shutdown();
    http::request<http::string_body> request = parser_->release();
    if (websocket::is_upgrade(request)) return upgrade(std::move(request));

    HttpRequest input;
    input.method = std::string(request.method_string());
    input.target = std::string(request.target());
    input.origin = std::string(request[http::field::origin]);
    input.content_type = std::string(request[http::field::content_type]);
    input.body = std::move(request.body());
    beast::error_code ignored;
    input.from_loopback = stream_.socket().remote_endpoint(ignored).address().is_loopback();
    unsigned version = request.version();
    bool keep_alive = request.keep_alive();
    // No deadline while the hubs work on the answer; write() sets a new one.
    stream_.expires_never();
    server_.answer_http(input, stream_.get_executor(),
                        [self = shared_from_this(), version, keep_alive](HttpResponse output) {
                          http::response<http::string_body> response{static_cast<http::status>(output.status), version};
                          response.set(http::field::server, "halvane-room-server");
                          for (const auto& [name, value] : output.headers) response.set(name, value);
                          response.body() = std::move(output.body);
                          response.prepare_payload();
                          self->write(std::move(response), keep_alive);
                        });
  }

  // Checks run from path to origin to admission, so a request refused for its path or origin takes
  // no seat. Once a seat is granted, the socket leaves this session for good and no more HTTP is
  // read from it.
  void upgrade(http::request<http::string_body> request) {
    std::string room_id = normalize_room_code(socket_room_id(std::string(request.target())));
    if (room_id.empty()) return write(error_reply(404, "NOT_FOUND", "No such socket endpoint"), false);
    // Browsers always send Origin on a socket; other callers (tests, tools) may not.
    std::string origin(request[http::field::origin]);
    if (!origin.empty() && !is_allowed_origin(origin, server_.options.http)) {
      return write(error_reply(403, "ORIGIN_NOT_ALLOWED", "This origin may not use the Room server"), false);
    }
    beast::error_code ignored;
    std::string address = stream_.socket().remote_endpoint(ignored).address().to_string();
    std::uint64_t id = server_.next_connection++;
    Shard& owner = server_.shard_for_room(room_id);
    // The ticket carries the owner's index beside the id, so that a later eviction knows which
    // shard to ask.
    Admitted admitted = server_.admission.admit(AdmissionTicket{id, owner.index}, address);
    if (admitted.verdict == Admitted::Verdict::kAddressFull) {
      return write(
          error_reply(429, "TOO_MANY_CONNECTIONS", "Too many connections from this address", kRetryAfterSeconds),
          false);
    }
    if (admitted.verdict == Admitted::Verdict::kServerFull) {
      return write(error_reply(503, "SERVER_BUSY", "The server holds the most connections it can", kRetryAfterSeconds),
                   false);
    }
    // From here the seat travels by move with the connection, through the early returns below as
    // well, until the SocketSession takes it.
    AdmissionSlot slot(server_.admission, id);
    // Admission may make room by giving up another connection. That one can live on a shard other
    // than this one or the new owner, hence the lookup by its ticket.
    if (admitted.evict) {
      server_.shards[admitted.evict->shard]->close_socket(admitted.evict->connection, kCloseTryLater,
                                                          kReasonServerFull);
    }
    stream_.expires_never();
    tcp::socket socket = stream_.release_socket();
    if (&owner == &shard_) {
      std::make_shared<SocketSession>(owner, std::move(socket), id, std::move(slot))->run(request, room_id);
      return;
    }
    // The Room lives on another thread: the socket moves to that thread's loop.
    beast::error_code error;
    // Must be read before release(), which leaves the socket object closed; assign() on the other
    // side needs it to adopt the descriptor.
    auto protocol = socket.local_endpoint(error).protocol();
    int handle = error ? -1 : socket.release(error);
    // On a failed lookup the descriptor is still in `socket`, whose destructor closes it.
    if (error || handle < 0) return;
    // The descriptor travels bare; should the handler never run, it is still closed.
    auto owned = std::shared_ptr<int>(new int(handle), [](int* fd) {
      if (*fd >= 0) ::close(*fd);
      delete fd;
    });
    asio::post(owner.executor,
               [&owner, protocol, owned, id, room_id, request = std::move(request), slot = std::move(slot)]() mutable {
                 beast::error_code assign_error;
                 tcp::socket moved(owner.executor);
                 moved.assign(protocol, *owned, assign_error);
                 // `owned` still has the descriptor here and closes it. Only after a successful
                 // assign is it set to -1, so that the deleter doesn't close a socket in use.
                 if (assign_error) return;
                 *owned = -1;
                 std::make_shared<SocketSession>(owner, std::move(moved), id, std::move(slot))->run(request, room_id);
               });
  }

  void write(http::response<http::string_body> response, bool keep_alive) {
    response.keep_alive(keep_alive);
    // async_write only refers to the message, so the handler holds it until the write has ended.
    auto shared = std::make_shared<http::response<http::string_body>>(std::move(response));
    stream_.expires_after(std::chrono::milliseconds(server_.options.join_timeout_ms));
    http::async_write(stream_, *shared,
                      [self = shared_from_this(), shared, keep_alive](beast::error_code error, std::size_t) {
                        if (error || !keep_alive) return self->shutdown();
                        self->read();
                      });
  }

  // Ends the sending side only, so an answer already written still reaches the client. The
  // descriptor is closed when the last handler lets go of the session.
  void shutdown() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  }

  Server::Impl& server_;
  Shard& shard_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
};

}  // namespace

// Picks the hubs by the request's scope: the Room's own shard, the whole set with merged answers,
// one after another, or the first shard for the rest. `done` runs on `back`.
void Server::Impl::answer_http(const HttpRequest& request, const asio::any_io_executor& back,
                               std::function<void(HttpResponse)> done) {
  // Copies the request, because the caller's object may be gone by the time a shard runs this.
  auto handle = [request, this](Shard& shard) {
    HttpResponse output = handle_http(shard.hub, request, options.http, current_time());
    // The actions belong to this shard and run on its thread; they are cleared so that only the
    // reply itself travels back.
    shard.execute(output.actions);
    output.actions.clear();
    return output;
  };
  HttpScope scope = http_scope(request);
  std::size_t count = shards.size();
  if (scope.kind == HttpScope::Kind::kRoom) {
    return on_shard<HttpResponse>(shard_for_room(scope.room_id), handle, back, std::move(done));
  }
  if (scope.kind == HttpScope::Kind::kMerged) {
    // These need no lock, since the callbacks run on `back`, a loop with one thread. Each part
    // goes to its shard's index, so the merge sees shard order whatever order the answers arrive
    // in; with 4 shards, the fourth answer brings `remaining` to 0 and merges.
    auto parts = std::make_shared<std::vector<HttpResponse>>(count);
    auto remaining = std::make_shared<std::size_t>(count);
    auto finished = std::make_shared<std::function<void(HttpResponse)>>(std::move(done));
    for (std::size_t i = 0; i < count; ++i) {
      on_shard<HttpResponse>(*shards[i], handle, back, [=](HttpResponse part) {
        (*parts)[i] = std::move(part);
        if (--*remaining == 0) (*finished)(merge_public_rooms(request, *parts));
      });
    }
    return;
  }
  // A new Room goes to the next hub with space; an invite is looked for hub by hub.
  bool create = request.method == "POST" && scope.kind == HttpScope::Kind::kAny;
  bool search = scope.kind == HttpScope::Kind::kFirstFound;
  std::size_t first = create ? next_shard++ % count : 0;
  if (!create && !search) return on_shard<HttpResponse>(*shards[first], handle, back, std::move(done));
  ask_in_turn(std::make_shared<HubSearch>(HubSearch{first, create, handle, back, std::move(done)}), 0);
}

// Only the handler in flight holds the search, so a server stopping halfway frees it with that handler.
void Server::Impl::ask_in_turn(const std::shared_ptr<HubSearch>& search, std::size_t tried) {
  std::size_t count = shards.size();
  on_shard<HttpResponse>(*shards[(search->first + tried) % count], search->handle, search->back,
                         [this, search, tried, count](HttpResponse output) {
                           // A full hub (503) sends a creation on, and a miss (404) sends a search
                           // on; another status is final. With 4 hubs and first = 2 the order is
                           // 2, 3, 0, 1, and the last hub's answer goes out whatever it is.
                           bool try_next = search->create ? output.status == 503 : output.status == 404;
                           if (try_next && tried + 1 < count) return ask_in_turn(search, tried + 1);
                           search->done(std::move(output));
                         });
}

void Server::Impl::accept() {
  Shard& target = *shards[next_shard++ % shards.size()];
  // The socket is bound to the target's loop from the start, although the acceptor runs on the
  // first one, so it needs no move before HTTP begins.
  auto peer = std::make_shared<tcp::socket>(target.executor);
  acceptor->async_accept(*peer, [this, &target, peer](beast::error_code error) {
    // Returning without another accept() ends the chain once the acceptor is closed.
    if (error == asio::error::operation_aborted || !acceptor->is_open()) return;
    if (error) {
      // Out of descriptors, most likely: wait a little instead of spinning on the error.
      accept_retry->expires_after(std::chrono::milliseconds(100));
      accept_retry->async_wait([this](beast::error_code wait_error) {
        if (!wait_error) accept();
      });
      return;
    }
    // Connections not yet upgraded are capped apart from the sockets: a burst of them past a small
    // socket cap still gets its answer (a 503 for an upgrade) instead of a bare close.
    if (http_sessions.load() >= std::max(options.max_connections, kMinHttpConnections)) {
      beast::error_code ignored;
      peer->close(ignored);
    } else {
      // Small frames go out at once; waiting to coalesce them only adds latency.
      beast::error_code ignored;
      peer->set_option(tcp::no_delay(true), ignored);
      // The session starts on the target's thread, where its reads and writes will complete.
      asio::post(target.executor, [this, &target, peer]() mutable {
        std::make_shared<HttpSession>(*this, target, std::move(*peer))->run();
      });
    }
    accept();
  });
}

Server::Server(ServerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

// The order matters: the threads are joined first, so nothing else touches the shards, and the
// handlers are dropped while the loops, shards and admission they may refer to still exist.
Server::~Server() {
  stop();
  for (auto& shard : impl_->shards) {
    // A queued write's handler holds its session, which holds the queue: the loops will not
    // run it, so the cycle is cut here.
    for (auto& [id, weak] : shard->sockets) {
      if (std::shared_ptr<SocketSession> session = weak.lock()) session->abandon_writes();
    }
    shard->sockets.clear();
    shard->to_write.clear();
  }
  for (auto& loop : impl_->loops) loop->drop_handlers();
}

std::string Server::start() {
  Impl& impl = *impl_;
  beast::error_code error;
  // Takes numeric addresses only; a host name such as "localhost" is reported as invalid.
  auto address = asio::ip::make_address(impl.options.host, error);
  if (error) return "invalid listen address " + impl.options.host;
  tcp::endpoint endpoint(address, impl.options.port);
  impl.acceptor->open(endpoint.protocol(), error);
  // Has to come before bind to have an effect; it lets a restarted server bind while old
  // connections linger in TIME_WAIT. Each step is skipped after an error, so the first failure is
  // the one reported.
  if (!error) impl.acceptor->set_option(asio::socket_base::reuse_address(true), error);
  if (!error) impl.acceptor->bind(endpoint, error);
  if (!error) impl.acceptor->listen(asio::socket_base::max_listen_connections, error);
  if (error)
    return "cannot listen on " + impl.options.host + ":" + std::to_string(impl.options.port) + ": " + error.message();
  // No loop runs yet, so calling this from the starting thread can't race with its handler.
  impl.accept();
  for (auto& shard : impl.shards) {
    asio::post(shard->executor, [&shard = *shard] { shard.start_ticking(); });
  }
  for (auto& loop : impl.loops) {
    // The guard comes before the thread, or run() could find no work and return at once.
    impl.keep_running.push_back(asio::make_work_guard(*loop));
    impl.threads.emplace_back([&io = *loop] { io.run(); });
  }
  impl.running = true;
  return {};
}

// Does nothing unless the server is running, so a second call, or the destructor's, is harmless.
// It must not be called from a loop's thread, which would then join itself.
void Server::stop() {
  Impl& impl = *impl_;
  if (!impl.running) return;
  impl.running = false;
  impl.keep_running.clear();
  // Letting go of the guards isn't enough, as a pending accept or read keeps a loop busy; stop()
  // makes run() return and leaves the remaining handlers unrun.
  for (auto& loop : impl.loops) loop->stop();
  for (auto& thread : impl.threads) thread.join();
  impl.threads.clear();
  beast::error_code ignored;
  // Closed after the joins, when no other thread can be using the acceptor.
  impl.acceptor->close(ignored);
}

// Asks the socket rather than the options, so a configured port of 0 yields the one the system
// chose. Returns 0 while the acceptor is not open.
std::uint16_t Server::port() const {
  beast::error_code ignored;
  return impl_->acceptor->local_endpoint(ignored).port();
}

std::size_t Server::threads() const { return impl_->thread_count; }

}  // namespace room

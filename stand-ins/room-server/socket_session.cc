#include "socket_session.h"

#include <algorithm>
#include <chrono>

#include "close_codes.h"
#include "room_limits.h"
#include "server.h"

namespace room {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Bookkeeping a queued frame costs beyond its text.
constexpr std::size_t kFrameOverheadBytes = 64;
constexpr std::size_t kReadChunkBytes = std::size_t{16} * 1024;
constexpr std::int64_t kQuietPingMs = 45'000;
constexpr std::int64_t kQuietDropMs = 90'000;
// One write takes what is queued up to these, so a big backlog still goes out in steps; a header
// and a text per frame stay within what one system call takes.
constexpr std::size_t kBatchFrames = 32;
constexpr std::size_t kBatchBytes = std::size_t{256} * 1024;
// However the texts for a socket coalesce, it never holds more than this many times its limit.
constexpr std::size_t kHardQueueFactor = 64;

// A server's text frame header: final, unmasked. Returns its length.
std::size_t text_frame_header(std::size_t length, std::array<unsigned char, 10>& header) {
  header[0] = 0x81;
  if (length < 126) {
    header[1] = static_cast<unsigned char>(length);
    return 2;
  }
  if (length <= 0xFFFF) {
    header[1] = 126;
    header[2] = static_cast<unsigned char>(length >> 8);
    header[3] = static_cast<unsigned char>(length);
    return 4;
  }
  header[1] = 127;
  for (int i = 0; i < 8; ++i)
    header[2 + i] = static_cast<unsigned char>(static_cast<std::uint64_t>(length) >> (56 - 8 * i));
  return 10;
}

std::int64_t steady_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

SocketSession::SocketSession(Shard& shard, tcp::socket socket, std::uint64_t id, AdmissionSlot slot)
    : shard_(shard), ws_(std::move(socket)), id_(id), slot_(std::move(slot)), join_timer_(shard.executor),
      close_timer_(shard.executor) {}

void SocketSession::run(const http::request<http::string_body>& request, const std::string& room_id) {
  shard_.hub.open(id_, room_id);
  shard_.sockets[id_] = weak_from_this();
  // The opening and closing handshakes are timed here; quiet peers are found by check_alive.
  websocket::stream_base::timeout timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
  timeouts.handshake_timeout = std::chrono::milliseconds(std::max<std::int64_t>(shard_.limits.close_grace_ms, 1));
  timeouts.idle_timeout = websocket::stream_base::none();
  timeouts.keep_alive_pings = false;
  ws_.set_option(timeouts);
  ws_.control_callback([this](websocket::frame_type, beast::string_view) { last_heard_ms_ = steady_ms(); });
  // Message size is checked here, not by the WebSocket layer: its own refusal ends the socket
  // while the rest of the frame is still arriving, and the peer then loses the close frame.
  ws_.read_message_max(0);
  ws_.set_option(websocket::stream_base::decorator(
      [](websocket::response_type& response) { response.set(http::field::server, "halvane-room-server"); }));
  tokens_ = shard_.limits.frame_burst;
  tokens_at_ms_ = steady_ms();
  last_heard_ms_ = tokens_at_ms_;
  join_timer_.expires_after(std::chrono::milliseconds(shard_.limits.join_timeout_ms));
  join_timer_.async_wait([self = shared_from_this()](beast::error_code error) {
    if (!error && !self->joined_) self->close_now(kClosePolicy, kReasonJoinTimeout);
  });
  ws_.async_accept(request, [self = shared_from_this()](beast::error_code error) { self->on_accept(error); });
}

void SocketSession::on_accept(beast::error_code error) {
  if (error) {
    finish();
    return end_socket();
  }
  accepted_ = true;
  if (closing_) {
    // A close asked for during the handshake goes out now that frames can.
    if (!writing_) write_next();
    return;
  }
  read();
}

void SocketSession::read() {
  ws_.async_read_some(buffer_, kReadChunkBytes,
                      [self = shared_from_this()](beast::error_code error, std::size_t) { self->on_read(error); });
}

bool SocketSession::take_frame_token() {
  std::int64_t now = steady_ms();
  last_heard_ms_ = now;
  tokens_ = std::min(shard_.limits.frame_burst,
                     tokens_ + static_cast<double>(now - tokens_at_ms_) * shard_.limits.frames_per_second / 1000.0);
  tokens_at_ms_ = now;
  if (tokens_ < 1) return false;
  tokens_ -= 1;
  return true;
}

void SocketSession::on_read(beast::error_code error) {
  if (error) {
    finish();
    // A close handshake under way ends the socket itself, or its timer does.
    if (!closing_) end_socket();
    return;
  }
  // While closing, the close handshake owns the reads and drops what the peer still sends.
  if (closing_) return;
  if (buffer_.size() > kMaxFrameBytes) return close_now(kCloseTooBig, kReasonTooBig);
  // Every read costs a token, so a message cut into countless tiny fragments is a flood too.
  if (!take_frame_token()) return close_now(kClosePolicy, kReasonFlood);
  if (!ws_.is_message_done()) return read();
  // The message is read where it lies: the buffer is contiguous and is kept until the hub is done.
  std::string_view text(static_cast<const char*>(buffer_.data().data()), buffer_.size());
  Actions actions = shard_.hub.receive(id_, text, current_time());
  buffer_.consume(buffer_.size());
  if (!joined_ && shard_.hub.joined(id_)) {
    joined_ = true;
    join_timer_.cancel();
    // Counted as joined before the acceptance goes out, so no newer socket can take a seat the
    // member already holds; if one took this socket's slot meanwhile, the socket gives way instead.
    if (!slot_.joined()) return close_now(kCloseTryLater, kReasonServerFull);
  }
  shard_.execute(actions);
  if (!finished_ && !closing_) read();
}

void SocketSession::send(std::shared_ptr<const std::string> text, std::int64_t delay_ms, std::uint8_t state_keys) {
  if (delay_ms <= 0) return enqueue(std::move(text), state_keys);
  auto timer = std::make_shared<asio::steady_timer>(shard_.executor, std::chrono::milliseconds(delay_ms));
  timer->async_wait(
      [self = shared_from_this(), timer, text = std::move(text), state_keys](beast::error_code error) mutable {
        if (!error) self->enqueue(std::move(text), state_keys);
      });
}

// A patch replaces the keys it holds whole, so an unsent one whose keys a newer one all holds says
// nothing the newer one does not. What is in flight is never touched.
void SocketSession::drop_superseded(std::uint8_t state_keys) {
  if (state_keys == 0) return;
  auto superseded = [&](const Queued& queued) {
    if (queued.state_keys == 0 || (queued.state_keys & ~state_keys) != 0) return false;
    queued_bytes_ -= std::min(queued_bytes_, queued.text->size() + kFrameOverheadBytes);
    return true;
  };
  queue_.erase(std::remove_if(queue_.begin(), queue_.end(), superseded), queue_.end());
}

bool SocketSession::stopped_reading(std::int64_t now_ms) const {
  return backlog() > shard_.limits.send_queue_bytes && now_ms - progress_ms_ >= shard_.limits.slow_reader_ms;
}

void SocketSession::enqueue(std::shared_ptr<const std::string> text, std::uint8_t state_keys) {
  if (finished_ || closing_) return;
  std::int64_t now = steady_ms();
  // Bytes that begin to wait now are not late yet.
  if (backlog() == 0) progress_ms_ = now;
  drop_superseded(state_keys);
  std::size_t cost = text->size() + kFrameOverheadBytes;
  queued_bytes_ += cost;
  queue_.push_back(Queued{std::move(text), state_keys});
  // Only a peer that takes nothing while its backlog is over the limit is closed: one that keeps
  // reading is never cut, however fast the others write or however large the Room's state is.
  // The hard cap bounds memory for the rare texts that never replace one another.
  if (stopped_reading(now) || backlog() > kHardQueueFactor * shard_.limits.send_queue_bytes) {
    return close_now(kCloseSlowReader, kReasonSlowReader);
  }
  if (!writing_ && accepted_ && !write_due_) {
    write_due_ = true;
    shard_.write_soon(shared_from_this());
  }
}

void SocketSession::check_reading() {
  if (closing_ || finished_) return;
  if (stopped_reading(steady_ms())) close_now(kCloseSlowReader, kReasonSlowReader);
}

void SocketSession::write_queued() {
  write_due_ = false;
  // A finished socket's close frame, if any, is already on its way.
  if (!writing_ && accepted_ && !finished_) write_next();
}

void SocketSession::write_next() {
  while (!writing_) {
    if (finished_ && !closing_) return;
    if (queue_.empty()) {
      if (close_reason_ && accepted_) {
        writing_ = true;
        ws_.async_close(*close_reason_, [self = shared_from_this()](beast::error_code) {
          self->writing_ = false;
          self->finish();
          self->end_socket();
        });
      }
      return;
    }
    std::size_t count = 0;
    std::size_t bytes = 0;
    for (const Queued& queued : queue_) {
      if (count == kBatchFrames || (count > 0 && bytes + queued.text->size() > kBatchBytes)) break;
      ++count;
      bytes += queued.text->size();
    }
    in_flight_.clear();
    headers_.resize(count);
    std::vector<asio::const_buffer> buffers;
    buffers.reserve(2 * count);
    std::size_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
      in_flight_.push_back(std::move(queue_.front().text));
      queue_.pop_front();
      const std::string& text = *in_flight_.back();
      queued_bytes_ -= std::min(queued_bytes_, text.size() + kFrameOverheadBytes);
      buffers.emplace_back(headers_[i].data(), text_frame_header(text.size(), headers_[i]));
      buffers.emplace_back(text.data(), text.size());
      total += buffers[buffers.size() - 2].size() + text.size();
    }
    beast::error_code error;
    std::size_t written = ws_.next_layer().write_now(buffers, error);
    if (error) {
      in_flight_.clear();
      finish();
      return end_socket();
    }
    if (written > 0) progress_ms_ = steady_ms();
    if (written == total) {
      in_flight_.clear();
      continue;
    }
    // The socket took part of the batch: the rest waits in the queue below for it to drain.
    in_flight_bytes_ = total - written;
    auto first = buffers.begin();
    while (written >= first->size()) written -= (first++)->size();
    *first += written;
    buffers.erase(buffers.begin(), first);
    writing_ = true;
    ws_.next_layer().write(std::move(buffers), [self = shared_from_this()](beast::error_code write_error, std::size_t) {
      self->writing_ = false;
      self->in_flight_.clear();
      self->in_flight_bytes_ = 0;
      self->progress_ms_ = steady_ms();
      if (write_error) {
        self->finish();
        return self->end_socket();
      }
      self->write_next();
    });
  }
}

void SocketSession::close(std::uint16_t code, const std::string& reason) { begin_close(code, reason); }

void SocketSession::close_now(std::uint16_t code, const std::string& reason) {
  if (closing_ || finished_) return;
  queue_.clear();
  queued_bytes_ = 0;
  begin_close(code, reason);
  // The member is gone from its Room now, not when its peer gets round to the close.
  finish();
}

void SocketSession::begin_close(std::uint16_t code, const std::string& reason) {
  if (closing_ || finished_) return;
  closing_ = true;
  join_timer_.cancel();
  close_reason_ = websocket::close_reason(static_cast<websocket::close_code>(code), reason);
  // A peer that reads nothing never lets the close frame out; it gets a bounded wait.
  close_timer_.expires_after(std::chrono::milliseconds(shard_.limits.close_grace_ms));
  close_timer_.async_wait([self = shared_from_this()](beast::error_code error) {
    if (error) return;
    self->finish();
    self->end_socket();
  });
  if (!writing_ && accepted_) write_next();
}

void SocketSession::check_alive(std::int64_t now_ms) {
  if (!accepted_ || closing_ || finished_) return;
  // A peer that vanished without a close is found this way, so its seat enters the grace period.
  if (now_ms - last_heard_ms_ >= kQuietDropMs) return drop();
  if (now_ms - last_heard_ms_ < kQuietPingMs || pinging_) return;
  pinging_ = true;
  ws_.async_ping({}, [self = shared_from_this()](beast::error_code) { self->pinging_ = false; });
}

void SocketSession::drop() {
  finish();
  end_socket();
}

void SocketSession::end_socket() {
  close_timer_.cancel();
  join_timer_.cancel();
  beast::error_code ignored;
  auto& socket = ws_.next_layer().socket();
  if (!socket.is_open()) return;
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
}

void SocketSession::finish() {
  if (finished_) return;
  finished_ = true;
  join_timer_.cancel();
  shard_.sockets.erase(id_);
  shard_.execute(shard_.hub.closed(id_, current_time()));
  slot_.release();
}

void SocketSession::abandon_writes() { ws_.next_layer().drop_queued(); }

}  // namespace room

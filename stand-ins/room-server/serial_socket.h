// The layer under a Room socket's WebSocket stream: a TCP socket whose writes run one after the
// other, each written whole. The WebSocket layer's own frames (handshake, pongs, closes) and the
// session's batches of ready-made frames go through the same queue, so they never interleave,
// and several queued messages leave in one system call. A batch that finds the queue empty is
// written on the spot, so a socket that keeps up costs one system call per batch and nothing else.
#pragma once

#include <cstddef>
#include <deque>
#include <utility>
#include <vector>

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/websocket/teardown.hpp>

namespace room {

class SerialSocket {
 public:
  using socket_type = boost::asio::ip::tcp::socket;
  using executor_type = socket_type::executor_type;
  using Done = boost::asio::any_completion_handler<void(boost::beast::error_code, std::size_t)>;

  explicit SerialSocket(socket_type socket) : socket_(std::move(socket)) {
    // The writes on the spot must never wait; the queued ones wait through the loop anyway.
    boost::system::error_code ignored;
    socket_.non_blocking(true, ignored);
  }

  executor_type get_executor() noexcept { return socket_.get_executor(); }
  socket_type& socket() { return socket_; }

  template <class MutableBuffers, class Token>
  auto async_read_some(const MutableBuffers& buffers, Token&& token) {
    return socket_.async_read_some(buffers, std::forward<Token>(token));
  }

  // Writes all of `buffers` once the writes before it are done; reports the whole size.
  template <class ConstBuffers, class Token>
  auto async_write_some(const ConstBuffers& buffers, Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::beast::error_code, std::size_t)>(
        [this](auto handler, const ConstBuffers& pieces) {
          std::vector<boost::asio::const_buffer> copy(boost::asio::buffer_sequence_begin(pieces),
                                                      boost::asio::buffer_sequence_end(pieces));
          push(std::move(copy), Done(std::move(handler)));
        },
        token, buffers);
  }

  // The same, for buffers the caller keeps alive until `done`.
  void write(std::vector<boost::asio::const_buffer> buffers, Done done) { push(std::move(buffers), std::move(done)); }

  // For a server that has stopped its loops: lets go of the queued writes' handlers, which keep
  // their owner alive; none of them will run. The caller holds the owner meanwhile.
  void drop_queued() {
    std::deque<Job> dropped = std::move(jobs_);
    jobs_.clear();
  }

  // Writes what the socket takes of `buffers` now, if no queued write comes first; returns the
  // bytes written. Zero with no error: the queue is busy or the socket full, queue the rest.
  template <class ConstBuffers>
  std::size_t write_now(const ConstBuffers& buffers, boost::beast::error_code& error) {
    error = {};
    if (!jobs_.empty()) return 0;
    std::size_t written = socket_.write_some(buffers, error);
    if (error == boost::asio::error::would_block || error == boost::asio::error::try_again) error = {};
    return written;
  }

 private:
  struct Job {
    std::vector<boost::asio::const_buffer> buffers;
    Done done;
  };

  void push(std::vector<boost::asio::const_buffer> buffers, Done done) {
    jobs_.push_back(Job{std::move(buffers), std::move(done)});
    if (jobs_.size() == 1) next();
  }

  void next() {
    boost::asio::async_write(socket_, jobs_.front().buffers, [this](boost::beast::error_code error, std::size_t bytes) {
      // The handler keeps its owner, and so this layer, alive until it has run.
      Done done = std::move(jobs_.front().done);
      jobs_.pop_front();
      if (!jobs_.empty()) next();
      std::move(done)(error, bytes);
    });
  }

  socket_type socket_;
  std::deque<Job> jobs_;
};

// What the WebSocket layer calls to end the connection: the plain socket's own ways.
inline void beast_close_socket(SerialSocket& socket) {
  boost::beast::error_code ignored;
  socket.socket().close(ignored);
}

inline void teardown(boost::beast::role_type role, SerialSocket& socket, boost::beast::error_code& error) {
  boost::beast::websocket::teardown(role, socket.socket(), error);
}

template <class TeardownHandler>
void async_teardown(boost::beast::role_type role, SerialSocket& socket, TeardownHandler&& handler) {
  boost::beast::websocket::async_teardown(role, socket.socket(), std::forward<TeardownHandler>(handler));
}

}  // namespace room

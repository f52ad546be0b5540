/*
 * Runs a scripted HTTPS server inside the test process, using blocking Asio calls on plain
 * threads. The constructor binds the port and starts an accept thread, which gives each accepted
 * connection its own thread in serve; that thread does the TLS handshake and then calls answer
 * until the connection ends. Tests change routes and read the request log while those threads run,
 * so the shared state sits behind one mutex. Destruction sets the stop flag, wakes the waiting
 * threads and joins them.
 */
#include "tests/updater/test_https_host.h"

#include <fcntl.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <stdexcept>

#include "standard_update/test_support/temp_dir.h"

namespace halvane::updater::test {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// Asio opens sockets inheritable: a program the test starts, or a child of
// it that outlives it for a moment, would otherwise keep the port bound.
void close_on_exec(int fd) { ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC); }

}  // namespace

// The returned paths are fixed up front and the openssl script then writes files under those
// names. Keys and certificates are made anew by each call and are valid for two days.
TestPki make_test_pki(const std::filesystem::path& dir, const std::string& host) {
  TestPki pki{dir / "ca.pem", dir / "host.pem", dir / "host.key", dir / "untrusted.pem", dir / "untrusted.key"};
  // `openssl x509 -req` does not take extensions from the request by default, so the host name and
  // usages come from this file.
  write_file(dir / "host.ext", "subjectAltName=DNS:" + host +
                                   "\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\n"
                                   "extendedKeyUsage=serverAuth\n");
  auto q = [](const std::filesystem::path& p) { return shell_quote(p.string()); };
  const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes ";
  // `set -e` stops at the first failing command. Output goes to pki.log from there on, which is
  // what the exception below quotes.
  std::string script = "set -e; cd " + q(dir) + "; exec 2>pki.log >&2;" + "openssl req -x509" + ec +
                       "-keyout ca.key -out ca.pem -days 2 -subj '/CN=Halvane Test CA'"
                       " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign;" +
                       "openssl req" + ec + "-keyout host.key -out host.csr -subj '/CN=" + host + "';" +
                       "openssl x509 -req -in host.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out host.pem -days 2"
                       " -extfile host.ext;" +
                       "openssl req -x509" + ec +
                       "-keyout untrusted.key -out untrusted.pem -days 2 -subj '/CN=" + host +
                       "' -addext subjectAltName=DNS:" + host + ";";
  if (!run_shell(script)) throw std::runtime_error("openssl failed: " + read_file(dir / "pki.log"));
  return pki;
}

// `mu` guards the stop flag, keep_alive, routes and requests. `mode` is set before the accept
// thread starts and not changed later, so it is read without the lock. `io` is never run, because
// all socket calls here are synchronous.
struct TestHttpsHost::Impl {
  Mode mode;
  asio::io_context io;
  asio::ssl::context ssl{asio::ssl::context::tls_server};
  tcp::acceptor acceptor{io};
  std::thread accept_thread;
  mutable std::mutex mu;
  std::condition_variable stopped_cv;
  bool stopped = false;
  bool keep_alive = false;
  std::map<std::string, Route> routes;
  std::vector<std::string> requests;
  std::vector<std::thread> connections;

  // Sleeps, waking early when the host stops; false once stopped.
  bool pause(int ms) {
    std::unique_lock<std::mutex> lock(mu);
    // A negative time waits with no limit. Both waits test the flag first, so a pause that begins
    // after the stop returns at once.
    if (ms < 0) {
      stopped_cv.wait(lock, [&] { return stopped; });
    } else {
      stopped_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopped; });
    }
    return !stopped;
  }

  void serve(tcp::socket socket) {
    boost::system::error_code ec;
    if (mode == Mode::kSilentTcp) {
      // The socket stays open in this frame, so the peer gets a connection but no reply to its
      // handshake until the host stops.
      pause(-1);
      return;
    }
    // The head and the body go out in separate writes; without this, Nagle
    // and the peer's delayed ACK hold the body back ~40 ms on every request.
    socket.set_option(tcp::no_delay(true), ec);
    asio::ssl::stream<tcp::socket> stream(std::move(socket), ssl);
    stream.handshake(asio::ssl::stream_base::server, ec);
    if (ec) return;
    // Kept across requests: read_until may take in bytes beyond one head, and those belong to the
    // next request.
    asio::streambuf head;
    while (answer(stream, head)) {
    }
  }

  // Answers one request; true when the connection stays open for another.
  bool answer(asio::ssl::stream<tcp::socket>& stream, asio::streambuf& head) {
    boost::system::error_code ec;
    std::size_t head_size = asio::read_until(stream, head, "\r\n\r\n", ec);
    if (ec) return false;
    std::string text(asio::buffers_begin(head.data()),
                     asio::buffers_begin(head.data()) + static_cast<std::ptrdiff_t>(head_size));
    head.consume(head_size);
    std::string target;
    // "GET /a HTTP/1.1" has spaces at 3 and 6, so the target is the two characters from 4, "/a". A
    // line without two spaces leaves the target empty; it is still logged.
    auto sp1 = text.find(' ');
    auto sp2 = text.find(' ', sp1 + 1);
    if (sp1 != std::string::npos && sp2 != std::string::npos) target = text.substr(sp1 + 1, sp2 - sp1 - 1);
    Route r;
    bool keep = false;
    {
      // The route is copied so that sending happens without the lock. Holding it would block other
      // requests, and pause, which locks `mu` itself, would deadlock.
      std::lock_guard<std::mutex> lock(mu);
      keep = keep_alive;
      requests.push_back(target);
      auto it = routes.find(target);
      if (it != routes.end()) {
        r = it->second;
      } else {
        r.status = 404;
        r.body = "not found";
      }
    }
    std::string out = "HTTP/1.1 " + std::to_string(r.status) + " Scripted\r\n";
    for (const auto& [name, value] : r.headers) out.append(name).append(": ").append(value).append("\r\n");
    if (r.declare_length) {
      // With a 10-byte body and declared_length 20, the head promises 20 bytes but 10 are sent
      // before the close.
      out += "Content-Length: " + std::to_string(r.declared_length.value_or(r.body.size())) + "\r\n";
    }
    // Only a whole body of declared length can be followed by another answer.
    keep = keep && r.declare_length && !r.declared_length && !r.stall_after;
    out += keep ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    asio::write(stream, asio::buffer(out), ec);
    if (ec) return false;
    // With a 100-byte body, stall_after 30 and chunk_bytes 20, the writes are 20 and 10 bytes,
    // then the stall begins. A stall_after beyond the body is cut to its size.
    const std::size_t limit = std::min(r.body.size(), r.stall_after.value_or(r.body.size()));
    const std::size_t chunk = r.chunk_bytes == 0 ? std::max<std::size_t>(limit, 1) : r.chunk_bytes;
    for (std::size_t sent = 0; sent < limit;) {
      std::size_t n = std::min(chunk, limit - sent);
      asio::write(stream, asio::buffer(r.body.data() + sent, n), ec);
      if (ec) return false;
      sent += n;
      if (r.pause_ms > 0 && sent < limit && !pause(r.pause_ms)) return false;
    }
    if (r.stall_after) {
      pause(-1);
      return false;
    }
    if (keep) return true;
    // Sends the TLS close_notify, which marks a proper end for a body without a declared length.
    // The stalled and failed paths leave without it.
    stream.shutdown(ec);
    return false;
  }
};

// In kSilentTcp mode the certificate and key are not read. A failed bind, such as on a port in
// use, throws before any thread exists.
TestHttpsHost::TestHttpsHost(const std::filesystem::path& cert, const std::filesystem::path& key, Mode mode,
                             std::uint16_t port)
    : impl_(std::make_unique<Impl>()) {
  impl_->mode = mode;
  if (mode == Mode::kTls) {
    impl_->ssl.use_certificate_chain_file(cert.string());
    impl_->ssl.use_private_key_file(key.string(), asio::ssl::context::pem);
  }
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
  impl_->acceptor.open(endpoint.protocol());
  close_on_exec(impl_->acceptor.native_handle());
  // Has to precede bind to take effect; it lets a fixed port be bound again while old connections
  // linger in TIME_WAIT.
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  // Read back after bind, since port 0 is replaced by the one the system picked.
  port_ = impl_->acceptor.local_endpoint().port();
  impl_->accept_thread = std::thread([impl = impl_.get()] {
    for (;;) {
      boost::system::error_code ec;
      tcp::socket socket(impl->io);
      impl->acceptor.accept(socket, ec);
      if (!ec) close_on_exec(socket.native_handle());
      std::lock_guard<std::mutex> lock(impl->mu);
      // Checked before the accept error, so a stop ends the loop even when accept failed. The
      // destructor's wake-up connection ends here unserved.
      if (impl->stopped) return;
      if (ec) continue;
      impl->connections.emplace_back([impl, s = std::move(socket)]() mutable { impl->serve(std::move(s)); });
    }
  });
}

// NOLINTNEXTLINE(bugprone-exception-escape): see the declaration.
TestHttpsHost::~TestHttpsHost() {
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->stopped = true;
  }
  impl_->stopped_cv.notify_all();
  // Wake the blocking accept with a connection of our own.
  {
    asio::io_context io;
    tcp::socket wake(io);
    boost::system::error_code ec;
    wake.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port_), ec);
  }
  // The accept thread goes first: once it has ended, `connections` can no longer grow while it is
  // walked.
  impl_->accept_thread.join();
  for (auto& t : impl_->connections) t.join();
}

void TestHttpsHost::keep_connections_open(bool keep) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->keep_alive = keep;
}

// Replaces an earlier route for the same target. The match is on the whole request target,
// including a query string.
void TestHttpsHost::route(const std::string& path, Route r) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->routes[path] = std::move(r);
}

std::vector<std::string> TestHttpsHost::requests() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->requests;
}

// Counts requests answered with 404 too, and those still being answered, because a target is
// logged before its answer is sent.
std::size_t TestHttpsHost::count(const std::string& path) const {
  auto all = requests();
  return static_cast<std::size_t>(std::count(all.begin(), all.end(), path));
}

}  // namespace halvane::updater::test

// halvane-room-server: a local Room server for development and tests.
//   --host ADDRESS            listen address (default 127.0.0.1)
//   --port N                  port, 0 for any free one (default 8787); the bound port is printed on stdout
//   --threads N               threads (default: one per core this process may use); Rooms are spread
//                             over them by id
//   --max-connections N       Room sockets at once (default 16384, lowered to fit the open-file limit)
//   --max-per-address N       Room sockets from one address, 0 for no cap (default 64)
//   --max-rooms N             Rooms at once (default 5000)
//   --join-timeout-ms N       a socket that has not joined by then is closed (default 5000)
//   --send-queue-bytes N      unsent bytes over which a socket whose peer takes nothing for 5 s is closed as
//                             no longer reading (default 131072)
//   --max-frames-per-second N sustained incoming frames per socket, bursts of four times that (default 50)
//   --grace-ms N              how long a dropped member keeps its seat (default 150000)
//   --allow-origin O          another browser origin to accept (repeatable)
//   --test-controls           enable the /test/ endpoints for callers on this machine
#include <sodium.h>
#include <sys/resource.h>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "room_limits.h"
#include "server.h"

namespace {

bool parse_number(std::string_view text, long long min, long long max, long long& out) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size() && out >= min && out <= max;
}

int usage(const std::string& problem) {
  std::cerr << "room-server: " << problem << "\n"
            << "usage: halvane-room-server [--host ADDRESS] [--port N] [--threads N] [--max-connections N]\n"
               "         [--max-per-address N] [--max-rooms N] [--join-timeout-ms N] [--send-queue-bytes N]\n"
               "         [--max-frames-per-second N] [--grace-ms N] [--allow-origin ORIGIN]... [--test-controls]\n";
  return 2;
}

// Each socket is a descriptor: take what the hard limit allows and keep the caps inside it.
std::size_t descriptor_budget() {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0) return 1024;
  if (files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    getrlimit(RLIMIT_NOFILE, &files);
  }
  return files.rlim_cur == RLIM_INFINITY ? static_cast<std::size_t>(1) << 20 : static_cast<std::size_t>(files.rlim_cur);
}

}  // namespace

int main(int argc, char** argv) {
  if (sodium_init() < 0) {
    std::cerr << "room-server: libsodium failed to initialise\n";
    return 1;
  }
  room::ServerOptions options;
  options.port = 8787;
  options.hub.grace_ms = room::kDefaultGraceMs;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    auto number = [&](long long min, long long max, long long& out) {
      const char* v = value();
      return v != nullptr && parse_number(v, min, max, out);
    };
    long long n = 0;
    if (arg == "--host") {
      const char* v = value();
      if (v == nullptr) return usage("--host needs an address");
      options.host = v;
    } else if (arg == "--port") {
      if (!number(0, 65535, n)) return usage("--port needs a number from 0 to 65535");
      options.port = static_cast<std::uint16_t>(n);
    } else if (arg == "--threads") {
      if (!number(1, 256, n)) return usage("--threads needs a number from 1 to 256");
      options.threads = static_cast<std::size_t>(n);
    } else if (arg == "--max-connections") {
      if (!number(1, 1'000'000, n)) return usage("--max-connections needs a number from 1 to 1000000");
      options.max_connections = static_cast<std::size_t>(n);
    } else if (arg == "--max-per-address") {
      if (!number(0, 1'000'000, n)) return usage("--max-per-address needs a number, 0 for no cap");
      options.max_per_address = static_cast<std::size_t>(n);
    } else if (arg == "--max-rooms") {
      if (!number(1, 1'000'000, n)) return usage("--max-rooms needs a number from 1 to 1000000");
      options.max_rooms = static_cast<std::size_t>(n);
    } else if (arg == "--join-timeout-ms") {
      if (!number(100, 600'000, n)) return usage("--join-timeout-ms needs a number from 100 to 600000");
      options.join_timeout_ms = n;
    } else if (arg == "--send-queue-bytes") {
      if (!number(1024, 1LL << 30, n)) return usage("--send-queue-bytes needs a number from 1024 to 1073741824");
      options.send_queue_bytes = static_cast<std::size_t>(n);
    } else if (arg == "--max-frames-per-second") {
      if (!number(1, 100'000, n)) return usage("--max-frames-per-second needs a number from 1 to 100000");
      options.frames_per_second = static_cast<double>(n);
      options.frame_burst = 4.0 * static_cast<double>(n);
    } else if (arg == "--grace-ms") {
      if (!number(1, 86'400'000, n)) return usage("--grace-ms needs a positive number");
      options.hub.grace_ms = n;
    } else if (arg == "--allow-origin") {
      const char* v = value();
      if (v == nullptr) return usage("--allow-origin needs an origin");
      options.http.extra_origins.emplace_back(v);
    } else if (arg == "--test-controls") {
      options.http.test_controls = true;
    } else {
      return usage("unknown option " + std::string(arg));
    }
  }
  // Headroom for the listener, HTTP requests and the process's own files.
  std::size_t budget = descriptor_budget();
  std::size_t fits = budget > 256 ? budget - 256 : budget / 2;
  if (options.max_connections > fits) {
    std::cerr << "room-server: the open-file limit allows " << fits << " connections; --max-connections lowered\n";
    options.max_connections = fits;
  }
  // A fresh secret per run: digests of client and session ids cannot be matched across runs.
  options.hub.identity_key.resize(crypto_generichash_KEYBYTES);
  randombytes_buf(options.hub.identity_key.data(), options.hub.identity_key.size());

  // The signals are waited for here; every server thread inherits them blocked.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  room::Server server(options);
  if (std::string error = server.start(); !error.empty()) {
    std::cerr << "room-server: " << error << "\n";
    return 1;
  }
  std::printf("%u\n", static_cast<unsigned>(server.port()));
  std::fflush(stdout);
  std::cerr << "room-server: listening on " << options.host << ":" << server.port() << " with " << server.threads()
            << (server.threads() == 1 ? " thread" : " threads")
            << (options.http.test_controls ? " (test controls on)" : "") << "\n";
  int received = 0;
  sigwait(&signals, &received);
  server.stop();
  return 0;
}

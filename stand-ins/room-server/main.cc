// halvane-room-server: a local Room server for development and tests.
//   --host ADDRESS      listen address (default 127.0.0.1)
//   --port N            port, 0 for any free one (default 8787); the bound port is printed on stdout
//   --grace-ms N        how long a dropped member keeps its seat (default 150000)
//   --allow-origin O    another browser origin to accept (repeatable)
//   --test-controls     enable the /test/ endpoints for callers on this machine
#include <sodium.h>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include "room_limits.h"
#include "server.h"

namespace {

bool parse_number(std::string_view text, long long min, long long max, long long& out) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size() && out >= min && out <= max;
}

int usage(const std::string& problem) {
  std::cerr << "room-server: " << problem << "\n"
            << "usage: halvane-room-server [--host ADDRESS] [--port N] [--grace-ms N] [--allow-origin ORIGIN]... "
               "[--test-controls]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (sodium_init() < 0) {
    std::cerr << "room-server: libsodium failed to initialise\n";
    return 1;
  }
  room::ServerOptions options;
  options.port = 8787;
  options.hub.graceMs = room::kDefaultGraceMs;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    long long number = 0;
    if (arg == "--host") {
      const char* v = value();
      if (v == nullptr) return usage("--host needs an address");
      options.host = v;
    } else if (arg == "--port") {
      const char* v = value();
      if (v == nullptr || !parse_number(v, 0, 65535, number)) return usage("--port needs a number from 0 to 65535");
      options.port = static_cast<std::uint16_t>(number);
    } else if (arg == "--grace-ms") {
      const char* v = value();
      if (v == nullptr || !parse_number(v, 1, 86'400'000, number)) return usage("--grace-ms needs a positive number");
      options.hub.graceMs = number;
    } else if (arg == "--allow-origin") {
      const char* v = value();
      if (v == nullptr) return usage("--allow-origin needs an origin");
      options.http.extraOrigins.emplace_back(v);
    } else if (arg == "--test-controls") {
      options.http.testControls = true;
    } else {
      return usage("unknown option " + std::string(arg));
    }
  }
  // A fresh secret per run: digests of client and session ids cannot be matched across runs.
  options.hub.identityKey.resize(crypto_generichash_KEYBYTES);
  randombytes_buf(options.hub.identityKey.data(), options.hub.identityKey.size());

  boost::asio::io_context io;
  room::Server server(io, options);
  if (std::string error = server.start(); !error.empty()) {
    std::cerr << "room-server: " << error << "\n";
    return 1;
  }
  std::printf("%u\n", static_cast<unsigned>(server.port()));
  std::fflush(stdout);
  std::cerr << "room-server: listening on " << options.host << ":" << server.port()
            << (options.http.testControls ? " (test controls on)" : "") << "\n";
  boost::asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&](const boost::system::error_code&, int) { io.stop(); });
  io.run();
  return 0;
}

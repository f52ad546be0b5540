// brannock: one request line on standard input, one reply line on standard
// output, exit code 0 whatever happens.

#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "host.h"
#include "logs/collection_ahead.h"
#include "service/service.h"

int main() {
  using namespace brannock;
  auto host = host::open_host();
  Response response;
  std::string command = "unknown";
  // Begun once a log scan's request is read: its folder is walked while the request is decoded.
  std::optional<logs::CollectionAhead> ahead;
  // Whatever goes wrong still ends in a reply line and exit code 0.
  try {
    bool log_scan = false;
    auto request = read_request(
        host->input(), [&] { host->expect_large_request(); },
        [&] {
          log_scan = true;
          host->expect_log_scan();
        },
        [&](std::string_view line) {
          if (!log_scan) return;
          if (std::optional<std::string> folder = logs::folder_near_end(line)) {
            host->services().collection_ahead = &ahead.emplace(host->services().files, std::move(*folder));
          }
        });
    if (!request.ok()) {
      response = Response::failure("unknown", request.error().message);
    } else {
      command = request->command;
      response = handle_request(std::move(*request), host->services());
    }
  } catch (const std::exception& e) {
    response = Response::failure(command, e.what());
  } catch (...) {
    response = Response::failure(command, "unexpected internal failure");
  }
  std::string scratch;
  host->write_output(response.line_pieces(scratch));
  // The reply went out through unbuffered writes, so nothing is left to
  // flush: ending here spares freeing, piece by piece, what the process
  // gives back whole, and waiting for threads that only stand ready.
  std::_Exit(0);
}

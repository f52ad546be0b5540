// brannock: one request line on standard input, one reply line on standard
// output, exit code 0 whatever happens.

#include <exception>
#include <string>
#include <utility>

#include "host.h"
#include "core/service.h"

int main() {
  using namespace brannock;
  auto host = host::open_host();
  Response response;
  std::string command = "unknown";
  // Whatever goes wrong still ends in a reply line and exit code 0.
  try {
    auto request = read_request(
        host->input(), [&] { host->expect_large_request(); }, [&] { host->expect_log_scan(); });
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
  for (std::string_view piece : response.line_pieces(scratch)) host->write_output(piece);
  return 0;
}

// brannock: one request line on standard input, one reply line on standard
// output, exit code 0 whatever happens.

#include <cstdlib>
#include <exception>
#include <string>
#include <utility>

#include "host.h"
#include "service/service.h"

int main() {
  using namespace brannock;
  auto host = host::open_host();
  Response response;
  std::string command = "unknown";
  // Whatever goes wrong still ends in a reply line and exit code 0.
  try {
    halvane::Result<Request> request = host->read_request();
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

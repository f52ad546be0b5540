/*
 * Opens an address by starting a detached helper program with the address as its only argument.
 */
#include "bridge/url_opener.h"

#include <cstdlib>

#include "bridge/child_process.h"

namespace halvane::shell {

std::optional<std::string> open_with_system_handler(boost::asio::io_context& io, const std::string& url) {
  const char* configured = std::getenv("HALVANE_URL_OPENER");
  // A variable that is set but empty also falls back to xdg-open.
  std::string program = configured && *configured ? configured : "xdg-open";
  auto started = spawn_detached(io, program, {url});
  if (!started) return started.error().message;
  return std::nullopt;
}

}  // namespace halvane::shell

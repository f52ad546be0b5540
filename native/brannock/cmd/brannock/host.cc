/*
 * Connects the request reader's callbacks to the host's hooks and its early folder walk.
 */
#include "host.h"

#include <string>
#include <utility>

namespace brannock::host {

halvane::Result<Request> Host::read_request() {
  bool log_scan = false;
  return brannock::read_request(
      input(), [&] { expect_large_request(); },
      [&] {
        log_scan = true;
        expect_log_scan();
      },
      [&](std::string_view line) {
        if (!log_scan) return;
        if (std::optional<std::string> folder = logs::folder_near_end(line)) {
          // The pointer aims into the host's own optional; another match replaces walk and pointer
          // together.
          services().collection_ahead = &walk_ahead().emplace(services().files, std::move(*folder));
        }
      });
}

}  // namespace brannock::host

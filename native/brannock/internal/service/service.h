#pragma once

// The scanner's request protocol: one request line in, one reply line out.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fs/file_system.h"
#include "halvane/result.h"
#include "json/json.h"
#include "logs/log_types.h"
#include "platform/clock.h"
#include "platform/platform.h"

namespace brannock {

namespace logs {
class CollectionAhead;
}

// The largest request line accepted, its line feed included.
inline constexpr std::size_t kMaxIPCRequestBytes = 67'108'864;

// Absent or null members hold the empty value.
struct Request {
  std::string command;
  std::string kind;
  std::string folder;
  std::string initial_folder;
  std::string map_id;
  std::string baseline_key;
  std::vector<std::string> names;
  std::int64_t timeout_ms = 0;
  // The "logs" object when present, read straight into the scan's records; a
  // member of the wrong type inside it fails the scan, not the request.
  std::optional<halvane::Result<logs::LogsScanRequest>> logs;
};

struct Response {
  bool ok = false;
  std::string command;
  std::string error;  // written only when not empty
  bool canceled = false;
  std::optional<json::Value> data;  // written only when ok

  static Response success(std::string command, json::Value data);
  // Trims white space from the error text.
  static Response failure(std::string command, std::string_view error);

  // The reply line without its line feed.
  std::string encode() const;
  // The reply line with its line feed, as pieces to write in order: the
  // encoded data of a large reply goes out as it is, not copied into a line.
  std::vector<std::string_view> line_pieces(std::string& scratch) const;
};

// Where the request bytes come from (standard input in the program).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `size` bytes; 0 at the end of input; fails with the system's text.
  virtual halvane::Result<std::size_t> read(char* buffer, std::size_t size) = 0;
};

// Reads up to the first line feed (never beyond it), checks the size and
// decodes. `on_large` is called once, when the request fills the first read
// and before room for the rest is taken; `on_log_scan` once, when its first
// bytes show a "scan-logs" request (after `on_large` when both are due);
// `on_line` with the whole line read, before it is decoded.
halvane::Result<Request> read_request(ByteSource& input, const std::function<void()>& on_large = {},
                                      const std::function<void()>& on_log_scan = {},
                                      const std::function<void(std::string_view)>& on_line = {});
halvane::Result<Request> decode_request(std::string_view trimmed);
// The same over `trimmed` inside `text`, which the scan request keeps.
halvane::Result<Request> decode_request_text(const std::shared_ptr<const std::string>& text, std::string_view trimmed);

// Everything a command touches outside the process.
struct Services {
  fs::FileSystem& files;
  const platform::Clock& clock;
  const platform::Environment& environment;
  const platform::Registry& registry;
  platform::ChangeNotifier& notifier;
  // Made only for pick-folder, so the other commands never load the toolkit.
  std::function<halvane::Result<std::unique_ptr<platform::FolderDialog>>()> make_folder_dialog;
  // The settle delay of scan-screenshots.
  std::int64_t settle_delay_ns = 1'000'000'000;
  // The log folder's files, when their collection was begun while the request was decoded.
  logs::CollectionAhead* collection_ahead = nullptr;
};

Response handle_request(Request request, Services& services);

// The title of pick-folder's dialog for a request "kind".
std::string_view pick_folder_title(std::string_view kind);
// The wait time-out in milliseconds for a request "timeoutMs".
std::int64_t wait_timeout_ms(std::int64_t requested);

}  // namespace brannock

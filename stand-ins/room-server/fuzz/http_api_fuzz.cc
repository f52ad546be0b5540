// libFuzzer target of the Room server's HTTP API: the input is a request as
// lines (a flags byte, method, target, origin, content type, then the body).
// No input may crash it, a JSON answer is JSON, and the scope and socket
// routes read the same target without fault.
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string_view>

#include "fuzz_room.h"
#include "http_api.h"

namespace {

using namespace room;

std::string_view next_line(std::string_view& rest) {
  const std::size_t feed = rest.find('\n');
  const std::string_view line = rest.substr(0, feed);
  rest = feed == std::string_view::npos ? std::string_view() : rest.substr(feed + 1);
  return line;
}

void check(const HttpResponse& response) {
  for (const auto& [name, value] : response.headers) {
    if (name == "content-type" && value == "application/json" && !nlohmann::json::accept(response.body)) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fuzz::FuzzRoom f;
  const std::uint8_t flags = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  HttpRequest request;
  request.method = next_line(rest);
  request.target = f.expand(std::string(next_line(rest)));
  request.origin = next_line(rest);
  request.content_type = next_line(rest);
  request.body = f.expand(std::string(rest));
  request.from_loopback = (flags & 1) != 0;
  HttpOptions options;
  options.test_controls = (flags & 2) != 0;

  const HttpResponse response = handle_http(f.hub, request, options, f.now);
  check(response);
  const HttpScope scope = http_scope(request);
  if (scope.kind == HttpScope::Kind::kMerged) check(merge_public_rooms(request, {response, response}));
  (void)socket_room_id(request.target);
  // The same request again, after whatever the first one changed.
  check(handle_http(f.hub, request, options, f.now));
  return 0;
}

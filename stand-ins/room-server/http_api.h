// The Room server's HTTP endpoints as a pure function of the request: Rooms, previews, the
// public directory, CORS and the test-only controls.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "room_hub.h"

namespace room {

struct HttpRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::string origin;  // empty when the request has no Origin header
  std::string content_type;
  std::string body;
  bool from_loopback = false;
};

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  Actions actions;  // socket actions a test control asked for
};

struct HttpOptions {
  bool test_controls = false;
  std::vector<std::string> extra_origins;
};

// Loopback development origins and the desktop shell's origin, plus any configured ones.
bool is_allowed_origin(const std::string& origin, const HttpOptions& options);

HttpResponse handle_http(Hub& hub, const HttpRequest& request, const HttpOptions& options, const Now& now);

// Which hubs a request needs when Rooms are spread over several (each owning the ids that hash to it).
struct HttpScope {
  enum class Kind {
    kAny,         // no Room state, or a new Room: any hub answers
    kRoom,        // one Room: the hub owning room_id
    kFirstFound,  // a Room found by invite: ask each hub until one does not answer 404
    kMerged,      // the public directory: every hub, merged with merge_public_rooms
  };
  Kind kind = Kind::kAny;
  std::string room_id;  // normalised, for kRoom
};
HttpScope http_scope(const HttpRequest& request);

// One directory answer from the per-hub answers of the same request, ranked and cut as a single hub would.
HttpResponse merge_public_rooms(const HttpRequest& request, const std::vector<HttpResponse>& parts);

// For the WebSocket upgrade: the Room id of "/rooms/{id}/ws", or empty.
std::string socket_room_id(const std::string& target);

}  // namespace room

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
  std::string contentType;
  std::string body;
  bool fromLoopback = false;
};

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  Actions actions;  // socket actions a test control asked for
};

struct HttpOptions {
  bool testControls = false;
  std::vector<std::string> extraOrigins;
};

// Loopback development origins and the desktop shell's origin, plus any configured ones.
bool is_allowed_origin(const std::string& origin, const HttpOptions& options);

HttpResponse handle_http(Hub& hub, const HttpRequest& request, const HttpOptions& options, const Now& now);

// For the WebSocket upgrade: the Room id of "/rooms/{id}/ws", or empty.
std::string socket_room_id(const std::string& target);

}  // namespace room

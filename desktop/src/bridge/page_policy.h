// What the application's own pages may load: a Content-Security-Policy sent
// with every response of the asset scheme. Scripts come only from the
// embedded build; requests leave only for the outside services the web build
// names (its Room server, data and update hosts, the map-asset host), listed
// in the embedded file kServiceOriginsPath. Frames, plugins, forms and <base>
// are off.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "halvane/result.h"

namespace halvane::shell {

inline constexpr const char* kServiceOriginsPath = "/service-origins.json";

// Reads {"origins": ["https://host[:port]", "wss://...", ...]}. Every entry
// must be a bare origin of http, https, ws or wss; anything else fails the
// whole file, so a broken build is noticed instead of half applied.
Result<std::vector<std::string>> read_service_origins(std::string_view json_text);

// The policy for pages of `own_origin` that may reach `service_origins`.
std::string content_security_policy(std::string_view own_origin, const std::vector<std::string>& service_origins);

}  // namespace halvane::shell

#include "bridge/page_policy.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "url/url.h"

namespace halvane::shell {

namespace {

// The origin text of `entry`, or nothing when it is more than an origin.
std::optional<std::string> bare_origin(const std::string& entry) {
  // The URL parser knows http(s) only; WebSocket origins are read as their
  // http twins and written back with their own scheme.
  std::string scheme;
  std::string as_http;
  for (const char* s : {"https://", "http://", "wss://", "ws://"}) {
    std::string_view prefix(s);
    if (entry.starts_with(prefix)) {
      scheme = std::string(prefix.substr(0, prefix.size() - 3));
      as_http = (scheme == "wss" ? "https" : scheme == "ws" ? "http" : scheme) + entry.substr(scheme.size());
      break;
    }
  }
  if (scheme.empty()) return std::nullopt;
  auto url = halvane::url::parse(as_http);
  if (!url || !url->username.empty() || !url->password.empty() || url->path != "/" || url->query || url->fragment) {
    return std::nullopt;
  }
  // A host the policy reads literally: "*" and friends are wildcards there.
  for (char ch : url->host) {
    const bool plain = (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '.' || ch == '-' ||
                       (url->host_kind == halvane::url::HostKind::kIpv6 && (ch == ':' || ch == '[' || ch == ']'));
    if (!plain) return std::nullopt;
  }
  // Only "origin" or "origin/" as written: no path, nothing the parser dropped.
  std::string origin = scheme + "://" + url->host + (url->port ? ":" + std::to_string(*url->port) : "");
  if (entry != origin && entry != origin + "/") {
    // Lower-case and IDNA forms are accepted only as the parser writes them.
    return std::nullopt;
  }
  return origin;
}

}  // namespace

Result<std::vector<std::string>> read_service_origins(std::string_view json_text) {
  auto doc = nlohmann::json::parse(json_text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("origins") || !doc["origins"].is_array()) {
    return fail("service origins: expected an object with an \"origins\" array");
  }
  std::vector<std::string> out;
  for (const auto& item : doc["origins"]) {
    if (!item.is_string()) return fail("service origins: every entry must be a text");
    auto origin = bare_origin(item.get<std::string>());
    if (!origin) return fail("service origins: not a bare http(s) or ws(s) origin: " + item.get<std::string>());
    out.push_back(*origin);
  }
  return out;
}

std::string content_security_policy(std::string_view own_origin, const std::vector<std::string>& service_origins) {
  std::string self = "'self' " + std::string(own_origin);
  std::string web, sockets;
  for (const auto& o : service_origins) {
    if (o.starts_with("http")) web += " " + o;
    sockets += " " + o;
  }
  return "default-src 'none'; script-src " + self + "; style-src " + self + " 'unsafe-inline'; img-src " + self +
         " data: blob:" + web + "; media-src " + self + " data: blob:; font-src " + self + " data:; connect-src " +
         self + " data: blob:" + sockets + "; manifest-src " + self + "; worker-src " + self +
         " blob:; frame-src 'none'; child-src 'none'; object-src 'none'; base-uri 'none'; "
         "form-action 'none'";
}

}  // namespace halvane::shell

/*
 * Decides whether a URL may be opened as an update destination and hands back its serialised form.
 * The candidate is parsed and put through the secure-URL test, then compared by origin and path
 * with the prefixes listed under the requested kind. Those prefixes go through the same test, so a
 * list cannot permit http, credentials or loopback. Bad input at any stage gives nullopt instead
 * of an exception.
 */
#include "standard_update/destination_gate.h"

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <cstring>

#include "standard_update/policy_config.h"
#include "standard_update/standard_updater.h"

namespace halvane::updater {
namespace {

constexpr char kUpdateDestinations[] = "{\"releaseNotes\":[\"" HALVANE_UPDATE_ORIGIN
                                       "/releases/\"],"
                                       "\"download\":[\"" HALVANE_UPDATE_ORIGIN "/releases/\"]}";

bool path_allows(const std::string& prefix_path, const std::string& candidate_path) {
  if (prefix_path == candidate_path) return true;
  // Trailing slashes are cut and one is put back, so "/releases///" admits "/releases/a" but not
  // "/releasesX/". A root prefix shrinks to nothing and becomes "/", which admits any path.
  std::string base = prefix_path;
  while (!base.empty() && base.back() == '/') base.pop_back();
  base.push_back('/');
  return candidate_path.compare(0, base.size(), base) == 0;
}

}  // namespace

std::string_view update_destinations_text() { return kUpdateDestinations; }

bool is_loopback_host(const url::Url& u) {
  std::string host = u.host;
  std::size_t begin = 0;
  std::size_t end = host.size();
  while (begin < end && (host[begin] == '[' || host[begin] == ']')) ++begin;
  while (end > begin && (host[end - 1] == '[' || host[end - 1] == ']')) --end;
  // inet_pton takes IPv6 addresses without the URL's brackets; the trailing dots go next so that
  // "localhost." equals "localhost".
  host = host.substr(begin, end - begin);
  while (!host.empty() && host.back() == '.') host.pop_back();

  constexpr std::string_view kSuffix = ".localhost";
  if (host == "localhost") return true;
  if (host.size() > kSuffix.size() && host.compare(host.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0) {
    return true;
  }
  unsigned char v4[4];
  if (inet_pton(AF_INET, host.c_str(), v4) == 1) return v4[0] == 127;
  unsigned char v6[16];
  if (inet_pton(AF_INET6, host.c_str(), v6) == 1) {
    static const unsigned char kLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::memcmp(v6, kLoopback, 16) == 0) return true;
    return std::memcmp(v6, kMapped, 12) == 0 && v6[12] == 127;
  }
  return false;
}

bool is_secure_destination_url(const url::Url& u) {
  // Measured on the serialised form, where a space in the path already counts as the three bytes
  // of "%20".
  if (u.href().size() > kMaxDestinationUrlBytes) return false;
  if (!u.username.empty() || !u.password.empty()) return false;
  if (u.fragment) return false;
  if (is_loopback_host(u)) return false;
  return u.scheme == "https";
}

bool destination_list_allows(const nlohmann::json& elements, const url::Url& candidate) {
  for (const auto& element : elements) {
    // An unusable element is skipped, so a valid prefix later in the list still counts.
    if (!element.is_string()) continue;
    auto prefix = url::parse(element.get_ref<const std::string&>());
    if (!prefix || !is_secure_destination_url(*prefix) || prefix->query) continue;
    if (!(prefix->origin() == candidate.origin())) continue;
    if (path_allows(prefix->path, candidate.path)) return true;
  }
  return false;
}

std::optional<std::string> allowed_by_destinations(std::string_view destinations_text, std::string_view url,
                                                   std::string_view kind) {
  if (kind != "download" && kind != "releaseNotes") return std::nullopt;
  auto candidate = url::parse(url);
  if (!candidate || !is_secure_destination_url(*candidate)) return std::nullopt;
  nlohmann::json destinations;
  try {
    destinations = nlohmann::json::parse(destinations_text);
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  if (!destinations.is_object()) return std::nullopt;
  auto member = destinations.find(std::string(kind));
  if (member == destinations.end() || !member->is_array()) return std::nullopt;
  if (!destination_list_allows(*member, *candidate)) return std::nullopt;
  // Return the normalised text that was checked, not the caller's spelling.
  return candidate->href();
}

std::optional<std::string> allowed_update_destination(std::string_view url, std::string_view kind) {
  return allowed_by_destinations(update_destinations_text(), url, kind);
}

bool is_allowed_update_destination(std::string_view url, std::string_view kind) {
  return allowed_update_destination(url, kind).has_value();
}

}  // namespace halvane::updater

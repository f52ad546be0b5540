/*
 * Parses an address, tests its parsed parts against a policy and returns the serialised form, so
 * what was checked is also what gets opened.
 */
#include "bridge/external_link_gate.h"

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "config/external_links_config.h"
#include "url/url.h"

namespace halvane::shell {

const ExternalLinkPolicy& builtin_external_link_policy() {
  // Built on first use and kept until the process ends, so callers may hold the reference.
  static const ExternalLinkPolicy kPolicy = [] {
    ExternalLinkPolicy p;
    for (const char* host : kAllowedExternalHosts) p.allowed_hosts.insert(host);
    p.support_destination_json = kSupportDestinationJson;
    return p;
  }();
  return kPolicy;
}

Result<std::string> check_external_url(std::string_view text, const ExternalLinkPolicy& policy) {
  auto url = halvane::url::parse(text);
  if (!url) return fail("invalid external URL");
  std::string support;
  try {
    support = nlohmann::json::parse(policy.support_destination_json).at("url").get<std::string>();
  } catch (const std::exception&) {
    // A build constant; a broken one is a programming error, not a user error.
    std::fprintf(stderr, "versioned support destination\n");
    std::abort();
  }
  const std::string href = url->href();
  // The scheme, login and port rules bind the support page too. Parsing drops a default port, so
  // :443 passes and :8443 does not. The support address must match in full: a trailing slash is
  // enough to refuse it.
  const bool allowed = url->scheme == "https" && url->username.empty() && url->password.empty() && !url->port &&
                       (href == support || policy.allowed_hosts.contains(url->host));
  if (!allowed) return fail("external URL is not allowed");
  return href;
}

}  // namespace halvane::shell

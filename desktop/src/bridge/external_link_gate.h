// The gate of open_external_url: only https pages of a few known hosts, or
// the support page exactly, may be handed to the system browser.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "halvane/result.h"

namespace halvane::shell {

struct ExternalLinkPolicy {
  std::set<std::string> allowed_hosts;   // exact hosts, no sub-domains
  std::string support_destination_json;  // {"url": "..."}, read on each call
};

// The compiled-in policy (the same list the web application uses).
const ExternalLinkPolicy& builtin_external_link_policy();

// On success, the serialised URL to open (never the text as received).
Result<std::string> check_external_url(std::string_view url, const ExternalLinkPolicy& policy);

}  // namespace halvane::shell

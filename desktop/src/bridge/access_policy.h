// Which pages may call commands and where the window may navigate: the
// application's own origin only (plus the development server in development
// builds). The window's capability grants none of the shell extension's
// commands, so the page script's open request is always refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvane::shell {

struct AccessPolicy {
  // Origins as "scheme://host[:port]"; a page belongs to one when its URI is
  // the origin followed by "/" and anything.
  std::vector<std::string> app_origins;
};

bool is_app_page(const AccessPolicy& policy, std::string_view uri);

// Nothing when `command` may run for a page at `page_uri`, else the refusal.
std::optional<std::string> command_refusal(const AccessPolicy& policy, std::string_view page_uri,
                                           std::string_view command);

}  // namespace halvane::shell

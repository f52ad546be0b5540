/*
 * Decides by plain string comparison whether a page belongs to the application, and from that
 * whether its command may run. The origin is tested before the command name, so a foreign page
 * gets the same refusal whatever it asks for.
 */
#include "bridge/access_policy.h"

namespace halvane::shell {

bool is_app_page(const AccessPolicy& policy, std::string_view uri) {
  for (const auto& origin : policy.app_origins) {
    if (uri.size() > origin.size() && uri.substr(0, origin.size()) == origin && uri[origin.size()] == '/') {
      return true;
    }
  }
  return false;
}

std::optional<std::string> command_refusal(const AccessPolicy& policy, std::string_view page_uri,
                                           std::string_view command) {
  if (!is_app_page(policy, page_uri)) return std::string("commands are not allowed on this origin");
  // Extension commands ("plugin:shell|open") need a permission this window
  // does not have.
  constexpr std::string_view kPlugin = "plugin:";
  if (command.substr(0, kPlugin.size()) == kPlugin) {
    std::string rest(command.substr(kPlugin.size()));
    auto bar = rest.find('|');
    // "plugin:shell|open" is reported as "shell.open"; without a bar the rest stays whole.
    std::string name = bar == std::string::npos ? rest : rest.substr(0, bar) + "." + rest.substr(bar + 1);
    return name + " not allowed";
  }
  return std::nullopt;
}

}  // namespace halvane::shell

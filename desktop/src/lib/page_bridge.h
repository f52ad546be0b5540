// What a window does with its page, the same on every system: one call from
// the bridge script checked and dispatched, the envelope of its answer, the
// script that delivers a channel message, and the commands' services.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "lib/access_policy.h"
#include "lib/app_context.h"
#include "lib/dispatcher.h"
#include "lib/runtime.h"

namespace halvane::shell {

// The page's text (read_bridge_message's form) from a page at `page_uri`:
// refused, unknown or dispatched; `respond` is called exactly once.
void handle_page_call(std::string_view text, std::string_view token, std::string_view page_uri,
                      const AccessPolicy& access, const DispatchServices& services, const Responder& respond);

// The script that hands `message_json` to the page's channel `id`.
std::string channel_delivery_script(std::uint64_t id, const std::string& message_json);

// The scanner's file name beside the program: ".exe" added on Windows.
std::string sidecar_file_name(std::string_view name);

// The services of one window. `channel` makes the sink of a page channel.
DispatchServices window_services(Runtime& runtime, UpdateService* updater,
                                 std::function<UpdateProgressSink(ChannelRef)> channel);

// A window may go only to pages of the application's own origins; the
// refusal goes to standard error.
bool allow_navigation(const AccessPolicy& access, std::string_view uri);

// A request of a window to the application's own origin, served from the
// embedded assets with the pages' content-security policy.
struct PageResponse {
  int status = 200;
  std::string reason;  // the failure's text when status is not 200
  std::string content_type;
  std::string content_security_policy;
  std::string body;
};
PageResponse serve_app_request(const AppContext& context, std::string_view page_policy, std::string_view uri);

}  // namespace halvane::shell

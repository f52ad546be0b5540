// What a window does with its page, the same on every system: one call from
// the bridge script checked and dispatched, the envelope of its answer, the
// script that delivers a channel message, the commands' services, the page's
// policy and start address, and start-up's windows and setup hook.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/access_policy.h"
#include "bridge/app_context.h"
#include "bridge/dispatcher.h"
#include "bridge/runtime.h"

namespace halvane::shell {

// The page's text (read_bridge_message's form) from a page at `page_uri`:
// refused, unknown or dispatched; `respond` is called exactly once.
void handle_page_call(std::string_view text, std::string_view token, std::string_view page_uri,
                      const AccessPolicy& access, const DispatchServices& services, const Responder& respond);

// The script that hands `message_json` to the page's channel `id`.
std::string channel_delivery_script(std::uint64_t id, const std::string& message_json);

// The scanner's file name beside the program: ".exe" added on Windows.
std::string sidecar_file_name(std::string_view name);

// Hands a task to the window's main thread, from any thread.
using MainPost = std::function<void(std::function<void()>)>;

// The services of one window. A message on one of the page's channels
// becomes channel_delivery_script's text, given to `run_script` on the main
// thread through `post`, while `alive` holds (the window's lifetime; channels
// are written from other threads).
DispatchServices window_services(Runtime& runtime, UpdateService* updater, std::shared_ptr<std::atomic<bool>> alive,
                                 MainPost post, std::function<void(const std::string& script)> run_script);

// The secret a window's bridge script sends with every call, from the
// system's random bytes: lowercase hex.
std::string bridge_token_text(std::string_view random_bytes);

// The content-security policy of the application's pages: its own origin
// and the outside services the embedded build lists. An unreadable list is
// said on standard error and leaves the pages no outside service.
std::string app_page_policy(const AppContext& context);

// Where a window's page is loaded from: the development server's root, or
// the entry's page on the application's origin.
std::string window_start_address(const AppContext& context, const WindowEntry& entry);

// Start-up once the shell is built: each window the configuration creates,
// then the setup hook (when there is one). The first failure, as the line
// the program ends with.
std::optional<std::string> start_up_failure(
    const AppContext& context, const std::function<std::optional<std::string>(const WindowEntry&)>& create_window,
    const std::function<Result<Ok>()>& setup);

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

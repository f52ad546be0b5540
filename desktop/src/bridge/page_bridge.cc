/*
 * Carries a page's calls to the commands and their channel messages back, and supplies what a
 * window needs to load its pages. A call is parsed with its token, checked against the access
 * policy and only then dispatched, with the services that window_services builds. Page requests
 * are answered from the embedded assets under the same scheme and host that the content-security
 * policy is built from. At start-up the windows are created before the setup hook runs.
 */
#include "bridge/page_bridge.h"

#include <cstdio>
#include <thread>
#include <vector>

#include "bridge/bridge_message.h"
#include "bridge/bridge_script.h"
#include "bridge/local_core.h"
#include "bridge/local_core_runner.h"
#include "bridge/page_policy.h"
#include "bridge/url_opener.h"
#include "config/app_config.h"

namespace halvane::shell {

void handle_page_call(std::string_view text, std::string_view token, std::string_view page_uri,
                      const AccessPolicy& access, const DispatchServices& services, const Responder& respond) {
  auto call = read_bridge_message(text, token);
  if (!call) return respond(Reply::failure(call.error().message));
  const std::string& command = call.value().command;
  // The refusal is tested before the dispatcher is asked, so a refused command never runs, and the
  // page gets the refusal even when no such command exists.
  if (auto refusal = command_refusal(access, page_uri, command)) return respond(Reply::failure(*refusal));
  // A false return must mean that respond has not been called, since the failure is sent here.
  if (!dispatch_command(command, call.value().args, respond, services)) {
    respond(Reply::failure(command_not_found(command)));
  }
}

// The message is pasted in as a script expression without quoting, so it must already be valid
// JSON. For id 7 and {"a":1} the call's arguments are (7,{"a":1}).
std::string channel_delivery_script(std::uint64_t id, const std::string& message_json) {
  return std::string("window.") + kDeliverFunction + "(" + std::to_string(id) + "," + message_json + ");";
}

std::string sidecar_file_name(std::string_view name) {
#ifdef _WIN32
  constexpr std::string_view kExtension = ".exe";
#else
  constexpr std::string_view kExtension = "";
#endif
  std::string file(name);
  // Every string ends with the empty extension, so elsewhere the name is unchanged; on Windows a
  // name already ending in ".exe" does not get a second one.
  if (!file.ends_with(kExtension)) file += kExtension;
  return file;
}

// The lambdas hold runtime by reference and updater is stored as a plain pointer, so both must
// outlive the returned services.
DispatchServices window_services(Runtime& runtime, UpdateService* updater, std::shared_ptr<std::atomic<bool>> alive,
                                 MainPost post, std::function<void(const std::string& script)> run_script) {
  DispatchServices s;
  s.updater = updater;
  s.links = &builtin_external_link_policy();
  s.open_url = [&runtime](const std::string& url) { return open_with_system_handler(runtime.io(), url); };
  // The path is worked out anew for each request. A failure to find it travels inside the result
  // and reaches done as an error.
  s.local_core = [&runtime](const nlohmann::json& request, LocalCoreDone done) {
    run_local_core_request(runtime.io(), request,
                           resolve_sidecar(current_executable(), sidecar_file_name(config::kSidecarName)),
                           std::move(done));
  };
  s.spawn_task = [&runtime](std::function<void()> task) { runtime.spawn(std::move(task)); };
  // The thread is detached and nothing waits for it, so the task must own or keep alive whatever
  // it uses.
  s.spawn_blocking = [](std::function<void()> task) { std::thread(std::move(task)).detach(); };
  s.channel = [alive = std::move(alive), post = std::move(post), run_script = std::move(run_script)](ChannelRef ref) {
    return UpdateProgressSink([alive, post, run_script, id = ref.id](const std::string& message_json) {
      // The flag is read twice: here to tell the sender that the window is gone, and again in the
      // posted task because the window may close while that task waits. True therefore means
      // posted, not delivered.
      if (!*alive) return false;
      post([alive, run_script, script = channel_delivery_script(id, message_json)] {
        if (*alive) run_script(script);
      });
      return true;
    });
  };
  return s;
}

std::string bridge_token_text(std::string_view random_bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  token.reserve(random_bytes.size() * 2);
  // The bytes are read as unsigned so that the shift gives an index from 0 to 15; 0xAF becomes
  // "af". A signed 0xAF would index before the table.
  for (unsigned char b : random_bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

std::string app_page_policy(const AppContext& context) {
  std::vector<std::string> services;
  // A build without the list gets no outside services and no message; only a list that cannot be
  // read is reported.
  if (auto listed = context.assets->lookup(kServiceOriginsPath)) {
    auto read = read_service_origins(*listed);
    if (read) {
      services = read.value();
    } else {
      std::fprintf(stderr, "halvane-desktop: %s; pages reach no outside service\n", read.error().message.c_str());
    }
  }
  return content_security_policy(context.asset_scheme + "://" + context.asset_host, services);
}

std::string window_start_address(const AppContext& context, const WindowEntry& entry) {
  // In development the entry's own url is ignored, so each window starts at the server's root.
  return context.development ? context.start_origin + "/" : context.start_origin + "/" + entry.url;
}

std::optional<std::string> start_up_failure(
    const AppContext& context, const std::function<std::optional<std::string>(const WindowEntry&)>& create_window,
    const std::function<Result<Ok>()>& setup) {
  constexpr std::string_view kFailed = "failed to setup app: error encountered during setup hook: ";
  for (const auto& entry : context.windows) {
    if (!entry.create) continue;
    // The first error ends start-up: later windows are not created and the setup hook does not
    // run.
    if (auto error = create_window(entry)) return std::string(kFailed) + *error;
  }
  if (setup) {
    auto result = setup();
    if (!result) return std::string(kFailed) + result.error().message;
  }
  return std::nullopt;
}

bool allow_navigation(const AccessPolicy& access, std::string_view uri) {
  if (is_app_page(access, uri)) return true;
  // A string_view need not end in a null byte, so the length is passed to the format.
  std::fprintf(stderr, "halvane-desktop: navigation refused: %.*s\n", static_cast<int>(uri.size()), uri.data());
  return false;
}

PageResponse serve_app_request(const AppContext& context, std::string_view page_policy, std::string_view uri) {
  const std::string origin = context.asset_scheme + "://" + context.asset_host;
  PageResponse response;
  // The policy made here holds only the application's origin, so pages allowed elsewhere are not
  // served. The cut below depends on this check, as substr throws when the address is shorter than
  // the origin.
  if (!is_app_page(AccessPolicy{{origin}}, uri)) {
    response.status = 404;
    response.reason = "unknown host";
    return response;
  }
  std::string_view path = uri.substr(origin.size());
  // Drops query and fragment: "/a.html?x=1#y" looks up "/a.html". With neither, find_first_of
  // returns npos and the whole path stays.
  path = path.substr(0, path.find_first_of("?#"));
  auto served = assets::serve_asset(*context.assets, path);
  if (!served) {
    response.status = 404;
    response.reason = served.error().message;
    return response;
  }
  response.content_type = served.value().content_type;
  response.content_security_policy = page_policy;
  response.body = std::move(served.value().bytes);
  return response;
}

}  // namespace halvane::shell

/*
 * Picks the handler for a command name and turns its outcome into a Reply, which page_reply_text
 * then writes out for the page. Bad arguments, refused addresses and service errors all end as
 * Reply::failure. Short handlers return their Reply to dispatch_command, which passes it on; the
 * longer commands capture copies of the arguments, the responder and the services, and call the
 * responder from inside their task.
 */
#include "bridge/dispatcher.h"

#include <memory>

namespace halvane::shell {

std::string command_not_found(const std::string& command) { return "Command " + command + " not found"; }

std::string page_reply_text(const Reply& r) {
  // By default dump throws on invalid UTF-8; with this handler the bad bytes become replacement
  // characters and the reply still goes out.
  constexpr auto kReplace = nlohmann::json::error_handler_t::replace;
  if (!r.ok) return nlohmann::json{{"ok", false}, {"error", r.error}}.dump(-1, ' ', false, kReplace);
  // The text is joined in unparsed, since nlohmann::json sorts object keys: {"b":1,"a":2} would
  // come back with a first. It therefore has to be valid JSON already.
  if (r.value_json) return "{\"ok\":true,\"value\":" + *r.value_json + "}";
  return nlohmann::json{{"ok", true}, {"value", r.value}}.dump(-1, ' ', false, kReplace);
}

namespace {

Reply open_external_url(const CommandArgs& args, const DispatchServices& s) {
  auto url = args.text("url");
  if (!url) return Reply::failure(url.error().message);
  auto target = check_external_url(url.value(), *s.links);
  if (!target) return Reply::failure(target.error().message);
  if (auto error = s.open_url(target.value())) return Reply::failure(*error);
  return Reply::success(nullptr);
}

// Both arguments are read before the gate is asked, url first, so a call with two bad arguments
// reports the url.
Reply open_update_url(const CommandArgs& args, const DispatchServices& s) {
  auto url = args.text("url");
  if (!url) return Reply::failure(url.error().message);
  auto kind = args.text("kind");
  if (!kind) return Reply::failure(kind.error().message);
  // Open the form the gate checked, not the text as received.
  auto target = s.updater->allowed_destination(url.value(), kind.value());
  if (!target) return Reply::failure("update destination is not configured");
  if (auto error = s.open_url(*target)) return Reply::failure(*error);
  return Reply::success(nullptr);
}

Reply cancel_standard_update(const CommandArgs& args, const DispatchServices& s) {
  auto attempt = args.text("attempt");
  if (!attempt) return Reply::failure(attempt.error().message);
  s.updater->cancel(attempt.value());
  return Reply::success(nullptr);
}

// The updater's JSON is parsed here, and text that does not parse becomes an ordinary failure, so
// the exception does not leave the task and the page still gets an answer.
Reply from_update(const UpdateAnswer& a) {
  if (!a.ok) return Reply::failure(a.code);
  try {
    return Reply::success(nlohmann::json::parse(a.json));
  } catch (const nlohmann::json::exception&) {
    return Reply::failure("unavailable");
  }
}

}  // namespace

bool dispatch_command(const std::string& command, const nlohmann::json& args, const Responder& respond,
                      const DispatchServices& s) {
  if (command == "open_update_url") {
    respond(open_update_url(CommandArgs(command, args), s));
  } else if (command == "open_external_url") {
    respond(open_external_url(CommandArgs(command, args), s));
  } else if (command == "cancel_standard_update") {
    respond(cancel_standard_update(CommandArgs(command, args), s));
  } else if (command == "local_core_request") {
    // The task may run after the caller's JSON is gone, so CommandArgs is built inside it, over
    // the captured copy.
    s.spawn_task([args, respond, s] {
      auto request = CommandArgs("local_core_request", args).any("request");
      if (!request) return respond(Reply::failure(request.error().message));
      // The callback holds its own copy of respond and can be called after this task has returned.
      s.local_core(request.value(), [respond](Result<std::string> reply) {
        respond(reply ? Reply::success_json(std::move(reply.value())) : Reply::failure(reply.error().message));
      });
    });
  } else if (command == "prepare_standard_update") {
    // The arguments are checked inside the task too, so even their errors arrive later. No channel
    // sink is made and the updater is not called until all four have been read.
    s.spawn_blocking([args, respond, s] {
      CommandArgs a("prepare_standard_update", args);
      auto version = a.text("version");
      if (!version) return respond(Reply::failure(version.error().message));
      auto major = a.u32("protocolMajor");
      if (!major) return respond(Reply::failure(major.error().message));
      auto attempt = a.text("attempt");
      if (!attempt) return respond(Reply::failure(attempt.error().message));
      auto channel = a.channel("progress");
      if (!channel) return respond(Reply::failure(channel.error().message));
      auto sink = s.channel(channel.value());
      respond(from_update(s.updater->prepare(version.value(), major.value(), attempt.value(), sink)));
    });
  } else if (command == "install_standard_update") {
    s.spawn_blocking([args, respond, s] {
      auto version = CommandArgs("install_standard_update", args).text("version");
      if (!version) return respond(Reply::failure(version.error().message));
      respond(from_update(s.updater->install(version.value())));
    });
  } else {
    return false;
  }
  return true;
}

}  // namespace halvane::shell

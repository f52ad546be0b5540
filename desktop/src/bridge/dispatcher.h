// dispatch_command: the six commands the web application may invoke. Three
// answer at once on the calling (event-loop) thread; local_core_request and
// the two update commands run as tasks and answer when they finish.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "bridge/command_args.h"
#include "bridge/external_link_gate.h"
#include "bridge/local_core_runner.h"
#include "bridge/update_service.h"

namespace halvane::shell {

// One answer: a JSON value, or an error text. A value that arrived as JSON
// text (the scanner's reply) keeps that text, `value_json`, and reaches the
// page byte for byte: key order and number forms as the scanner wrote them.
struct Reply {
  bool ok = false;
  nlohmann::json value;
  std::string error;
  std::optional<std::string> value_json;  // when set, the value's JSON text; `value` is unused
  static Reply success(nlohmann::json v) { return {true, std::move(v), {}, std::nullopt}; }
  static Reply success_json(std::string text) { return {true, nullptr, {}, std::move(text)}; }
  static Reply failure(std::string e) { return {false, nullptr, std::move(e), std::nullopt}; }
};

// What the page's bridge script reads back: {"ok":true,"value":...} or
// {"ok":false,"error":"..."}, with `value_json` put in as it is.
std::string page_reply_text(const Reply& reply);
using Responder = std::function<void(Reply)>;

struct DispatchServices {
  UpdateService* updater = nullptr;
  const ExternalLinkPolicy* links = nullptr;
  // Opens an address with the system handler; the error text on failure.
  std::function<std::optional<std::string>(const std::string& url)> open_url;
  // Runs one local-core request asynchronously.
  std::function<void(const nlohmann::json& request, LocalCoreDone done)> local_core;
  // Runs a task on the asynchronous runtime (local_core_request).
  std::function<void(std::function<void()>)> spawn_task;
  // Runs a task that blocks its thread (the update commands).
  std::function<void(std::function<void()>)> spawn_blocking;
  // A sink that delivers messages to the page channel `ref`.
  std::function<UpdateProgressSink(ChannelRef ref)> channel;
};

inline constexpr const char* kCommandNames[] = {"open_update_url",         "open_external_url",
                                                "local_core_request",      "cancel_standard_update",
                                                "prepare_standard_update", "install_standard_update"};

// False when `command` is none of the six; the caller then answers
// command_not_found(command). Otherwise `respond` is called exactly once.
// Tasks carry their own copy of `services`: they may outlive the window.
bool dispatch_command(const std::string& command, const nlohmann::json& args, const Responder& respond,
                      const DispatchServices& services);

std::string command_not_found(const std::string& command);

}  // namespace halvane::shell

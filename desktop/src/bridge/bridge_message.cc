/*
 * Turns one raw text from the page side into a command with its arguments, or into a refusal text.
 * The token is checked before the inner call is looked at, so a sender without it gets the same
 * refusal whether or not its call was well formed. Malformed JSON in either layer gives a
 * discarded value, not an exception.
 */
#include "bridge/bridge_message.h"

namespace halvane::shell {

namespace {

// Compares without stopping at the first difference, so the time taken says
// nothing about how much of a guess was right.
bool same_token(std::string_view a, std::string_view b) {
  if (a.size() != b.size() || a.empty()) return false;
  unsigned char diff = 0;
  // '3' against '4' leaves 0x07 in `diff`, and no later equal byte can clear it.
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

Result<BridgeCall> read_bridge_message(std::string_view text, std::string_view token) {
  using nlohmann::json;
  json outer = json::parse(text, nullptr, false);
  if (outer.is_discarded() || !outer.is_object()) return fail(kInvalidCommandMessage);
  auto t = outer.find("token");
  if (t == outer.end() || !t->is_string() || !same_token(t->get_ref<const std::string&>(), token)) {
    return fail(kForeignFrameRefusal);
  }
  auto c = outer.find("call");
  if (c == outer.end() || !c->is_string()) return fail(kInvalidCommandMessage);
  json message = json::parse(c->get_ref<const std::string&>(), nullptr, false);
  if (message.is_discarded() || !message.is_object() || !message.contains("command") ||
      !message["command"].is_string()) {
    return fail(kInvalidCommandMessage);
  }
  BridgeCall call;
  call.command = message["command"];
  // Missing args become {}, but an explicit null or array is passed on as it is.
  call.args = message.contains("args") ? message["args"] : json::object();
  return call;
}

}  // namespace halvane::shell

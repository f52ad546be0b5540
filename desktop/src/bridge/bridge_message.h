// One message from the bridge's isolated script world: the window's token and
// the page's call. Only the shell's own script in the top document holds the
// token, so a message without it came from somewhere else (a child frame, a
// script that found a handler) and is refused.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "halvane/result.h"

namespace halvane::shell {

// NOLINTNEXTLINE(bugprone-exception-escape): its implicit moves move a string and a json value, both noexcept.
struct BridgeCall {
  std::string command;
  nlohmann::json args;
};

inline constexpr const char* kInvalidCommandMessage = "invalid command message";
inline constexpr const char* kForeignFrameRefusal = "commands are not allowed from this frame";

// `text` is {"token": "...", "call": "<JSON of {command, args}>"}.
Result<BridgeCall> read_bridge_message(std::string_view text, std::string_view token);

}  // namespace halvane::shell

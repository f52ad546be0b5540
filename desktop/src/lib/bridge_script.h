// The page scripts the shell adds to every top-level document of its window.
#pragma once

#include <string>

namespace halvane::shell {

// Defines window.<global> = { invoke(command, args) -> Promise, channel(fn) }
// over the "halvane" script message handler, and hands clicks on
// target="_blank" links to the shell extension's open request.
std::string bridge_script(const std::string& global_name);

// Name of the native function that delivers a channel message:
// window[kDeliverFunction](id, message).
inline constexpr const char* kDeliverFunction = "__halvaneDesktopDeliver";
inline constexpr const char* kMessageHandler = "halvane";

}  // namespace halvane::shell

// The page scripts the shell adds to the top-level document of its window.
//
// The script message handler lives in an isolated script world that only the
// shell's own script of the top document joins; page scripts of any frame
// cannot reach it. The page's world gets a thin global that passes calls to
// that script through window messages, which it accepts only from the top
// window itself; the script adds the window's token, without which the shell
// answers nothing.
#pragma once

#include <string>

namespace halvane::shell {

inline constexpr const char* kBridgeWorld = "halvane-bridge";
inline constexpr const char* kMessageHandler = "halvane";
// Name of the page function that delivers a channel message:
// window[kDeliverFunction](id, message).
inline constexpr const char* kDeliverFunction = "__halvaneDesktopDeliver";

// For the page's world: window.<global> = { invoke(command, args) -> Promise,
// channel(fn) }.
std::string bridge_page_script(const std::string& global_name);

// For the isolated world: relays the page's calls with `token`, and hands
// clicks on target="_blank" links to open_external_url, whose gate decides.
std::string bridge_world_script(const std::string& token);

}  // namespace halvane::shell

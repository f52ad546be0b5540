// The script the soak sends into the window: it plays a user moving through
// the setup wizard and the settings, counts the page's local-core calls and
// their answers, and reports every few seconds over the automation channel.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace halvane::soak {

// `config`: {"screenshots": [folder, ...], "logs": folder, "roundMs": n,
// "pauseMs": n, "reportMs": n}. Each round ends with a reload, every other one
// with the stored state cleared so the setup wizard comes back.
std::string soak_script(const nlohmann::json& config);

// `script` with "@CONFIG@" replaced by `config` and "@HELPERS@" by the page
// helpers both drivers' scripts use: sleep, q, qa, until, enabled, setValue.
std::string with_config(std::string script, const nlohmann::json& config);

}  // namespace halvane::soak

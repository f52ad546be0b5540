// The application context: the compiled-in configuration and the embedded
// web assets, built once at start on a thread of its own.
#pragma once

#include <string>
#include <vector>

#include "assets/asset_table.h"
#include "bridge/access_policy.h"
#include "bridge/store_profile.h"
#include "halvane/result.h"

namespace halvane::shell {

struct AppContext {
  std::string product_name;
  std::string version;  // canonical MAJOR.MINOR.PATCH
  std::string identifier;
  std::string bridge_global;
  std::string asset_scheme;
  std::string asset_host;
  std::string start_origin;  // where window pages are loaded from
  bool development = false;
  std::vector<WindowEntry> windows;
  AccessPolicy access;
  const assets::AssetTable* assets = nullptr;
};

// Fails only when the configured version is not a semantic version.
Result<AppContext> build_app_context();

// Runs build_app_context on a thread with an 8 MiB stack and waits for it;
// ends the process on failure, as start-up cannot go on without it.
AppContext build_app_context_on_thread();

}  // namespace halvane::shell

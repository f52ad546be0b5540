#pragma once

// Screenshot cleanup: preview what is recognised, delete exactly what is named.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fs/file_system.h"
#include "halvane/result.h"
#include "json/json.h"

namespace brannock::screenshot {

struct CleanupPreview {
  std::int64_t count = 0;
  std::int64_t total_bytes = 0;
  std::vector<std::string> names;  // oldest first
};

halvane::Result<CleanupPreview> preview_screenshot_cleanup(const fs::FileSystem& files, std::string_view folder);
json::Value to_json(const CleanupPreview& preview);

// Deletes the named files when each is a bare, recognised screenshot name of
// a file directly in the folder; returns the names not deleted, in request
// order, or {"folder"} when the folder is refused.
std::vector<std::string> delete_recognized_screenshots(fs::FileSystem& files, std::string_view folder,
                                                       const std::vector<std::string>& names);

}  // namespace brannock::screenshot

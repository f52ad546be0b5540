#pragma once

// "discover-folders": the candidates that exist as directories.

#include <string_view>
#include <vector>

#include "folderdiscovery/folder_candidates.h"
#include "halvane/result.h"
#include "json/json.h"

namespace brannock::folderdiscovery {

// Cleans, drops duplicates (by lower-cased path, first accepted wins) and
// keeps the candidates that name existing directories.
std::vector<FolderCandidate> existing_folder_candidates(const std::vector<FolderCandidate>& candidates,
                                                        const fs::FileSystem& files);

halvane::Result<std::vector<FolderCandidate>> discover_folders(std::string_view kind, const platform::Environment& env,
                                                               const platform::Registry& registry,
                                                               const fs::FileSystem& files);

json::Value to_json(const std::vector<FolderCandidate>& candidates);

}  // namespace brannock::folderdiscovery

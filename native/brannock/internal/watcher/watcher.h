#pragma once

// "wait-folder-change": a long poll on the screenshot folder or the log tree.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fs/file_system.h"
#include "halvane/result.h"
#include "json/json.h"
#include "platform/platform.h"

namespace brannock::watcher {

struct FolderChangeResult {
  bool changed = false;
  std::vector<std::string> relative_paths;
  bool rescan_required = true;
};

json::Value to_json(const FolderChangeResult& result);

// True for a log file name of one of the three families.
using LogFileTest = std::function<bool(std::string_view name)>;

// Whether a change at `path` matters for the folder kind.
bool relevant_folder_change(std::string_view root, std::string_view kind, std::string_view path,
                            const LogFileTest& is_log_file);

// The cleaned event path relative to the root with "/" separators, or "" when
// it is not inside the root.
std::string relative_watch_path(std::string_view root, std::string_view path);

// Watches the root ("screenshots") or every directory of the tree ("logs").
halvane::Status add_watch_directories(platform::FolderWatch& watch, const fs::FileSystem& files, std::string_view root,
                                      std::string_view kind);

halvane::Result<FolderChangeResult> wait_for_folder_change(std::string_view folder, std::string_view kind,
                                                           std::int64_t timeout_ms, const fs::FileSystem& files,
                                                           platform::ChangeNotifier& notifier,
                                                           const LogFileTest& is_log_file);

}  // namespace brannock::watcher

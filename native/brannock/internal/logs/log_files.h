#pragma once

// Which files of the log folder a scan reads: the three families by file
// name, safe caller-supplied relative paths, and the collection of one scan.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fs/file_system.h"
#include "halvane/result.h"
#include "logs/log_types.h"

namespace brannock::logs {

// "application", "backend", "push-notifications", or "" for other names.
std::string_view classify_log_file(std::string_view name);

struct SafeRelativePath {
  std::string relative;  // "/" separators
  std::string path;      // root joined with it
};
// A caller's relative path made safe under `root`; nullopt when it is empty,
// absolute or leaves the root.
std::optional<SafeRelativePath> safe_relative_log_path(std::string_view root, std::string_view value);

// The session of a "/"-separated relative path: its directory, or "__root__".
std::string session_key_for(std::string_view relative_path);

struct CollectedLogFiles {
  std::vector<LogFile> files;         // in reading order
  std::vector<std::string> targeted;  // every valid distinct targeted path
};

// Full walk (oldest first) when `relative_paths` is empty, else only the
// named files in request order.
halvane::Result<CollectedLogFiles> collect_log_files(const fs::FileSystem& fs, std::string_view folder,
                                                     const std::vector<std::string>& relative_paths);

}  // namespace brannock::logs

/*
 * Refuses a path with a NUL before cleaning it, then returns the cleaned path if it names a
 * directory; each failure gives the same message.
 */
#include "screenshot/validate_directory.h"

#include "fs/windows_path.h"

namespace brannock::screenshot {

halvane::Result<std::string> validate_directory(const fs::FileSystem& files, std::string_view path) {
  if (winpath::has_nul(path)) return halvane::fail(std::string(kFolderNotAccessible));
  std::string cleaned = winpath::clean(path);
  auto status = files.stat(cleaned);
  if (!status.ok() || !status->is_directory) return halvane::fail(std::string(kFolderNotAccessible));
  return cleaned;
}

}  // namespace brannock::screenshot

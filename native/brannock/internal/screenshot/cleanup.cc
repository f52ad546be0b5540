/*
 * Previews and deletes the recognised screenshots of a folder. The preview adds up the candidates
 * found by the scan, and to_json shapes it for output. Deletion takes its names from the caller,
 * so it checks the folder, each name and each file again instead of relying on an earlier preview.
 */
#include "screenshot/cleanup.h"

#include "fs/windows_path.h"
#include "screenshot/screenshot_name.h"
#include "screenshot/screenshot_scan.h"
#include "screenshot/validate_directory.h"

namespace brannock::screenshot {

halvane::Result<CleanupPreview> preview_screenshot_cleanup(const fs::FileSystem& files, std::string_view folder) {
  auto candidates = recognized_screenshot_candidates(files, folder);
  if (!candidates.ok()) return candidates.error();
  CleanupPreview preview;
  for (const Candidate& c : *candidates) {
    ++preview.count;
    preview.total_bytes += c.size;
    preview.names.push_back(c.name);
  }
  return preview;
}

json::Value to_json(const CleanupPreview& preview) {
  json::Value names = json::Value::array();
  for (const std::string& n : preview.names) names.push(n);
  json::Value data = json::Value::object();
  data.set("count", preview.count).set("totalBytes", preview.total_bytes).set("names", std::move(names));
  return data;
}

std::vector<std::string> delete_recognized_screenshots(fs::FileSystem& files, std::string_view folder,
                                                       const std::vector<std::string>& names) {
  auto root = validate_directory(files, folder);
  if (!root.ok()) return {"folder"};
  std::vector<std::string> failures;
  for (const std::string& name : names) {
    // The screenshot pattern alone lets a payload hold a backslash or a NUL, so it cannot replace
    // the other two checks. They run before the join, so a refused name never becomes a path.
    if (winpath::has_nul(name) || !winpath::is_bare_name(name) || !is_screenshot_name(name)) {
      failures.push_back(name);
      continue;
    }
    std::string path = winpath::join(*root, name);
    auto status = files.stat(path);
    // The order matters: remove runs only once stat has shown a file that is not a directory. A
    // failure is noted and the remaining names are still tried.
    if (!status.ok() || status->is_directory || !files.remove(path).ok()) {
      failures.push_back(name);
    }
  }
  return failures;
}

}  // namespace brannock::screenshot

/*
 * Answers a discovery request by gathering the candidates for the kind asked for, keeping those
 * that exist as directories, and writing them as JSON. Order is preserved throughout, so the best
 * guess stays first.
 */
#include "folderdiscovery/folder_discovery.h"

#include <set>

#include "fs/windows_path.h"
#include "text/unicode_case.h"

namespace brannock::folderdiscovery {

std::vector<FolderCandidate> existing_folder_candidates(const std::vector<FolderCandidate>& candidates,
                                                        const fs::FileSystem& files) {
  std::vector<FolderCandidate> out;
  std::set<std::string> accepted;
  for (const FolderCandidate& candidate : candidates) {
    if (winpath::has_nul(candidate.path)) continue;
    std::string cleaned = winpath::clean(candidate.path);
    // A path of "." would stand for the working directory, which is no real guess.
    if (cleaned.empty() || cleaned == ".") continue;
    // The lower-cased form serves for comparison only; the result keeps the spelling of the
    // accepted candidate.
    std::string key = text::to_lower(cleaned);
    if (accepted.count(key) != 0) continue;
    auto status = files.stat(cleaned);
    if (!status.ok() || !status->is_directory) continue;
    // Recorded only once the directory was found, so a failed lookup does not shut out a later
    // candidate with the same path.
    accepted.insert(key);
    out.push_back({cleaned, candidate.source});
  }
  return out;
}

halvane::Result<std::vector<FolderCandidate>> discover_folders(std::string_view kind, const platform::Environment& env,
                                                               const platform::Registry& registry,
                                                               const fs::FileSystem& files) {
  // The kind must match exactly, including case.
  if (kind != "screenshots" && kind != "logs") return halvane::fail("unsupported folder discovery kind");
  std::vector<FolderCandidate> candidates =
      kind == "screenshots" ? screenshot_folder_candidates(env) : logs_folder_candidates(env, registry, files);
  return existing_folder_candidates(candidates, files);
}

json::Value to_json(const std::vector<FolderCandidate>& candidates) {
  json::Value list = json::Value::array();
  for (const FolderCandidate& c : candidates) {
    json::Value item = json::Value::object();
    item.set("path", c.path).set("source", c.source);
    list.push(std::move(item));
  }
  return list;
}

}  // namespace brannock::folderdiscovery

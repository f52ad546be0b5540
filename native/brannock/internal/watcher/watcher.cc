/*
 * Makes one blocking wait for a change in a folder and answers with the path that changed, or with
 * a demand to rescan. The wait checks the kind and the folder, registers one directory or a whole
 * tree with a fresh watch, then loops over the notifier's outcomes. An event ends the loop when it
 * touches a matching file or, for logs, creates a directory; other events are dropped. Paths are
 * cleaned as Windows paths before they are compared with the validated root.
 */
#include "watcher/watcher.h"

#include "fs/windows_path.h"
#include "screenshot/validate_directory.h"

namespace brannock::watcher {

json::Value to_json(const FolderChangeResult& result) {
  json::Value paths = json::Value::array();
  for (const std::string& p : result.relative_paths) paths.push(p);
  json::Value data = json::Value::object();
  data.set("changed", result.changed)
      .set("relativePaths", std::move(paths))
      .set("rescanRequired", result.rescan_required);
  return data;
}

bool relevant_folder_change(std::string_view root, std::string_view kind, std::string_view path,
                            const LogFileTest& is_log_file) {
  std::string cleaned = winpath::clean(path);
  // Only the base name is tested, so depth in the tree does not matter. An empty is_log_file makes
  // no log path relevant.
  if (kind == "logs") return is_log_file && is_log_file(winpath::base(cleaned));
  if (kind == "screenshots") {
    std::string ext(winpath::extension(cleaned));
    for (char& c : ext) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // The parent is compared byte for byte, so `root` must already be cleaned. With root C:\Shots,
    // C:\Shots\a.Png passes but C:\Shots\sub\x.png does not.
    return ext == ".png" && winpath::dir(cleaned) == root;
  }
  return false;
}

std::string relative_watch_path(std::string_view root, std::string_view path) {
  auto rel = winpath::relative(root, winpath::clean(path));
  // The prefix test includes the separator, so a child named "..old" still counts as inside. The
  // root itself gives "." and is refused.
  if (!rel || *rel == "." || *rel == ".." || rel->rfind("..\\", 0) == 0) return "";
  std::string out = *rel;
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

halvane::Status add_watch_directories(platform::FolderWatch& watch, const fs::FileSystem& files, std::string_view root,
                                      std::string_view kind) {
  if (kind == "screenshots") return watch.add(root);
  halvane::Status failure = halvane::Ok{};
  halvane::Status walked = files.walk(root, [&](const fs::WalkEntry& entry) {
    if (!entry.error.empty()) return fs::WalkControl::kContinue;  // unreadable: contents skipped
    if (!entry.status.is_directory || entry.status.is_symlink) return fs::WalkControl::kContinue;
    halvane::Status added = watch.add(entry.path);
    if (!added.ok()) {
      // The callback can only return a WalkControl, so the error leaves through `failure`.
      failure = added;
      return fs::WalkControl::kStop;
    }
    return fs::WalkControl::kContinue;
  });
  if (!walked.ok()) return walked;
  return failure;
}

halvane::Result<FolderChangeResult> wait_for_folder_change(std::string_view folder, std::string_view kind,
                                                           std::int64_t timeout_ms, const fs::FileSystem& files,
                                                           platform::ChangeNotifier& notifier,
                                                           const LogFileTest& is_log_file) {
  if (kind != "screenshots" && kind != "logs") return halvane::fail("unsupported folder watch kind");
  auto root = screenshot::validate_directory(files, folder);
  if (!root.ok()) return root.error();
  auto created = notifier.create();
  if (!created.ok()) return halvane::fail("folder watcher is unavailable");
  platform::FolderWatch& watch = **created;
  if (!add_watch_directories(watch, files, *root, kind).ok()) return halvane::fail("folder watcher could not start");
  // The deadline is fixed once, so skipped events never stretch the wait.
  const std::int64_t deadline = watch.monotonic_now_ns() + timeout_ms * 1'000'000;
  while (true) {
    platform::WaitOutcome outcome = watch.wait(deadline);
    switch (outcome.kind) {
      case platform::WaitOutcome::Kind::kTimedOut:
        // A time-out reports no change and still asks for a rescan.
        return FolderChangeResult{false, {}, true};
      case platform::WaitOutcome::Kind::kErrorsClosed:
      case platform::WaitOutcome::Kind::kEventsClosed:
        return halvane::fail("folder watcher stopped");
      case platform::WaitOutcome::Kind::kError:
        return halvane::fail("folder watcher failed");
      case platform::WaitOutcome::Kind::kEvent:
        break;
    }
    const platform::ChangeEvent& event = outcome.event;
    bool content_change = event.create || event.write || event.remove || event.rename;
    if (content_change && relevant_folder_change(*root, kind, event.path, is_log_file)) {
      std::string relative = relative_watch_path(*root, event.path);
      // A path outside the root names nothing the caller could scan; it rescans instead.
      if (relative.empty()) return FolderChangeResult{true, {}, true};
      return FolderChangeResult{true, {relative}, event.rename};
    }
    if (kind == "logs" && event.create) {
      auto status = files.stat(event.path);
      // No watch is added after the start, so files in a new directory could go unseen; the caller
      // rescans instead. If the stat fails, the event is dropped.
      if (status.ok() && status->is_directory) return FolderChangeResult{true, {}, true};
    }
  }
}

}  // namespace brannock::watcher

/*
 * Gives FileSystem default versions of two queries, built only on its virtual calls: list_files()
 * filters what list() returns, and find_files() filters what walk() reports. An implementation
 * that supplies list(), walk() and stat() gets both without further work. A failure of list() or
 * walk() itself is passed back, while single entries that cannot be read are left out silently.
 */
#include "fs/file_system.h"

#include "fs/windows_path.h"

namespace brannock::fs {

halvane::Status FileSystem::list_files(
    std::string_view directory, const std::function<bool(std::string_view name)>& keep,
    const std::function<void(std::string_view name, const FileStatus&)>& visit) const {
  auto entries = list(directory);
  if (!entries.ok()) return entries.error();
  for (const DirEntry& entry : *entries) {
    if (entry.status_ok && !entry.status.is_directory && keep(entry.name)) visit(entry.name, entry.status);
  }
  return halvane::Ok{};
}

halvane::Status FileSystem::find_files(std::string_view root,
                                       const std::function<FileChoice(std::string_view name)>& choose,
                                       const std::function<void(const FoundFile&)>& visit) const {
  return find_files(root, choose, visit, [](std::string_view) { return true; });
}

halvane::Status FileSystem::find_files(std::string_view root,
                                       const std::function<FileChoice(std::string_view name)>& choose,
                                       const std::function<void(const FoundFile&)>& visit,
                                       const std::function<bool(std::string_view name)>&) const {
  return walk(root, [&](const WalkEntry& entry) {
    // The root and directories are not offered to choose(), nor is the second report of a
    // directory whose listing failed; kContinue lets the walk go on into directories.
    if (!entry.error.empty() || entry.status.is_directory || entry.relative_path == ".") {
      return WalkControl::kContinue;
    }
    const FileChoice choice = choose(winpath::base(entry.path));
    if (choice == FileChoice::kStop) return WalkControl::kStop;
    if (choice == FileChoice::kSkip) return WalkControl::kContinue;
    FileStatus status = entry.status;
    if (status.is_symlink) {
      // A walk reports a link's own status, so the target's is fetched here; a broken link or one
      // to a directory is left out.
      const halvane::Result<FileStatus> target = stat(entry.path);
      if (!target || target->is_directory) return WalkControl::kContinue;
      status = *target;
    }
    visit(FoundFile{entry.path, entry.relative_path, status});
    return WalkControl::kContinue;
  });
}

}  // namespace brannock::fs

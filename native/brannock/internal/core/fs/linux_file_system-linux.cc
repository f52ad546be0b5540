/*
 * Answers file calls that name Windows paths with POSIX calls. Each public method first turns its
 * path into a native one through native_path, which maps it and, where the exact spelling is
 * missing, looks for it without regard to case. A path with no mapping gives a fixed "cannot find"
 * text, a failed system call the text of its errno. Listing, walking and the case search read
 * folders through OpenFolder, which sorts the names, so results do not depend on the order the
 * disk returns.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/fs/linux_file_system.h"
#include "core/fs/windows_path.h"
#include "core/text/unicode_case.h"

namespace brannock::fs {

namespace {

Error system_error(int err) { return fail(std::strerror(err)); }

FileStatus from_stat(const struct stat& st) {
  FileStatus out;
  out.is_directory = S_ISDIR(st.st_mode);
  out.is_symlink = S_ISLNK(st.st_mode);
  out.size = static_cast<std::int64_t>(st.st_size);
  out.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  return out;
}

// An open folder: its names, and its descriptor for lookups relative to it
// (no path walk per entry).
class OpenFolder {
 public:
  // A failed open does not throw: its errno is kept in error_, and names() reports it.
  explicit OpenFolder(const std::string& native) {
    const int fd = open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      error_ = errno;
      return;
    }
    // On success the stream owns fd and closedir releases both. On failure fd still has to be
    // closed here, and errno is saved first because close may overwrite it.
    dir_ = fdopendir(fd);
    if (dir_ == nullptr) {
      error_ = errno;
      close(fd);
    }
  }
  ~OpenFolder() {
    if (dir_ != nullptr) closedir(dir_);
  }
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;

  int fd() const { return dirfd(dir_); }

  // Sorted by name in byte order, without "." and "..".
  Result<std::vector<std::string>> names() {
    if (dir_ == nullptr) return system_error(error_);
    std::vector<std::string> names;
    // readdir returns null at the end and on failure alike, and only errno tells them apart. It is
    // cleared before each call because growing the vector may set it.
    errno = 0;
    while (struct dirent* e = readdir(dir_)) {
      std::string_view name = e->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
      errno = 0;
    }
    if (errno != 0) return system_error(errno);
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  DIR* dir_ = nullptr;
  int error_ = 0;
};

Result<std::vector<std::string>> read_names(const std::string& native) { return OpenFolder(native).names(); }

// Finds the entry of `dir` whose name equals `name` without regard to case.
std::optional<std::string> case_insensitive_entry(const std::string& dir, const std::string& name) {
  // A folder that cannot be read counts as having no match. With both "Logs" and "logs" present,
  // the first in byte order, "Logs", wins.
  auto names = read_names(dir);
  if (!names.ok()) return std::nullopt;
  std::string wanted = text::to_lower(name);
  for (const std::string& candidate : *names) {
    if (text::to_lower(candidate) == wanted) return candidate;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> LinuxFileSystem::native_path(std::string_view windows_path) const {
  auto mapped = drives_.to_native(windows_path);
  if (!mapped) return std::nullopt;
  struct stat st;
  // lstat accepts a link whose target is gone, so such a name is not searched for by case.
  if (lstat(mapped->c_str(), &st) == 0) return mapped;
  // Walk down from the root, matching each missing element by case.
  std::string resolved;
  // Position 0 is the leading slash; further slashes in a row give empty elements, which are
  // skipped.
  std::size_t pos = 1;
  while (pos <= mapped->size()) {
    std::size_t next = mapped->find('/', pos);
    if (next == std::string::npos) next = mapped->size();
    std::string element = mapped->substr(pos, next - pos);
    pos = next + 1;
    if (element.empty()) continue;
    std::string parent = resolved.empty() ? "/" : resolved;
    std::string exact = resolved + "/" + element;
    if (lstat(exact.c_str(), &st) == 0) {
      resolved = exact;
      continue;
    }
    auto match = case_insensitive_entry(parent, element);
    // Nothing fits: the path goes back as mapped, and the caller's own system call reports the
    // error.
    if (!match) return mapped;
    resolved += "/" + *match;
  }
  return resolved.empty() ? std::string("/") : resolved;
}

Result<FileStatus> LinuxFileSystem::stat(std::string_view path) const {
  auto native = native_path(path);
  if (!native) return fail("The system cannot find the path specified.");
  struct stat st;
  if (::stat(native->c_str(), &st) != 0) return system_error(errno);
  return from_stat(st);
}

Result<std::vector<DirEntry>> LinuxFileSystem::list(std::string_view directory) const {
  auto native = native_path(directory);
  if (!native) return fail("The system cannot find the path specified.");
  OpenFolder folder(*native);
  auto names = folder.names();
  if (!names.ok()) return names.error();
  std::vector<DirEntry> out;
  out.reserve(names->size());
  for (std::string& name : *names) {
    DirEntry entry;
    struct stat st;
    // Flag 0 follows links, so a link shows its target's details; one without a target stays in
    // the list with status_ok false.
    entry.status_ok = fstatat(folder.fd(), name.c_str(), &st, 0) == 0;
    if (entry.status_ok) entry.status = from_stat(st);
    entry.name = std::move(name);
    out.push_back(std::move(entry));
  }
  return out;
}

namespace {

// Visits an entry before its children, depth first. native serves the system calls, shown and
// relative only the visitor. Stop unwinds through the whole recursion, while SkipDirectory ends
// just this branch.
WalkControl walk_native(const std::string& native, const std::string& shown, const std::string& relative,
                        const struct stat& st, const std::function<WalkControl(const WalkEntry&)>& visit) {
  WalkEntry entry;
  entry.path = shown;
  entry.relative_path = relative;
  entry.status = from_stat(st);
  WalkControl control = visit(entry);
  if (control == WalkControl::Stop) return WalkControl::Stop;
  // Below the root, st describes a link itself, so a link to a folder is not entered and cannot
  // lead the walk in circles.
  if (control == WalkControl::SkipDirectory || !S_ISDIR(st.st_mode)) return WalkControl::Continue;
  // The children are gathered first so that the folder is closed before the recursion; a deep tree
  // then does not hold one descriptor per level.
  std::vector<std::pair<std::string, struct stat>> children;
  {
    OpenFolder folder(native);
    auto names = folder.names();
    if (!names.ok()) {
      // The visitor sees an unreadable folder a second time, now with error set.
      entry.error = names.error().message;
      return visit(entry) == WalkControl::Stop ? WalkControl::Stop : WalkControl::Continue;
    }
    children.reserve(names->size());
    for (std::string& name : *names) {
      struct stat child_st;
      if (fstatat(folder.fd(), name.c_str(), &child_st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // vanished meanwhile
      children.emplace_back(std::move(name), child_st);
    }
  }
  for (const auto& [name, child_st] : children) {
    std::string child = native + (native.back() == '/' ? "" : "/") + name;
    std::string child_relative = relative == "." ? name : relative + "\\" + name;
    // A plain name under a clean path stays clean; anything else is cleaned.
    const bool plain = name.find_first_of("\\/") == std::string::npos;
    std::string child_shown =
        plain ? shown + (shown.back() == '\\' ? "" : "\\") + name : winpath::join(shown, name);
    if (walk_native(child, child_shown, child_relative, child_st, visit) == WalkControl::Stop) {
      return WalkControl::Stop;
    }
  }
  return WalkControl::Continue;
}

}  // namespace

Status LinuxFileSystem::walk(std::string_view root,
                             const std::function<WalkControl(const WalkEntry&)>& visit) const {
  auto native = native_path(root);
  if (!native) return fail("The system cannot find the path specified.");
  // The root itself is followed when it is a link; nothing below it is.
  struct stat st;
  if (::stat(native->c_str(), &st) != 0) return system_error(errno);
  walk_native(*native, winpath::clean(root), ".", st, visit);
  return Ok{};
}

Result<std::string> LinuxFileSystem::read(std::string_view path, std::int64_t offset, std::size_t limit) const {
  auto native = native_path(path);
  if (!native) return fail("The system cannot find the path specified.");
  if (offset < 0) return fail("negative offset");
  int fd = open(native->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return system_error(errno);
  struct stat st;
  bool known = fstat(fd, &st) == 0;
  // Linux opens a folder read-only without complaint, so it is refused here.
  if (known && S_ISDIR(st.st_mode)) {
    close(fd);
    return system_error(EISDIR);
  }
  // Size the buffer by what the file holds, so a large limit near the end of a file
  // does not allocate and clear bytes that are never read.
  std::size_t left = known && st.st_size > offset ? static_cast<std::size_t>(st.st_size - offset) : 0;
  std::string out;
  // With 10,000 bytes in the file, offset 9,000 and a limit of 1 MiB, left is 1,000 and chunk
  // 5,096: the first pread brings 1,000 bytes, the second none, which ends the loop. The spare
  // 4,096 also lets a file be read whose size is reported as 0.
  std::size_t chunk = std::min<std::size_t>({limit, std::size_t{1} << 20, left + 4096});
  while (out.size() < limit) {
    std::size_t want = std::min(chunk, limit - out.size());
    std::size_t old = out.size();
    out.resize(old + want);
    ssize_t got = pread(fd, out.data() + old, want, static_cast<off_t>(offset) + static_cast<off_t>(old));
    if (got < 0) {
      if (errno == EINTR) {
        // Drops the room just added, or the retry would start past a gap of zero bytes.
        out.resize(old);
        continue;
      }
      int err = errno;
      close(fd);
      return system_error(err);
    }
    out.resize(old + static_cast<std::size_t>(got));
    if (got == 0) break;
  }
  close(fd);
  return out;
}

Status LinuxFileSystem::remove(std::string_view path) {
  auto native = native_path(path);
  if (!native) return fail("The system cannot find the path specified.");
  if (unlink(native->c_str()) != 0) return system_error(errno);
  return Ok{};
}

}  // namespace brannock::fs

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>

#include "fs/windows_path.h"
#include "system/linux_file_system.h"
#include "text/unicode_case.h"

namespace brannock::fs {

namespace {

halvane::Error system_error(int err) { return halvane::fail(std::strerror(err)); }

// A folder's path and one name below it, the separator added unless the folder ends with it: made
// once per entry of a walk, so in one allocation.
std::string child_path(std::string_view folder, char separator, std::string_view name) {
  std::string out;
  out.reserve(folder.size() + 1 + name.size());
  out += folder;
  if (out.empty() || out.back() != separator) out += separator;
  out += name;
  return out;
}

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
  explicit OpenFolder(const std::string& native) {
    const int fd = open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      error_ = errno;
      return;
    }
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
  halvane::Result<std::vector<std::string>> names() {
    if (dir_ == nullptr) return system_error(error_);
    std::vector<std::string> names;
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

halvane::Result<std::vector<std::string>> read_names(const std::string& native) { return OpenFolder(native).names(); }

// Finds the entry of `dir` whose name equals `name` without regard to case.
std::optional<std::string> case_insensitive_entry(const std::string& dir, const std::string& name) {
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
  if (lstat(mapped->c_str(), &st) == 0) return mapped;
  // Walk down from the root, matching each missing element by case.
  std::string resolved;
  std::size_t pos = 1;
  while (pos <= mapped->size()) {
    std::size_t next = mapped->find('/', pos);
    if (next == std::string::npos) next = mapped->size();
    std::string element = mapped->substr(pos, next - pos);
    pos = next + 1;
    if (element.empty()) continue;
    std::string parent = resolved.empty() ? "/" : resolved;
    std::string exact = child_path(resolved, '/', element);
    if (lstat(exact.c_str(), &st) == 0) {
      resolved = exact;
      continue;
    }
    auto match = case_insensitive_entry(parent, element);
    if (!match) return mapped;
    resolved = child_path(resolved, '/', *match);
  }
  return resolved.empty() ? std::string("/") : resolved;
}

halvane::Result<FileStatus> LinuxFileSystem::stat(std::string_view path) const {
  auto native = native_path(path);
  if (!native) return halvane::fail("The system cannot find the path specified.");
  struct stat st;
  if (::stat(native->c_str(), &st) != 0) return system_error(errno);
  return from_stat(st);
}

halvane::Result<std::vector<DirEntry>> LinuxFileSystem::list(std::string_view directory) const {
  auto native = native_path(directory);
  if (!native) return halvane::fail("The system cannot find the path specified.");
  OpenFolder folder(*native);
  auto names = folder.names();
  if (!names.ok()) return names.error();
  std::vector<DirEntry> out;
  out.reserve(names->size());
  for (std::string& name : *names) {
    DirEntry entry;
    struct stat st;
    entry.status_ok = fstatat(folder.fd(), name.c_str(), &st, 0) == 0;
    if (entry.status_ok) entry.status = from_stat(st);
    entry.name = std::move(name);
    out.push_back(std::move(entry));
  }
  return out;
}

// One pass over the folder's records: no names kept, no sorting, and a status
// read only for the names kept.
halvane::Status LinuxFileSystem::list_files(
    std::string_view directory, const std::function<bool(std::string_view name)>& keep,
    const std::function<void(std::string_view name, const FileStatus&)>& visit) const {
  auto native = native_path(directory);
  if (!native) return halvane::fail("The system cannot find the path specified.");
  const int fd = open(native->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return system_error(errno);
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    const int err = errno;
    close(fd);
    return system_error(err);
  }
  errno = 0;
  while (struct dirent* e = readdir(dir)) {
    const std::string_view name = e->d_name;
    if (e->d_type == DT_DIR || name == "." || name == ".." || !keep(name)) {
      errno = 0;
      continue;
    }
    struct stat st;
    if (fstatat(fd, e->d_name, &st, 0) == 0 && !S_ISDIR(st.st_mode)) visit(name, from_stat(st));
    errno = 0;
  }
  const int err = errno;
  closedir(dir);
  if (err != 0) return system_error(err);
  return halvane::Ok{};
}

namespace {

WalkControl walk_native(const std::string& native, const std::string& shown, const std::string& relative,
                        const struct stat& st, const std::function<WalkControl(const WalkEntry&)>& visit) {
  WalkEntry entry;
  entry.path = shown;
  entry.relative_path = relative;
  entry.status = from_stat(st);
  WalkControl control = visit(entry);
  if (control == WalkControl::kStop) return WalkControl::kStop;
  if (control == WalkControl::kSkipDirectory || !S_ISDIR(st.st_mode)) return WalkControl::kContinue;
  std::vector<std::pair<std::string, struct stat>> children;
  {
    OpenFolder folder(native);
    auto names = folder.names();
    if (!names.ok()) {
      entry.error = names.error().message;
      return visit(entry) == WalkControl::kStop ? WalkControl::kStop : WalkControl::kContinue;
    }
    children.reserve(names->size());
    for (std::string& name : *names) {
      struct stat child_st;
      if (fstatat(folder.fd(), name.c_str(), &child_st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // vanished meanwhile
      children.emplace_back(std::move(name), child_st);
    }
  }
  for (const auto& [name, child_st] : children) {
    std::string child = child_path(native, '/', name);
    // Always a separator of its own: a Linux name may itself end with a backslash.
    std::string child_relative;
    if (relative != ".") {
      child_relative = relative;
      child_relative += '\\';
    }
    child_relative += name;
    // A plain name under a clean path stays clean; anything else is cleaned.
    const bool plain = name.find_first_of("\\/") == std::string::npos;
    std::string child_shown = plain ? child_path(shown, '\\', name) : winpath::join(shown, name);
    if (walk_native(child, child_shown, child_relative, child_st, visit) == WalkControl::kStop) {
      return WalkControl::kStop;
    }
  }
  return WalkControl::kContinue;
}

}  // namespace

halvane::Status LinuxFileSystem::walk(std::string_view root,
                                      const std::function<WalkControl(const WalkEntry&)>& visit) const {
  auto native = native_path(root);
  if (!native) return halvane::fail("The system cannot find the path specified.");
  // The root itself is followed when it is a link; nothing below it is.
  struct stat st;
  if (::stat(native->c_str(), &st) != 0) return system_error(errno);
  walk_native(*native, winpath::clean(root), ".", st, visit);
  return halvane::Ok{};
}

namespace {

// find_files over descriptors: each folder is listed once with getdents64,
// the kinds come from the listing, and only chosen names cost a statx,
// looked up relative to the open folder.
//
// A root with many folders (a log folder holds one per game session) is
// listed on several threads: its entries are cut into runs, which every
// thread (the caller's among them) takes in turn and records (names and
// statx results, for names that `may_read` allows); the caller visits the
// finished runs in walk order as it goes. The system calls, which are most
// of a walk's cost, are then spread over the processors, the callbacks stay
// on one thread, and the order is that of the plain walk.

// Below this many folders in the root more threads cost more than they save.
constexpr std::size_t kSharedWalkFolders = 64;
// Root entries per run: enough work to outweigh taking it, few enough that
// the threads end together.
constexpr std::size_t kRunEntries = 8;
// Past this many threads the kernel's share of a walk gains little more.
constexpr std::size_t kMostWalkThreads = 8;

std::size_t processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<std::size_t>(CPU_COUNT(&set)) : 1;
}

// What a run's thread found: per file its texts in `text`, and its status when read.
struct Recorded {
  std::uint32_t shown_at, shown_size, relative_at, relative_size, name_at, name_size;
  bool readable;  // the statx succeeded and the entry is not a folder
  std::int64_t size, mtime_ns;
};

struct Records {
  std::string text;
  std::vector<Recorded> files;
  std::string_view view(std::uint32_t at, std::uint32_t size) const { return std::string_view(text).substr(at, size); }
};

struct Run {
  Records records;
  std::atomic<bool> done{false};
};

// The runs of a shared root and who has taken which.
struct Shared {
  explicit Shared(std::size_t entries) : count((entries + kRunEntries - 1) / kRunEntries), runs(new Run[count]) {}
  const std::size_t count;
  const std::unique_ptr<Run[]> runs;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
};

class FileFinder {
 public:
  FileFinder(const std::function<FileChoice(std::string_view)>& choose,
             const std::function<void(const FoundFile&)>& visit, const std::function<bool(std::string_view)>& may_read,
             std::size_t threads, WalkThreads* ready)
      : choose_(choose), visit_(visit), may_read_(may_read), threads_(threads), ready_(ready) {}

  // Returns false once the walk is to stop.
  bool folder(int fd, std::string& shown, std::string& relative, std::size_t depth) {
    if (levels_.size() <= depth) levels_.resize(depth + 1);
    Level& level = levels_[depth];
    if (!list(fd, level)) return true;  // an unreadable folder yields nothing
    if (depth == 0 && shared_ == nullptr && shared_worthwhile(level)) return shared_root(fd, shown, relative);
    for (const Entry& e : level.entries) {
      if (shared_ != nullptr && shared_->stop.load(std::memory_order_relaxed)) return false;
      if (!step(fd, level, e, shown, relative, depth)) return false;
    }
    return true;
  }

 private:
  struct Entry {
    std::size_t offset;
    std::size_t length;
    unsigned char type;
  };
  struct Level {
    std::vector<char> buffer;
    std::vector<Entry> entries;
  };

  // The form that records runs instead of asking and visiting.
  FileFinder(const FileFinder& owner, Shared& shared)
      : choose_(owner.choose_), visit_(owner.visit_), may_read_(owner.may_read_), threads_(1), ready_(nullptr),
        shared_(&shared) {}

  static bool list(int fd, Level& level) {
    constexpr std::size_t kRead = std::size_t{32} * 1024;
    level.entries.clear();
    std::size_t used = 0;
    while (true) {
      if (level.buffer.size() < used + kRead) level.buffer.resize(used + kRead);
      const ssize_t got = getdents64(fd, level.buffer.data() + used, kRead);
      if (got < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (got == 0) break;
      for (std::size_t at = used; at < used + static_cast<std::size_t>(got);) {
        const auto* d = reinterpret_cast<const struct dirent64*>(level.buffer.data() + at);
        const std::size_t name_at = at + offsetof(struct dirent64, d_name);
        const std::size_t length = std::strlen(level.buffer.data() + name_at);
        const std::string_view name(level.buffer.data() + name_at, length);
        if (name != "." && name != "..") level.entries.push_back(Entry{name_at, length, d->d_type});
        at += d->d_reclen;
      }
      used += static_cast<std::size_t>(got);
    }
    const char* base = level.buffer.data();
    std::sort(level.entries.begin(), level.entries.end(), [base](const Entry& a, const Entry& b) {
      return std::string_view(base + a.offset, a.length) < std::string_view(base + b.offset, b.length);
    });
    return true;
  }

  bool shared_worthwhile(const Level& root) const {
    if (threads_ < 2) return false;
    std::size_t folders = 0;
    for (const Entry& e : root.entries) folders += e.type == DT_DIR ? 1 : 0;
    return folders >= kSharedWalkFolders;
  }

  // One entry of a folder, its path texts extended by its name for the visit.
  bool step(int fd, const Level& level, const Entry& e, std::string& shown, std::string& relative, std::size_t depth) {
    const std::string_view name(level.buffer.data() + e.offset, e.length);
    const bool plain = std::none_of(name.begin(), name.end(), [](char c) { return c == '\\' || c == '/'; });
    const std::size_t shown_size = shown.size(), relative_size = relative.size();
    std::string other_shown;  // for names that are not plain
    if (plain) {
      if (shown.back() != '\\') shown += '\\';
      shown += name;
    } else {
      other_shown = winpath::join(shown, name);
    }
    const bool at_root = relative == ".";
    if (at_root) relative.clear();
    else relative += '\\';
    relative += name;
    const bool go_on = entry(fd, e.type, name, plain ? shown : other_shown, relative, depth);
    shown.resize(shown_size);
    if (at_root) relative = ".";
    else relative.resize(relative_size);
    return go_on;
  }

  // Takes the next run nobody has and records it; false when none is left.
  bool take_run(int fd, const Level& root, std::string& shown, std::string& relative) {
    const std::size_t at = shared_->next.fetch_add(1, std::memory_order_relaxed);
    if (at >= shared_->count) return false;
    Run& run = shared_->runs[at];
    records_ = &run.records;
    // Room for the usual run (a few files a folder) up front: the threads
    // share one allocator, and growing step by step would queue them on it.
    run.records.text.reserve(kRunEntries * 1024);
    run.records.files.reserve(kRunEntries * 8);
    const std::size_t end = std::min(root.entries.size(), (at + 1) * kRunEntries);
    for (std::size_t i = at * kRunEntries; i < end && !shared_->stop.load(std::memory_order_relaxed); ++i) {
      if (!step(fd, root, root.entries[i], shown, relative, 0)) break;
    }
    run.done.store(true, std::memory_order_release);
    run.done.notify_one();
    return true;
  }

  // Asks about and visits what a run recorded, in walk order.
  bool replay(const Records& records) {
    for (const Recorded& r : records.files) {
      const FileChoice choice = choose_(records.view(r.name_at, r.name_size));
      if (choice == FileChoice::kStop) return false;
      if (choice == FileChoice::kSkip || !r.readable) continue;
      FoundFile found;
      found.path = records.view(r.shown_at, r.shown_size);
      found.relative_path = records.view(r.relative_at, r.relative_size);
      found.status.size = r.size;
      found.status.mtime_ns = r.mtime_ns;
      visit_(found);
    }
    return true;
  }

  bool shared_root(int fd, std::string& shown, std::string& relative) {
    const Level& root = levels_[0];
    Shared shared(root.entries.size());
    // The caller's texts change as it walks: the helpers copy these.
    const std::string root_shown = shown, root_relative = relative;
    const std::function<void()> help = [&] {
      std::string shown_copy = root_shown, relative_copy = root_relative;
      FileFinder recorder(*this, shared);
      while (recorder.take_run(fd, root, shown_copy, relative_copy)) {
      }
    };
    // The threads readied for the walk, or else threads of its own.
    std::optional<WalkThreads> own;
    WalkThreads* helpers = ready_;
    if (helpers == nullptr || !helpers->begin(help)) {
      helpers = &own.emplace(std::min(threads_, shared.count) - 1);
      helpers->begin(help);
    }
    // However the caller's side ends, the helpers stop and are waited for.
    struct Joined {
      WalkThreads& helpers;
      Shared& shared;
      ~Joined() {
        shared.stop = true;
        helpers.finish();
      }
    } joined{*helpers, shared};
    FileFinder recorder(*this, shared);
    std::size_t visited = 0;
    // Visits the finished runs that come next in walk order; waits for each
    // when `wait` is set.
    const auto visit_ready = [&](bool wait) {
      for (; visited < shared.count; ++visited) {
        Run& run = shared.runs[visited];
        if (!run.done.load(std::memory_order_acquire)) {
          if (!wait) return true;
          run.done.wait(false, std::memory_order_acquire);
        }
        if (!replay(run.records)) return false;
      }
      return true;
    };
    while (recorder.take_run(fd, root, shown, relative)) {
      if (!visit_ready(false)) return false;
    }
    return visit_ready(true);
  }

  bool entry(int fd, unsigned char type, std::string_view name, std::string& shown, std::string& relative,
             std::size_t depth) {
    const char* name_text = name.data();  // the listing ends every name with a NUL
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (fstatat(fd, name_text, &st, AT_SYMLINK_NOFOLLOW) != 0) return true;  // vanished meanwhile
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
    }
    if (type == DT_DIR) {
      const int child = openat(fd, name_text, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child < 0) return true;
      const bool go_on = folder(child, shown, relative, depth + 1);
      close(child);
      return go_on;
    }
    // A plain name is the last element of its path already.
    const bool plain = std::none_of(name.begin(), name.end(), [](char c) { return c == '\\' || c == '/'; });
    const std::string_view last = plain ? name : winpath::base(shown);
    if (records_ != nullptr) {
      record(fd, type, name_text, last, shown, relative);
      return true;
    }
    const FileChoice choice = choose_(last);
    if (choice == FileChoice::kStop) return false;
    if (choice == FileChoice::kSkip) return true;
    FoundFile found;
    if (!status(fd, type, name_text, found.status)) return true;
    found.path = shown;
    found.relative_path = relative;
    visit_(found);
    return true;
  }

  // A link to a file is read through; a link to a folder is left out.
  static bool status(int fd, unsigned char type, const char* name, FileStatus& out) {
    struct statx sx;
    const int flags = type == DT_LNK ? 0 : AT_SYMLINK_NOFOLLOW;
    if (statx(fd, name, flags, STATX_TYPE | STATX_SIZE | STATX_MTIME, &sx) != 0) return false;
    if (S_ISDIR(sx.stx_mode)) return false;
    out.size = static_cast<std::int64_t>(sx.stx_size);
    out.mtime_ns = static_cast<std::int64_t>(sx.stx_mtime.tv_sec) * 1'000'000'000 + sx.stx_mtime.tv_nsec;
    return true;
  }

  void record(int fd, unsigned char type, const char* name_text, std::string_view last, const std::string& shown,
              const std::string& relative) {
    Records& out = *records_;
    const auto put = [&](std::string_view text) {
      const auto at = static_cast<std::uint32_t>(out.text.size());
      out.text += text;
      return at;
    };
    Recorded r{};
    r.shown_at = put(shown);
    r.shown_size = static_cast<std::uint32_t>(shown.size());
    r.relative_at = put(relative);
    r.relative_size = static_cast<std::uint32_t>(relative.size());
    r.name_at = put(last);
    r.name_size = static_cast<std::uint32_t>(last.size());
    FileStatus found;
    r.readable = may_read_(last) && status(fd, type, name_text, found);
    r.size = found.size;
    r.mtime_ns = found.mtime_ns;
    out.files.push_back(r);
  }

  const std::function<FileChoice(std::string_view)>& choose_;
  const std::function<void(const FoundFile&)>& visit_;
  const std::function<bool(std::string_view)>& may_read_;
  const std::size_t threads_;   // at most, for a shared root
  WalkThreads* const ready_;    // started before the walk, if any
  Shared* shared_ = nullptr;    // set in a recorder
  Records* records_ = nullptr;  // a recorder's run
  std::deque<Level> levels_;    // by depth; a deque keeps the outer levels in place
};

}  // namespace

halvane::Status LinuxFileSystem::find_files(std::string_view root,
                                            const std::function<FileChoice(std::string_view name)>& choose,
                                            const std::function<void(const FoundFile&)>& visit,
                                            const std::function<bool(std::string_view name)>& may_read) const {
  auto native = native_path(root);
  if (!native) return halvane::fail("The system cannot find the path specified.");
  // The root itself is followed when it is a link; nothing below it is.
  const int fd = open(native->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOTDIR) return halvane::Ok{};  // a file as the root holds no files
    return system_error(errno);
  }
  std::string shown = winpath::clean(root);
  std::string relative = ".";
  FileFinder(choose, visit, may_read, walk_threads(), ready_threads_.get()).folder(fd, shown, relative, 0);
  close(fd);
  return halvane::Ok{};
}

std::size_t LinuxFileSystem::walk_threads() const {
  return walk_threads_ != 0 ? walk_threads_ : std::min(processors(), kMostWalkThreads);
}

void LinuxFileSystem::ready_walk_threads() {
  if (ready_threads_ == nullptr && walk_threads() > 1)
    ready_threads_ = std::make_unique<WalkThreads>(walk_threads() - 1);
}

halvane::Result<std::string> LinuxFileSystem::read(std::string_view path, std::int64_t offset,
                                                   std::size_t limit) const {
  auto native = native_path(path);
  if (!native) return halvane::fail("The system cannot find the path specified.");
  if (offset < 0) return halvane::fail("negative offset");
  int fd = open(native->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return system_error(errno);
  struct stat st;
  bool known = fstat(fd, &st) == 0;
  if (known && S_ISDIR(st.st_mode)) {
    close(fd);
    return system_error(EISDIR);
  }
  // Size the buffer by what the file holds, so a large limit near the end of a file
  // does not allocate and clear bytes that are never read.
  std::size_t left = known && st.st_size > offset ? static_cast<std::size_t>(st.st_size - offset) : 0;
  std::string out;
  std::size_t chunk = std::min<std::size_t>({limit, std::size_t{1} << 20, left + 4096});
  while (out.size() < limit) {
    std::size_t want = std::min(chunk, limit - out.size());
    std::size_t old = out.size();
    out.resize(old + want);
    ssize_t got = pread(fd, out.data() + old, want, static_cast<off_t>(offset) + static_cast<off_t>(old));
    if (got < 0) {
      if (errno == EINTR) {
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

halvane::Status LinuxFileSystem::remove(std::string_view path) {
  auto native = native_path(path);
  if (!native) return halvane::fail("The system cannot find the path specified.");
  if (unlink(native->c_str()) != 0) return system_error(errno);
  return halvane::Ok{};
}

}  // namespace brannock::fs

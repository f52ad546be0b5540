/*
 * Implements the file system over paths that system_path has widened. Following a link and
 * describing the link itself are kept apart: status_following opens the target, while
 * from_find_data reads only the directory entry. Listing uses the first for links, and walking
 * uses it for the root alone, so links below the root are reported but not entered. Public methods
 * turn away paths with a NUL before any system call, and system failures come back as the system's
 * own text.
 */
#include <windows.h>

#include <algorithm>

#include "fs/windows_path.h"
#include "system/wide_text.h"
#include "system/windows_file_system.h"

namespace brannock::fs {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The Unix epoch as a FILETIME, counted in 100 ns ticks since 1601.
constexpr std::int64_t kUnixEpochTicks = 116'444'736'000'000'000;

// Call it straight after the failing call, before another one replaces the thread's error code.
halvane::Error last_error() { return halvane::fail(platform::system_message(GetLastError())); }

// One second after the Unix epoch is 10,000,000 ticks past it, giving 1,000,000,000 ns; earlier
// times come out negative.
std::int64_t to_ns(const FILETIME& ft) {
  auto ticks = static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
  return (ticks - kUnixEpochTicks) * 100;
}

// High 1 and low 0 make 4,294,967,296 bytes; the widening must come before the shift.
std::int64_t to_size(DWORD high, DWORD low) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

// Symbolic links and junctions count as links. Files with other reparse tags are treated as
// ordinary ones. The tag means something only when the attribute is set, so that is tested first.
bool is_link(DWORD attributes, DWORD reparse_tag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         (reparse_tag == IO_REPARSE_TAG_SYMLINK || reparse_tag == IO_REPARSE_TAG_MOUNT_POINT);
}

// Owns a handle from CreateFileW, which signals failure with INVALID_HANDLE_VALUE and not with
// null.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (ok()) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

// Status through an open handle, which follows links.
halvane::Result<FileStatus> status_following(const std::wstring& path) {
  // Backup semantics are what let CreateFileW open a directory. Asking only for attributes avoids
  // needing the right to read the contents.
  Handle h(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.ok()) return last_error();
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h.get(), &info)) return last_error();
  FileStatus out;
  out.is_directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  out.size = out.is_directory ? 0 : to_size(info.nFileSizeHigh, info.nFileSizeLow);
  out.mtime_ns = to_ns(info.ftLastWriteTime);
  return out;
}

FileStatus from_find_data(const WIN32_FIND_DATAW& data) {
  FileStatus out;
  out.is_symlink = is_link(data.dwFileAttributes, data.dwReserved0);
  // A link to a directory is not marked as one, which keeps walk_from from entering it and going
  // round in a cycle.
  out.is_directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !out.is_symlink;
  out.size = out.is_directory ? 0 : to_size(data.nFileSizeHigh, data.nFileSizeLow);
  out.mtime_ns = to_ns(data.ftLastWriteTime);
  return out;
}

struct Found {
  std::string name;
  WIN32_FIND_DATAW data;
};

// A folder's entries without "." and "..", sorted by name in byte order.
halvane::Result<std::vector<Found>> find_entries(std::string_view directory) {
  std::wstring pattern = system_path(winpath::join(directory, "*"));
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                 FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    // An empty folder still has "." and ".."; a drive root may have neither.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return std::vector<Found>{};
    return last_error();
  }
  std::vector<Found> out;
  do {
    std::wstring_view name = data.cFileName;
    // In a do-while loop, continue still runs the condition, so the next entry is fetched.
    if (name == L"." || name == L"..") continue;
    out.push_back(Found{platform::from_wide(name), data});
  } while (FindNextFileW(find, &data));
  // Saved before FindClose can change it. The loop ends alike at the end and on a failure; on a
  // failure the partial list is dropped.
  DWORD err = GetLastError();
  FindClose(find);
  if (err != ERROR_NO_MORE_FILES) return halvane::fail(platform::system_message(err));
  std::sort(out.begin(), out.end(), [](const Found& a, const Found& b) { return a.name < b.name; });
  return out;
}

// Depth first, a folder before its children. A stop passes up through every level, while a skip
// ends only this folder.
WalkControl walk_from(const std::string& shown, const std::string& relative, const FileStatus& status,
                      const std::function<WalkControl(const WalkEntry&)>& visit) {
  WalkEntry entry;
  entry.path = shown;
  entry.relative_path = relative;
  entry.status = status;
  WalkControl control = visit(entry);
  if (control == WalkControl::kStop) return WalkControl::kStop;
  if (control == WalkControl::kSkipDirectory || !status.is_directory) return WalkControl::kContinue;
  auto entries = find_entries(shown);
  if (!entries.ok()) {
    // A folder that can't be listed is visited a second time, now with the error set; the walk
    // then goes on with its siblings unless told to stop.
    entry.error = entries.error().message;
    return visit(entry) == WalkControl::kStop ? WalkControl::kStop : WalkControl::kContinue;
  }
  for (const Found& child : *entries) {
    // The root's "." is left out of its children's paths: "a", then "a\b".
    std::string child_relative = relative == "." ? child.name : relative + "\\" + child.name;
    if (walk_from(winpath::join(shown, child.name), child_relative, from_find_data(child.data), visit) ==
        WalkControl::kStop) {
      return WalkControl::kStop;
    }
  }
  return WalkControl::kContinue;
}

}  // namespace

std::wstring system_path(std::string_view path) {
  std::wstring wide = platform::to_wide(path);
  const bool drive_absolute = path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
  // MAX_PATH is 260, so the prefix starts at 248 units, the system's lower limit for creating
  // directories. Relative and network paths pass as they are.
  if (wide.size() >= MAX_PATH - 12 && drive_absolute) {
    // After the prefix the system no longer resolves "." and ".." or accepts forward slashes, so
    // both are settled here.
    std::wstring full = platform::to_wide(winpath::clean(path));
    std::replace(full.begin(), full.end(), L'/', L'\\');
    return L"\\\\?\\" + full;
  }
  return wide;
}

halvane::Result<FileStatus> WindowsFileSystem::stat(std::string_view path) const {
  // The system reads the path up to its first zero, so a NUL inside would make it act on a shorter
  // path.
  if (winpath::has_nul(path)) return halvane::fail(platform::system_message(ERROR_INVALID_NAME));
  return status_following(system_path(path));
}

halvane::Result<std::vector<DirEntry>> WindowsFileSystem::list(std::string_view directory) const {
  if (winpath::has_nul(directory)) return halvane::fail(platform::system_message(ERROR_INVALID_NAME));
  auto entries = find_entries(directory);
  if (!entries.ok()) return entries.error();
  std::vector<DirEntry> out;
  out.reserve(entries->size());
  for (Found& found : *entries) {
    DirEntry entry;
    if (is_link(found.data.dwFileAttributes, found.data.dwReserved0)) {
      auto followed = status_following(system_path(winpath::join(directory, found.name)));
      // A link whose target can't be reached is still listed, with status_ok false.
      entry.status_ok = followed.ok();
      if (followed.ok()) entry.status = *followed;
    } else {
      entry.status_ok = true;
      entry.status = from_find_data(found.data);
    }
    // Moved last, since following a link above needs the name.
    entry.name = std::move(found.name);
    out.push_back(std::move(entry));
  }
  return out;
}

halvane::Status WindowsFileSystem::walk(std::string_view root,
                                        const std::function<WalkControl(const WalkEntry&)>& visit) const {
  if (winpath::has_nul(root)) return halvane::fail(platform::system_message(ERROR_INVALID_NAME));
  auto status = status_following(system_path(root));
  if (!status.ok()) return status.error();
  // Only a failure on the root is returned as an error; a visitor's stop still ends in Ok.
  walk_from(winpath::clean(root), ".", *status, visit);
  return halvane::Ok{};
}

halvane::Result<std::string> WindowsFileSystem::read(std::string_view path, std::int64_t offset,
                                                     std::size_t limit) const {
  if (winpath::has_nul(path)) return halvane::fail(platform::system_message(ERROR_INVALID_NAME));
  if (offset < 0) return halvane::fail("negative offset");
  Handle h(CreateFileW(system_path(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.ok()) return last_error();
  LARGE_INTEGER size{};
  bool known = GetFileSizeEx(h.get(), &size) != 0;
  // Only a guess for the chunk size: an unknown size or an offset past the end gives 0, and the
  // loop still reads until the end or the limit.
  std::size_t left = known && size.QuadPart > offset ? static_cast<std::size_t>(size.QuadPart - offset) : 0;
  std::string out;
  // For 10,000 bytes left and a large limit, the chunk is 14,096: one read can take everything and
  // the next finds the end.
  std::size_t chunk = std::min<std::size_t>({limit, std::size_t{1} << 20, left + 4096});
  while (out.size() < limit) {
    std::size_t want = std::min(chunk, limit - out.size());
    std::size_t old = out.size();
    out.resize(old + want);
    // Carries the position for this read, so no separate seek is needed, even beyond 4 GiB.
    OVERLAPPED at{};
    std::uint64_t position = static_cast<std::uint64_t>(offset) + old;
    at.Offset = static_cast<DWORD>(position & 0xffffffffU);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD got = 0;
    if (!ReadFile(h.get(), out.data() + old, static_cast<DWORD>(want), &got, &at)) {
      DWORD err = GetLastError();
      out.resize(old);
      // Reading at or past the end with an explicit position fails with this code, which is a
      // normal end here.
      if (err == ERROR_HANDLE_EOF) break;
      return halvane::fail(platform::system_message(err));
    }
    // Drops the unused room after a short read; the next read starts right behind what arrived.
    out.resize(old + got);
    if (got == 0) break;
  }
  return out;
}

halvane::Status WindowsFileSystem::remove(std::string_view path) {
  if (winpath::has_nul(path)) return halvane::fail(platform::system_message(ERROR_INVALID_NAME));
  std::wstring wide = system_path(path);
  // A directory link is removed as a directory entry, never its target's contents.
  DWORD attributes = GetFileAttributesW(wide.c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set and would pass both bit tests, so it is ruled out
  // first. Such a path goes on to DeleteFileW, which supplies the error.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    if (!RemoveDirectoryW(wide.c_str())) return last_error();
    return halvane::Ok{};
  }
  if (!DeleteFileW(wide.c_str())) return last_error();
  return halvane::Ok{};
}

}  // namespace brannock::fs

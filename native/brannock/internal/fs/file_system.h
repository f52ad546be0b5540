#pragma once

// The file system as the scanner sees it: Windows path texts in, plain facts
// out. The real implementation maps the paths onto the host's disk; tests use
// MemoryFileSystem. Every path with a NUL character is refused.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "halvane/result.h"

namespace brannock::fs {

struct FileStatus {
  bool is_directory = false;
  bool is_symlink = false;    // only set by walks (which do not follow links)
  std::int64_t size = 0;      // bytes
  std::int64_t mtime_ns = 0;  // nanoseconds since 1970-01-01T00:00:00Z
};

struct DirEntry {
  std::string name;
  bool status_ok = false;  // false when the entry's status could not be read
  FileStatus status;       // follows links
};

struct WalkEntry {
  std::string path;           // Windows form: the root joined with the relative path
  std::string relative_path;  // "\"-separated, "." for the root itself
  FileStatus status;          // of the entry itself, links not followed
  // Set for a directory whose listing failed; it is reported a second time
  // with this set and its contents are skipped.
  std::string error;
};

enum class WalkControl { kContinue, kSkipDirectory, kStop };

// What find_files does with an entry it asks about.
enum class FileChoice { kSkip, kRead, kStop };

// A file met by find_files: the texts are valid only during the visit.
struct FoundFile {
  std::string_view path;           // as WalkEntry::path
  std::string_view relative_path;  // as WalkEntry::relative_path
  FileStatus status;               // follows links
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Status of a path, following links.
  virtual halvane::Result<FileStatus> stat(std::string_view path) const = 0;

  // The entries of a directory (not "." or ".."), sorted by name in byte
  // order, each with its status following links.
  virtual halvane::Result<std::vector<DirEntry>> list(std::string_view directory) const = 0;

  // The files of a directory (not its subdirectories) whose names `keep`
  // accepts, in no particular order, each with its status following links.
  // `keep` is asked before the status is read; entries whose status cannot
  // be read are left out. The name is valid only during the visit.
  virtual halvane::Status list_files(std::string_view directory, const std::function<bool(std::string_view name)>& keep,
                                     const std::function<void(std::string_view name, const FileStatus&)>& visit) const;

  // Depth-first walk from `root` (reported first; followed when it is a
  // link), each directory's entries in name order; links below the root are
  // reported but never followed. Fails only when the root cannot be read.
  virtual halvane::Status walk(std::string_view root,
                               const std::function<WalkControl(const WalkEntry&)>& visit) const = 0;

  // The files that walk() meets below `root`, in walk order, links to files
  // read through. `choose` is asked about every entry that is not a
  // directory (by the last element of its path) before its details are
  // read; only those it reads are visited, and Stop ends the walk. Left out
  // besides: links to directories, entries whose details cannot be read.
  // Where the listing tells the kind of an entry, other names cost no stat.
  // `may_read` answers, from any thread and ahead of `choose`, whether a
  // name might be read, so a large tree can be listed on several threads; it
  // must hold for every name `choose` reads.
  virtual halvane::Status find_files(std::string_view root,
                                     const std::function<FileChoice(std::string_view name)>& choose,
                                     const std::function<void(const FoundFile&)>& visit,
                                     const std::function<bool(std::string_view name)>& may_read) const;
  halvane::Status find_files(std::string_view root, const std::function<FileChoice(std::string_view name)>& choose,
                             const std::function<void(const FoundFile&)>& visit) const;

  // Up to `limit` bytes from byte `offset` (fewer at the end of the file).
  virtual halvane::Result<std::string> read(std::string_view path, std::int64_t offset, std::size_t limit) const = 0;

  // Removes a file; a link is removed itself, not its target.
  virtual halvane::Status remove(std::string_view path) = 0;
};

}  // namespace brannock::fs

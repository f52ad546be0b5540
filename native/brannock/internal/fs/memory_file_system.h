#pragma once

// An in-memory FileSystem for tests: Windows paths, names matched without
// regard to case as on Windows, and switches that make single operations fail.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "fs/file_system.h"

namespace brannock::fs {

class MemoryFileSystem : public FileSystem {
 public:
  // Parent directories are created as needed. Paths are cleaned lexically.
  void add_directory(std::string_view path);
  void add_file(std::string_view path, std::string content, std::int64_t mtime_ns = 0);
  // A link that stat() follows and walk() reports without following.
  void add_symlink(std::string_view path, std::string_view target);
  void set_mtime(std::string_view path, std::int64_t mtime_ns);
  void append(std::string_view path, std::string_view bytes);

  // Failure switches: the operation on exactly this path fails.
  void fail_stat(std::string_view path) { stat_failures_.insert(key(path)); }
  void fail_list(std::string_view path) { list_failures_.insert(key(path)); }
  void fail_read(std::string_view path) { read_failures_.insert(key(path)); }
  void fail_remove(std::string_view path) { remove_failures_.insert(key(path)); }

  bool exists(std::string_view path) const;
  std::string content(std::string_view path) const;

  halvane::Result<FileStatus> stat(std::string_view path) const override;
  halvane::Result<std::vector<DirEntry>> list(std::string_view directory) const override;
  halvane::Status walk(std::string_view root, const std::function<WalkControl(const WalkEntry&)>& visit) const override;
  halvane::Result<std::string> read(std::string_view path, std::int64_t offset, std::size_t limit) const override;
  halvane::Status remove(std::string_view path) override;

 private:
  struct Node {
    std::string path;  // as added (cleaned), keeps the stored letter case
    bool directory = false;
    std::string link_target;  // non-empty for a link
    std::string content;
    std::int64_t mtime_ns = 0;
  };
  static std::string key(std::string_view path);
  const Node* resolve(std::string_view path, int depth = 0) const;
  WalkControl walk_node(const Node& node, const std::string& shown, const std::string& relative,
                        const std::function<WalkControl(const WalkEntry&)>& visit) const;
  std::vector<const Node*> children(const Node& directory) const;

  std::map<std::string, Node> nodes_;  // by lower-cased cleaned path
  std::set<std::string> stat_failures_, list_failures_, read_failures_, remove_failures_;
};

}  // namespace brannock::fs

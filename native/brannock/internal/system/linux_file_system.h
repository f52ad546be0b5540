#pragma once

// The host's file system behind Windows paths (see DriveMap). Names match
// without regard to case when no exact match exists, as they do on Windows.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "fs/drive_map.h"
#include "fs/file_system.h"
#include "fs/walk_threads.h"

namespace brannock::fs {

class LinuxFileSystem : public FileSystem {
 public:
  // `walk_threads` bounds the threads that list a wide tree; 0 takes one
  // per processor this process may run on, up to a few.
  explicit LinuxFileSystem(DriveMap drives, std::size_t walk_threads = 0)
      : drives_(std::move(drives)), walk_threads_(walk_threads) {}

  // The existing host path of a Windows path (resolving letter case), or the
  // mapped path as is when nothing matches; nullopt for unmapped volumes.
  std::optional<std::string> native_path(std::string_view windows_path) const;
  const DriveMap& drives() const { return drives_; }

  // Starts the threads that share a wide walk, so that a walk to come need
  // not wait for them to start. They are used by one walk at a time.
  void ready_walk_threads();

  halvane::Result<FileStatus> stat(std::string_view path) const override;
  halvane::Result<std::vector<DirEntry>> list(std::string_view directory) const override;
  halvane::Status list_files(std::string_view directory, const std::function<bool(std::string_view name)>& keep,
                             const std::function<void(std::string_view name, const FileStatus&)>& visit) const override;
  halvane::Status walk(std::string_view root, const std::function<WalkControl(const WalkEntry&)>& visit) const override;
  using FileSystem::find_files;
  halvane::Status find_files(std::string_view root, const std::function<FileChoice(std::string_view name)>& choose,
                             const std::function<void(const FoundFile&)>& visit,
                             const std::function<bool(std::string_view name)>& may_read) const override;
  halvane::Result<std::string> read(std::string_view path, std::int64_t offset, std::size_t limit) const override;
  halvane::Status remove(std::string_view path) override;

 private:
  std::size_t walk_threads() const;  // the caller's own among them

  DriveMap drives_;
  std::size_t walk_threads_;
  std::unique_ptr<WalkThreads> ready_threads_;
};

}  // namespace brannock::fs

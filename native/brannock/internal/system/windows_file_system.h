#pragma once

// The Windows file system through the wide-character calls. Files are opened
// sharing read, write and delete, so the game can go on writing and rotating
// its logs while the scanner reads them.

#include "fs/file_system.h"

namespace brannock::fs {

class WindowsFileSystem : public FileSystem {
 public:
  halvane::Result<FileStatus> stat(std::string_view path) const override;
  halvane::Result<std::vector<DirEntry>> list(std::string_view directory) const override;
  halvane::Status walk(std::string_view root, const std::function<WalkControl(const WalkEntry&)>& visit) const override;
  halvane::Result<std::string> read(std::string_view path, std::int64_t offset, std::size_t limit) const override;
  halvane::Status remove(std::string_view path) override;
};

// The wide form of a Windows path for the system calls; long absolute paths
// get the "\\?\" prefix so that they are not cut at MAX_PATH.
std::wstring system_path(std::string_view path);

}  // namespace brannock::fs

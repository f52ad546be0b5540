#pragma once

// Maps Windows path texts onto the host's file system and back. Drive
// letters live under one root folder (a setting), so "C:\Games" is
// "<root>/c/Games"; shares are "<root>/unc/<server>/<share>". Without a root,
// C: is the host's "/" and no other volume exists.

#include <optional>
#include <string>
#include <string_view>

namespace brannock::fs {

class DriveMap {
 public:
  // `root` empty: C: is "/". `working_directory` is the host's current folder.
  DriveMap(std::string root, const std::string& working_directory);

  // The host path of a cleaned Windows path, or nullopt when its volume does
  // not exist here (or the path holds a NUL).
  std::optional<std::string> to_native(std::string_view windows_path) const;
  // The Windows form of an absolute host path, or nullopt.
  std::optional<std::string> to_windows(std::string_view native_path) const;

 private:
  std::string root_;
  std::string cwd_windows_;  // the working directory in Windows form
};

}  // namespace brannock::fs

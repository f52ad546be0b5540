#pragma once

// The Linux forms of the platform layer. Settings (environment variables):
//   BRANNOCK_DRIVE_ROOT     folder holding one folder per drive letter (c, d, ...)
//   BRANNOCK_REGISTRY_FILE  read-only JSON file standing in for the registry
// Known folders follow the XDG base and user directories.

#include <istream>
#include <memory>
#include <string>

#include "fs/drive_map.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "system/linux_file_system.h"

namespace brannock::platform {

class LinuxClock : public Clock {
 public:
  std::int64_t now_ns() const override;
  std::int64_t utc_offset_for_local(std::int64_t local_seconds) const override;
};

// The home folder of user `uid` in a password file; nullopt when none is given.
std::optional<std::string> passwd_home(std::istream& passwd, unsigned uid);

class LinuxEnvironment : public Environment {
 public:
  explicit LinuxEnvironment(const fs::DriveMap& drives) : drives_(drives) {}
  std::optional<std::string> variable(std::string_view name) const override;
  std::optional<std::string> known_folder(KnownFolder folder) const override;
  std::optional<std::string> home_directory() const override;

 private:
  std::optional<std::string> home_native() const;
  const fs::DriveMap& drives_;
};

// The registry as a JSON object: each member names a key path (with its root,
// such as "HKEY_CURRENT_USER\\SOFTWARE\\...") and holds that key's values;
// a string value is a string type, {"type": ..., "data": ...} gives the type.
// Sub-keys are enumerated in the order the file first mentions them.
class JsonFileRegistry : public Registry {
 public:
  // An unreadable or invalid file gives an empty registry.
  static std::unique_ptr<JsonFileRegistry> load(const std::string& native_path);
  static std::unique_ptr<JsonFileRegistry> from_text(std::string_view text);

  halvane::Result<std::vector<std::string>> subkey_names(RegistryRoot root, std::string_view path,
                                                         std::size_t limit) const override;
  halvane::Status open_for_query(RegistryRoot root, std::string_view path) const override;
  std::string string_value(RegistryRoot root, std::string_view path, std::string_view name) const override;

 private:
  struct Key {
    std::string path;                                          // full path with root, as written
    std::vector<std::pair<std::string, std::string>> strings;  // name, data of string-typed values
  };
  const Key* find(RegistryRoot root, std::string_view path) const;
  std::vector<Key> keys_;
};

class InotifyNotifier : public ChangeNotifier {
 public:
  explicit InotifyNotifier(const fs::LinuxFileSystem& files) : files_(files) {}
  halvane::Result<std::unique_ptr<FolderWatch>> create() override;

 private:
  const fs::LinuxFileSystem& files_;
};

// The GTK 3 folder chooser, run as brannock-folder-dialog beside this
// program; its pick fails when the helper, GTK or a display is not available.
halvane::Result<std::unique_ptr<FolderDialog>> make_gtk_folder_dialog(const fs::DriveMap& drives);

}  // namespace brannock::platform

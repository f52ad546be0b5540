#pragma once

// The Windows forms of the platform layer: the system's own calls with
// wide-character paths.

#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/platform.h"

namespace brannock::platform {

class WindowsClock : public Clock {
 public:
  std::int64_t now_ns() const override;
  std::int64_t utc_offset_for_local(std::int64_t local_seconds) const override;
};

class WindowsEnvironment : public Environment {
 public:
  std::optional<std::string> variable(std::string_view name) const override;
  std::optional<std::string> known_folder(KnownFolder folder) const override;
  std::optional<std::string> home_directory() const override;
};

class WindowsRegistry : public Registry {
 public:
  halvane::Result<std::vector<std::string>> subkey_names(RegistryRoot root, std::string_view path,
                                                         std::size_t limit) const override;
  halvane::Status open_for_query(RegistryRoot root, std::string_view path) const override;
  std::string string_value(RegistryRoot root, std::string_view path, std::string_view name) const override;
};

// ReadDirectoryChangesW on one handle per watched directory.
class DirectoryChangeNotifier : public ChangeNotifier {
 public:
  halvane::Result<std::unique_ptr<FolderWatch>> create() override;
};

// The shell's folder browse dialog.
halvane::Result<std::unique_ptr<FolderDialog>> make_shell_folder_dialog();

}  // namespace brannock::platform

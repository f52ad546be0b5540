// What the install command needs of the operating system.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace halvane::updater {

struct ProcessEntry {
  long pid = 0;
  std::string name;  // the bare executable name as the system lists it
};

class InstallPlatform {
 public:
  virtual ~InstallPlatform() = default;
  // nullopt when the running processes cannot be listed.
  virtual std::optional<std::vector<ProcessEntry>> list_processes() = 0;
  virtual long own_pid() = 0;
  virtual std::optional<std::string> executable_path() = 0;
  // Opens an existing file for reading, keeping writers out while it is open;
  // -1 on failure. The caller closes it.
  virtual int open_installer(const std::string& path) = 0;
  // Starts the program at `path`, argv[0] = `path`, then `arguments`, while
  // `path` is still the file open as `fd` (the file that was verified);
  // inherits environment, folder and standard streams; does not wait for it.
  virtual bool start_installer(int fd, const std::string& path, const std::vector<std::string>& arguments) = 0;
};

// /proc, /proc/self/exe, flock and fork + execve.
InstallPlatform& linux_install_platform();
// A process snapshot, GetModuleFileNameW, a read-shared handle and CreateProcessW.
InstallPlatform& windows_install_platform();

}  // namespace halvane::updater

// The running application as commands see it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace halvane::shell {

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  virtual std::string version() const = 0;
  // The application's local data folder (user data folder + identifier).
  virtual std::optional<std::filesystem::path> local_data_dir() const = 0;
  // Ends the event loop and the process with `code`; callable from any thread.
  virtual void request_exit(int code) = 0;
};

}  // namespace halvane::shell

// The window tests' channel into the running program. A run asks for it with
// both the --automation-socket=PATH flag and HALVANE_AUTOMATION_SOCKET naming
// the same socket, which the test listens on inside a directory only its own
// user may enter. The program connects out once at start; it never listens.
// The test sends one script for the pages; the pages' reports and snapshots
// go back the same way, so the program writes no file on the channel's behalf.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "halvane/result.h"

namespace halvane::shell {

inline constexpr std::string_view kAutomationFlag = "--automation-socket=";
inline constexpr const char* kAutomationEnv = "HALVANE_AUTOMATION_SOCKET";

// Nothing when the command line does not ask for automation (the variable
// alone asks for nothing); the socket when flag and variable name the same
// absolute path; an error otherwise.
Result<std::optional<std::filesystem::path>> automation_socket_asked(const std::vector<std::string>& args,
                                                                     const char* env_value);

// Why `socket` is not one to trust, or nothing: a socket of this user in a
// directory of this user that no one else may enter (neither a link).
std::optional<std::string> automation_socket_refusal(const std::filesystem::path& socket);

class AutomationChannel {
 public:
  // Checks the socket, connects, checks the listener runs as this user and
  // reads the test's first line, {"script": "..."}, within `wait`.
  static Result<std::unique_ptr<AutomationChannel>> open(const std::filesystem::path& socket,
                                                         std::chrono::milliseconds wait);
  ~AutomationChannel();
  AutomationChannel(const AutomationChannel&) = delete;
  AutomationChannel& operator=(const AutomationChannel&) = delete;

  const std::string& script() const { return script_; }
  int fd() const { return fd_; }
  // One JSON line to the test; false once the test has gone.
  bool send(const nlohmann::json& message);

 private:
  AutomationChannel(int fd, std::string script) : fd_(fd), script_(std::move(script)) {}
  int fd_;
  std::string script_;
};

// Bytes as lower-case hex, the form snapshots travel in.
std::string hex_bytes(std::string_view bytes);

}  // namespace halvane::shell

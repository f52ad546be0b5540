// The pure steps of local_core_request: the request line, the sidecar path
// and turning what the scanner process produced into the command's answer.
#pragma once

#include <cstddef>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "halvane/result.h"

namespace halvane::shell {

inline constexpr std::size_t kMaxLocalCoreRequestBytes = 67108864;

// Compact JSON, keys in byte order, UTF-8 as is, plus one line feed; refused
// when the JSON text alone reaches the scanner's limit.
Result<std::string> local_core_request_line(const nlohmann::json& request,
                                            std::size_t limit = kMaxLocalCoreRequestBytes);

// `name` in the folder of the running executable (its parent when that folder
// is "deps"). `exe` is the executable's path, or the error that hid it.
Result<std::filesystem::path> resolve_sidecar(const Result<std::filesystem::path>& exe, const std::string& name);

// UTF-8 with invalid sequences replaced by U+FFFD, white space trimmed.
std::string lossy_utf8_trimmed(const std::string& bytes);

// Everything after the request was written: the collected outputs and how
// the process ended (no exit code: killed by a signal, or no report at all
// when `terminated` is false).
struct LocalCoreEnding {
  std::string stdout_bytes;
  std::string stderr_bytes;
  bool terminated = false;
  std::optional<int> exit_code;
};

// The reply is standard output unchanged, once it parses as exactly one JSON
// value with only white space around it.
Result<std::string> local_core_answer(const LocalCoreEnding& ending);

}  // namespace halvane::shell

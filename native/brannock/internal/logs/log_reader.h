#pragma once

// Reads one log file forward from a checkpoint offset, line by line, and
// commits an offset only at line ends outside an unfinished notification.

#include <cstdint>
#include <optional>
#include <vector>

#include "fs/file_system.h"
#include "halvane/result.h"
#include "logs/log_types.h"
#include "platform/clock.h"

namespace brannock::logs {

struct AppendScan {
  std::vector<RawLogRecord> records;
  std::int64_t committed = 0;
  std::int64_t consumed = 0;  // committed - offset
  bool failed = false;        // open, position or read failure
  std::string error;
};

// byte_limit <= 0 reads to the end of the file. Header lines with a valid
// timestamp are numbered from sequence_start + 1.
AppendScan scan_log_append(const fs::FileSystem& fs, const platform::Clock& clock, const LogFile& file,
                           std::int64_t offset, std::int64_t sequence_start, std::int64_t byte_limit);

}  // namespace brannock::logs

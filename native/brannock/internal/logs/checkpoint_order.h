#pragma once

// The order of a scan's checkpoints: by relative path, in byte order, as a
// reply holds them and the next request brings them back.

#include <cstdint>
#include <vector>

#include "logs/log_types.h"

namespace brannock::logs {

// Marks a file of the walk that placed no checkpoint.
inline constexpr std::uint32_t kNotListed = 0xffffffff;

// Distinct and in byte order, as the previous reply wrote them.
bool strictly_by_path(const std::vector<LogsCheckpoint>& checkpoints);

// The collected files by relative path, through indexes. They are listed
// nearly in that order, so the walk's order is tried first.
std::vector<std::uint32_t> files_by_path(const std::vector<LogFile>& files);

// The result's checkpoints from `next`, by relative path; `listed` gives
// where each file of the walk placed its checkpoint there.
void order_checkpoints(std::vector<LogsCheckpoint>& next, const std::vector<std::uint32_t>& listed, bool targeted,
                       std::vector<LogsCheckpoint>& out);

}  // namespace brannock::logs

#pragma once

// Entry point of the log scan, called by the request dispatch for "scan-logs".

#include "core/fs/file_system.h"
#include "core/json/json.h"
#include "core/platform/clock.h"
#include "core/result.h"

namespace brannock::logs {

// `request` is the request's "logs" member (a JSON object); the result is the
// reply's "data". Failure texts go into the reply trimmed.
Result<json::Value> scan_logs(const json::Value& request, const fs::FileSystem& files,
                              const platform::Clock& clock);

}  // namespace brannock::logs

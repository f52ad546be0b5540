#pragma once

// The "scan-logs" command: collects the log files, reads what was appended
// since the caller's checkpoints, folds it into the session contexts and
// reports profile candidates, new task events and new generations. Nothing is
// kept between processes; all state travels in the request and the reply.

#include <string>
#include <string_view>

#include "fs/file_system.h"
#include "halvane/result.h"
#include "json/spliced.h"
#include "logs/log_types.h"
#include "platform/clock.h"

namespace brannock::logs {

class CollectionAhead;

// The whole scan over plain records. Any failure returns no partial result.
// `ahead`, when given, may hold the folder's files collected already.
halvane::Result<LogsScanResult> run_log_scan(LogsScanRequest request, const fs::FileSystem& fs,
                                             const platform::Clock& clock, CollectionAhead* ahead = nullptr);

// Entry point for the service dispatch: the JSON text of the reply's data,
// its unchanged stored records left in the request text.
halvane::Result<json::Spliced> scan_logs(LogsScanRequest request, const fs::FileSystem& fs,
                                         const platform::Clock& clock, CollectionAhead* ahead = nullptr);

}  // namespace brannock::logs

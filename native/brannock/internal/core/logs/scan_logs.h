#pragma once

// The "scan-logs" command: collects the log files, reads what was appended
// since the caller's checkpoints, folds it into the session contexts and
// reports profile candidates, new task events and new generations. Nothing is
// kept between processes; all state travels in the request and the reply.

#include "core/fs/file_system.h"
#include "core/json/json.h"
#include "core/logs/log_types.h"
#include "core/platform/clock.h"
#include "core/result.h"

namespace brannock::logs {

// The whole scan over plain records. Any failure returns no partial result.
Result<LogsScanResult> run_log_scan(const LogsScanRequest& request, const fs::FileSystem& fs,
                                    const platform::Clock& clock);

// Reads the request's "logs" member leniently (keys without regard to case,
// unknown keys ignored); a member of the wrong type fails.
Result<LogsScanRequest> decode_logs_scan_request(const json::Value& logs);
json::Value encode_logs_scan_result(const LogsScanResult& result);

// Entry point for the service dispatch: the request's "logs" member in, the
// reply's data out.
Result<json::Value> scan_logs(const json::Value& logs, const fs::FileSystem& fs,
                              const platform::Clock& clock);

}  // namespace brannock::logs

#pragma once

// The log scan's records as JSON text: the request's "logs" member is read
// straight into a LogsScanRequest and the result written straight from its
// records, since both carry every checkpoint and session of the folder.

#include <string>
#include <string_view>

#include "core/logs/log_types.h"
#include "core/result.h"

namespace brannock::logs {

// Keys match without regard to case, unknown keys are ignored, the later of
// repeated members counts and a member of the wrong type fails.
Result<LogsScanRequest> decode_logs_scan_request(std::string_view logs_json);

// The reply's data by the writing rules (members in record order, sessions by key).
std::string encode_logs_scan_result(const LogsScanResult& result);

}  // namespace brannock::logs

#pragma once

// The log scan's records as JSON text: the request's "logs" member is read
// straight into a LogsScanRequest and the result written straight from its
// records, since both carry every checkpoint and session of the folder.

#include <memory>
#include <string>
#include <string_view>

#include "json/reader.h"
#include "json/spliced.h"
#include "logs/log_types.h"
#include "result.h"

namespace brannock::logs {

// Keys match without regard to case, unknown keys are ignored, the later of
// repeated members counts and a member of the wrong type fails.
Result<LogsScanRequest> decode_logs_scan_request(std::string_view logs_json);
// The same over the next value of a reader that stands at an object (the
// request line is read in one pass). A syntax fault stays in the reader; the
// result then means nothing.
// With `source` holding the reader's text, unchanged stored records can be
// written back as their own bytes.
Result<LogsScanRequest> read_logs_scan_request(json::Reader& reader,
                                               std::shared_ptr<const std::string> source = nullptr);

// Writes the stored records read in another spelling (the shell's, with
// members in key order) in the writer's, into a text the request keeps, so
// that those the scan leaves unchanged go back as those bytes.
void respell_stored_state(LogsScanRequest& request);

// A stored session kept as views, as records.
SessionContext stored_session_context(const LogsContext& context, const StoredSession& stored);
// Every stored session kept as views moved into `context.sessions`.
void materialise_stored_sessions(LogsContext& context);

// The reply's data by the writing rules (members in record order, sessions by key).
std::string encode_logs_scan_result(const LogsScanResult& result);
// The same, with the stored records it returns unchanged left where they lie
// in the request text, which it keeps.
json::Spliced encode_logs_scan_spliced(const LogsScanResult& result);

}  // namespace brannock::logs

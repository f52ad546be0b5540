#pragma once

// The log scan's reply data as JSON text, by the writing rules: members in
// record order, sessions by key, an empty label left out.

#include <string>

#include "json/spliced.h"
#include "logs/log_types.h"

namespace brannock::logs {

// The reply's data.
std::string encode_logs_scan_result(const LogsScanResult& result);
// The same, with the stored records it returns unchanged left where they lie
// in the request text, which it keeps.
json::Spliced encode_logs_scan_spliced(const LogsScanResult& result);

// One checkpoint, and one session kept as views, appended to `out`.
void write_checkpoint(std::string& out, const LogsCheckpoint& c);
void write_stored_session(std::string& out, const LogsContext& context, const StoredSession& s);

}  // namespace brannock::logs

#pragma once

// The log scan's request: its "logs" member read straight into a
// LogsScanRequest, since it carries every checkpoint and session of the folder.

#include <memory>
#include <string>
#include <string_view>

#include "halvane/result.h"
#include "json/reader.h"
#include "logs/log_types.h"

namespace brannock::logs {

// Keys match without regard to case, unknown keys are ignored, the later of
// repeated members counts and a member of the wrong type fails.
halvane::Result<LogsScanRequest> decode_logs_scan_request(std::string_view logs_json);
// The same over the next value of a reader that stands at an object (the
// request line is read in one pass). A syntax fault stays in the reader; the
// result then means nothing.
// With `source` holding the reader's text, unchanged stored records can be
// written back as their own bytes.
halvane::Result<LogsScanRequest> read_logs_scan_request(json::Reader& reader,
                                                        std::shared_ptr<const std::string> source = nullptr);

}  // namespace brannock::logs

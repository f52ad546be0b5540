#pragma once

// Stored records that pass through a scan: the checkpoints, sessions and
// remembered keys of the request that come back as this scanner wrote them
// are kept as views of the request text, so that those the scan leaves
// unchanged go back as their own bytes, with no record made of them.

#include <optional>
#include <string_view>

#include "json/reader.h"
#include "logs/log_types.h"

namespace brannock::logs {

// A checkpoint spelt exactly as the writer writes it (its bytes then go back
// as they are), or with its members in key order as the shell passes stored
// state on; its texts view the reader's text. False, the reader where it
// stood and `c` undefined, for any other spelling.
bool read_stored_checkpoint(json::Reader& reader, LogsCheckpoint& c);

// A session already normal, in either of those spellings, appended to
// `context.stored` with its events to `context.stored_events`. Its key must
// view the text and come after every key read so far. False, and nothing
// added, for any other spelling or a session not normal.
bool read_stored_session(json::Reader& reader, LogsContext& context, std::string_view key);

// The key as it stands in the text before the value about to be read, when
// it is spelt there without escapes.
std::optional<std::string_view> key_in_text(const json::Reader& reader, std::string_view key);

// Remembered keys spelt exactly as the writer writes them, kept as views
// into `context.stored_seen` and `context.stored_seen_text`.
bool read_stored_seen(json::Reader& reader, LogsContext& context);

// A stored session kept as views, as records.
SessionContext stored_session_context(const LogsContext& context, const StoredSession& stored);
// Every stored session kept as views moved into `context.sessions`.
void materialise_stored_sessions(LogsContext& context);

// Writes the stored records read in another spelling (the shell's, with
// members in key order) in the writer's, into a text the request keeps, so
// that those the scan leaves unchanged go back as those bytes.
void respell_stored_state(LogsScanRequest& request);

}  // namespace brannock::logs

#pragma once

// What one log line means: header lines, the mode, profile, generation and
// notification markers, and the identifiers derived from them (profile key
// and label, task and event ids, the dedupe key of a task event).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"
#include "logs/log_types.h"

namespace brannock::logs {

struct HeaderLine {
  std::string_view timestamp;
  std::string_view message;
};
// A line (without its line end) that starts with a log timestamp and "|".
std::optional<HeaderLine> match_header_line(std::string_view line);

std::string normalize_logs_mode(std::string_view value);
std::string local_profile_key(std::string_view raw_id);
std::string masked_profile_label(std::string_view raw_id);
// An event id from any JSON value: numbers in their shortest form, strings
// trimmed, everything else (and anything over 160 bytes) empty.
std::string bounded_event_id(const json::Value* value);
// Shortest round-trip decimal of a double, exponent form outside 1e-4..1e6.
std::string shortest_g_format(double value);

// The mode, profile and generation records of one header line's message, in
// that order, for a file of `family`.
void header_records(std::string_view family, std::string_view message, const Instant& at, std::int64_t sequence,
                    std::vector<RawLogRecord>& out);
// True when the message announces a chat notification in a file of `family`.
bool starts_notification(std::string_view family, std::string_view message);

// A task record from a notification's JSON object, or nullopt.
std::optional<RawLogRecord> task_event_from_json(std::string_view raw, std::string_view source, const Instant& at,
                                                 std::int64_t sequence);

// First 32 hexadecimal digits of the SHA-256 of the values joined with "|".
std::string local_task_event_key(const std::vector<std::string_view>& values);

// Lower-case hexadecimal SHA-256 of the bytes.
std::string sha256_hex(std::string_view bytes);

}  // namespace brannock::logs

#pragma once

// Records of the log scanner: what the reader yields, what a scan takes and
// returns, and the per-session history that travels between scans.

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "logs/instant.h"

namespace brannock::logs {

inline constexpr const char* kParserVersion = "p3-v093-parity-v3";
inline constexpr const char* kRootSessionKey = "__root__";
inline constexpr const char* kUnknownMode = "unknown";
inline constexpr const char* kUnknownGeneration = "generation-unknown";

inline constexpr std::int64_t kMaxRelevantLogFiles = 5'000;
inline constexpr std::int64_t kScanByteBudget = 67'108'864;
inline constexpr std::int64_t kFileByteLimit = 8'388'608;
inline constexpr std::size_t kMaxRecordsPerScan = 100'000;
inline constexpr std::size_t kMaxContextEvents = 100'000;
inline constexpr std::size_t kMaxSeenTaskEvents = 4'096;
inline constexpr std::size_t kLineBufferBytes = 262'145;
inline constexpr std::size_t kMaxNotificationBytes = 262'144;

enum class RecordKind { kMode, kProfile, kGeneration, kTask };

struct RawLogRecord {
  Instant at;
  std::int64_t sequence = 0;
  RecordKind kind = RecordKind::kTask;
  std::string value;   // mode, profile key or generation id
  std::string label;   // profile label
  std::string source;  // family of the file for task records
  std::string task_id;
  std::string status;  // "started" or "finished"
  std::string event_id;
  std::string session_key;
};

struct LogFile {
  std::string path;           // full path used to read the file
  std::string relative_path;  // "/" separators; the checkpoint key
  std::string_view family;    // "application", "backend", "push-notifications" (static texts)
  std::string session_key;
  std::int64_t size = 0;
  std::int64_t mtime_ns = 0;
  // Position in the walk, whose order is nearly that of the relative paths.
  std::size_t listing_index = 0;
};

// A view of a stored record's bytes in the request text that the scan's
// `source` keeps. Moves carry it; a copy, which may outlive that text, drops it.
struct StoredText {
  std::string_view text;

  StoredText() = default;
  StoredText(const StoredText&) {}
  StoredText& operator=(const StoredText&) {
    text = {};
    return *this;
  }
  StoredText(StoredText&&) = default;
  StoredText& operator=(StoredText&&) = default;
};

// A text of its own, or a view of the request text that the scan's `source`
// keeps (read that way, a stored checkpoint costs no allocation). Moves
// carry a view; a copy, which may outlive that text, holds its own.
class StoredString {
 public:
  StoredString() = default;
  StoredString(const char* text) : own_(text) {}
  StoredString(std::string text) : own_(std::move(text)) {}
  StoredString(std::string_view text) : own_(text) {}
  static StoredString view_of(std::string_view text) {
    StoredString s;
    s.view_ = text;
    s.viewing_ = true;
    return s;
  }
  StoredString(const StoredString& other) : own_(other.view()) {}
  StoredString& operator=(const StoredString& other) {
    if (this != &other) assign(other.view());
    return *this;
  }
  StoredString(StoredString&&) = default;
  StoredString& operator=(StoredString&&) = default;

  std::string_view view() const { return viewing_ ? view_ : std::string_view(own_); }
  operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }
  std::size_t size() const { return view().size(); }
  bool empty() const { return view().empty(); }
  void assign(std::string_view text) {
    own_.assign(text);
    viewing_ = false;
    view_ = {};
  }
  std::string& own() {
    if (viewing_) assign(view_);
    return own_;
  }

  friend bool operator==(const StoredString& a, std::string_view b) { return a.view() == b; }
  friend auto operator<=>(const StoredString& a, std::string_view b) { return a.view() <=> b; }
  friend std::ostream& operator<<(std::ostream& out, const StoredString& s) { return out << s.view(); }

 private:
  std::string own_;
  std::string_view view_;
  bool viewing_ = false;
};

struct LogsCheckpoint {
  StoredString relative_path;
  std::int64_t size = 0;
  StoredString modified_time;
  std::int64_t offset = 0;
  StoredString parser_version;
  // The stored object's own bytes when they read exactly as the writer
  // writes these fields, so an unchanged checkpoint goes back as it came.
  // Any change to a field must clear it.
  StoredText stored_text = {};
};

struct ContextEvent {
  std::string kind;  // "mode", "profile", "generation" (anything when read from a request)
  std::string value;
  std::string label;
  std::string occurred_at;
  std::int64_t order = 0;
  Instant at;  // occurred_at read as an instant; set by sanitize_context_events
};

struct SessionContext {
  std::string profile_key;
  std::string profile_label;
  std::string mode = kUnknownMode;
  std::string generation_id;
  bool profile_invalidated_by_mode = false;
  std::vector<ContextEvent> events;
};

// A stored context event as views into the request text.
struct StoredEvent {
  std::string_view kind;
  std::string_view value;
  std::string_view label;
  std::string_view occurred_at;
  std::int64_t order = 0;
  Instant at;
};

// A stored session spelt as the writer writes it, or with its members in key
// order as the shell passes it on, whose history is already clean and in
// order and whose summary is the one in force: unless the scan adds to it, it
// goes back as its own bytes, or as the same texts in the writer's order.
struct StoredSession {
  std::string_view key;
  std::string_view text;          // the session object, when spelt as the writer spells it
  std::uint32_t first_event = 0;  // in LogsContext::stored_events
  std::uint32_t event_count = 0;
  std::string_view profile_key, profile_label, mode, generation_id;
  bool profile_invalidated_by_mode = false;
};

struct LogsContext {
  std::map<std::string, SessionContext> sessions;
  std::vector<std::string> seen_task_events;
  // Sessions kept as views, in key order; no key is also in `sessions`.
  // `stored_source` holds the text they view.
  std::vector<StoredSession> stored;
  std::vector<StoredEvent> stored_events;
  // The remembered keys as views, in place of `seen_task_events` while that
  // is empty, and their array as it stands in the text (the writer's spelling).
  std::vector<std::string_view> stored_seen;
  std::string_view stored_seen_text;
  std::shared_ptr<const std::string> stored_source;
};

struct LogsScanRequest {
  // The request text that stored records' `stored_text` views, when it is kept.
  std::shared_ptr<const std::string> source;
  // Stored records read in another spelling, written in the writer's; their
  // `stored_text` views it.
  std::shared_ptr<const std::string> respelt;
  std::string folder;
  std::vector<LogsCheckpoint> checkpoints;
  LogsContext context;
  std::vector<std::string> relative_paths;
  bool skip_task_files = false;
};

struct LogsProfileCandidate {
  std::string candidate_key;
  std::string profile_key;
  std::string label;
  std::string mode;
  std::string first_selected_at;  // empty when none
  std::string last_selected_at;
};

struct LogsTaskEvent {
  std::string task_id;
  std::string status;
  std::string profile_key;
  std::string candidate_key;
  std::string mode;
  std::string generation_id;
  std::string occurred_at;
  std::string source;
};

struct LogsGenerationEvent {
  std::string candidate_key;
  std::string generation_id;
  std::string occurred_at;
};

struct LogsScanResult {
  std::shared_ptr<const std::string> source;   // taken over from the request
  std::shared_ptr<const std::string> respelt;  // the same
  std::vector<LogsCheckpoint> checkpoints;
  LogsContext context;
  std::vector<LogsProfileCandidate> profiles;
  std::vector<LogsTaskEvent> events;
  std::vector<LogsGenerationEvent> generations;
  std::int64_t scanned_files = 0;
  std::int64_t scanned_bytes = 0;
};

}  // namespace brannock::logs

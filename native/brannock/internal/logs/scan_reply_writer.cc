/*
 * Turns a finished scan result into the reply's JSON text, appending to one string and splicing in
 * stored records where their bytes can go back unchanged. The spliced encoder first has the splice
 * buffer keep the source texts and reserves an estimated size, then writes checkpoints, context,
 * the three lists and the totals in that order. The plain encoder joins what the spliced one
 * returns. The member helpers write a bare key and value, so each caller places its own commas.
 */
#include "logs/scan_reply_writer.h"

#include <charconv>
#include <span>

#include "json/json.h"

namespace brannock::logs {

namespace {

void write_string(std::string& out, std::string_view text) { json::write_string(out, text); }

void write_key(std::string& out, std::string_view key) {
  // A key may have at most 45 characters, since two quotes and the colon take the other 3 of the
  // 48 bytes, and it must need no escaping.
  char buffer[48];
  buffer[0] = '"';
  key.copy(buffer + 1, key.size());
  buffer[key.size() + 1] = '"';
  buffer[key.size() + 2] = ':';
  out.append(buffer, key.size() + 3);  // every key is a short literal
}

void write_member(std::string& out, std::string_view key, std::string_view text) {
  write_key(out, key);
  write_string(out, text);
}

void write_member(std::string& out, std::string_view key, std::int64_t n) {
  write_key(out, key);
  char digits[24];
  out.append(digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, n).ptr - digits));
}

// A bare string literal passed as the value would land here, because pointer to bool ranks ahead
// of a conversion to string_view; text has to arrive as a string or a view.
void write_member(std::string& out, std::string_view key, bool b) {
  write_key(out, key);
  out += b ? "true" : "false";
}

// A session in the writer's order, from records or from kept views.
template <class Event>
void write_session(std::string& out, std::string_view profile_key, std::string_view profile_label,
                   std::string_view mode, std::string_view generation_id, bool invalidated,
                   std::span<const Event> events) {
  out += '{';
  write_member(out, "profileKey", profile_key);
  out += ',';
  write_member(out, "profileLabel", profile_label);
  out += ',';
  write_member(out, "mode", mode);
  out += ',';
  write_member(out, "generationId", generation_id);
  out += ',';
  write_member(out, "profileInvalidatedByMode", invalidated);
  // An empty list is left out altogether; the reader starts each session from an empty record, so
  // a missing member reads back as no events.
  if (!events.empty()) {
    out += ",\"events\":[";
    bool first = true;
    for (const Event& e : events) {
      if (!first) out += ',';
      first = false;
      out += '{';
      // Members follow the spelling and order that event_as_written in the request reader matches
      // by text; a change here alone would send events through the slower member-by-member path.
      write_member(out, "kind", std::string_view(e.kind));
      out += ',';
      write_member(out, "value", std::string_view(e.value));
      if (!e.label.empty()) {
        out += ',';
        write_member(out, "label", std::string_view(e.label));
      }
      out += ',';
      write_member(out, "occurredAt", std::string_view(e.occurred_at));
      out += ',';
      write_member(out, "order", e.order);
      out += '}';
    }
    out += ']';
  }
  out += '}';
}

}  // namespace

// Member order and spacing have to agree with checkpoint_as_written, which matches this text piece
// by piece.
void write_checkpoint(std::string& out, const LogsCheckpoint& c) {
  out += '{';
  write_member(out, "relativePath", c.relative_path);
  out += ',';
  write_member(out, "size", c.size);
  out += ',';
  write_member(out, "modifiedTime", c.modified_time);
  out += ',';
  write_member(out, "offset", c.offset);
  out += ',';
  write_member(out, "parserVersion", c.parser_version);
  out += '}';
}

// first_event and event_count are positions in context.stored_events, so the session must be
// paired with the context that holds its events. With first_event 4 and event_count 3, events 4, 5
// and 6 are written.
void write_stored_session(std::string& out, const LogsContext& context, const StoredSession& s) {
  write_session(out, s.profile_key, s.profile_label, s.mode, s.generation_id, s.profile_invalidated_by_mode,
                std::span<const StoredEvent>(context.stored_events).subspan(s.first_event, s.event_count));
}

namespace {

// The braces and commas between items come from here, so write_item appends only members and must
// not begin or end with a comma. An empty list is still written as [].
template <class T, class F>
void write_list(std::string& out, std::string_view key, const std::vector<T>& items, F&& write_item) {
  out += '"';
  out += key;
  out += "\":[";
  bool first = true;
  for (const T& item : items) {
    if (!first) out += ',';
    first = false;
    out += '{';
    write_item(item);
    out += '}';
  }
  out += ']';
}

// A generous estimate of the bytes written: pages reserved but never written
// cost nothing, a second growth copies the whole reply. Stored bytes stay in
// the request.
std::size_t reply_estimate(const LogsScanResult& result) {
  std::size_t events = 0;
  // The 2 added per session allows for its summary members: 3 events count as 5, or 960 bytes at
  // 192 each.
  for (const auto& [key, s] : result.context.sessions) events += s.events.size() + 2;
  for (const StoredSession& s : result.context.stored) events += s.text.empty() ? s.event_count + 2 : 0;
  std::size_t written_checkpoints = 0;
  for (const LogsCheckpoint& c : result.checkpoints) written_checkpoints += c.stored_text.text.empty() ? 1 : 0;
  std::size_t stored_bytes = 0;
  // Without a source the stored bytes are counted as text to write, and every checkpoint counts in
  // full. For 10 checkpoints, 3 of them without stored text, and nothing else, the estimate is 3 *
  // 256 + 4096 = 4864 with a source.
  if (!result.source) {
    written_checkpoints = result.checkpoints.size();
    for (const StoredSession& s : result.context.stored) stored_bytes += s.key.size() + s.text.size() + 8;
    stored_bytes += result.context.stored_seen_text.size();
  }
  return stored_bytes + result.context.stored.size() * 40 + written_checkpoints * 256 + events * 192 +
         result.context.seen_task_events.size() * 40 + result.events.size() * 320 + result.profiles.size() * 256 + 4096;
}

// Unchanged checkpoints go back as their stored bytes.
void write_checkpoints(json::Spliced& spliced, const std::vector<LogsCheckpoint>& checkpoints) {
  std::string& out = spliced.text();
  out += "\"checkpoints\":[";
  bool first = true;
  for (const LogsCheckpoint& c : checkpoints) {
    if (!first) out += ',';
    first = false;
    if (spliced.splice(c.stored_text.text)) continue;
    write_checkpoint(out, c);
  }
  out += ']';
}

// The sessions, records and kept views merged by key (std::map keeps the
// keys in byte order, as tables are written), and the remembered keys.
void write_context(json::Spliced& spliced, const LogsContext& context) {
  std::string& out = spliced.text();
  out += "\"context\":{\"sessions\":{";
  bool first = true;
  auto stored = context.stored.begin();
  const auto stored_end = context.stored.end();
  // Writes the kept views whose key comes before `key`, or all that remain when it is null, and
  // relies on context.stored being in ascending key order. With records b and d and views a, c and
  // e, the output runs a, b, c, d, e.
  const auto write_stored_before = [&](const std::string* key) {
    for (; stored != stored_end && (key == nullptr || stored->key < *key); ++stored) {
      if (!first) out += ',';
      first = false;
      write_string(out, stored->key);
      out += ':';
      if (!stored->text.empty()) {
        spliced.append(stored->text);
        continue;
      }
      write_stored_session(out, context, *stored);
    }
  };
  for (const auto& [key, s] : context.sessions) {
    write_stored_before(&key);
    if (!first) out += ',';
    first = false;
    write_string(out, key);
    out += ':';
    write_session(out, s.profile_key, s.profile_label, s.mode, s.generation_id, s.profile_invalidated_by_mode,
                  std::span<const ContextEvent>(s.events));
  }
  write_stored_before(nullptr);
  out += '}';
  // Kept views of the seen keys count only while there are no owned ones, the same precedence that
  // RememberedKeys uses; when neither exists the member is left out.
  if (context.seen_task_events.empty() && !context.stored_seen.empty()) {
    out += ",\"seenTaskEvents\":";
    spliced.append(context.stored_seen_text);
  } else if (!context.seen_task_events.empty()) {
    out += ",\"seenTaskEvents\":[";
    bool first_key = true;
    for (const std::string& key : context.seen_task_events) {
      if (!first_key) out += ',';
      first_key = false;
      write_string(out, key);
    }
    out += ']';
  }
  out += '}';
}

void write_profile(std::string& out, const LogsProfileCandidate& p) {
  write_member(out, "candidateKey", p.candidate_key);
  out += ',';
  write_member(out, "profileKey", p.profile_key);
  out += ',';
  write_member(out, "label", p.label);
  out += ',';
  write_member(out, "mode", p.mode);
  if (!p.first_selected_at.empty()) {
    out += ',';
    write_member(out, "firstSelectedAt", p.first_selected_at);
  }
  if (!p.last_selected_at.empty()) {
    out += ',';
    write_member(out, "lastSelectedAt", p.last_selected_at);
  }
}

void write_task_event(std::string& out, const LogsTaskEvent& e) {
  write_member(out, "taskId", e.task_id);
  out += ',';
  write_member(out, "status", e.status);
  out += ',';
  write_member(out, "profileKey", e.profile_key);
  out += ',';
  write_member(out, "candidateKey", e.candidate_key);
  out += ',';
  write_member(out, "mode", e.mode);
  out += ',';
  write_member(out, "generationId", e.generation_id);
  out += ',';
  write_member(out, "occurredAt", e.occurred_at);
  out += ',';
  write_member(out, "source", e.source);
}

void write_generation(std::string& out, const LogsGenerationEvent& g) {
  write_member(out, "candidateKey", g.candidate_key);
  out += ',';
  write_member(out, "generationId", g.generation_id);
  out += ',';
  write_member(out, "occurredAt", g.occurred_at);
}

}  // namespace

std::string encode_logs_scan_result(const LogsScanResult& result) { return encode_logs_scan_spliced(result).joined(); }

json::Spliced encode_logs_scan_spliced(const LogsScanResult& result) {
  json::Spliced spliced;
  // Both texts are handed over before any splice, since stored views written below can point into
  // them and have to stay readable after the result is gone.
  spliced.keep(result.source);
  spliced.keep(result.respelt);
  std::string& out = spliced.text();
  out.reserve(reply_estimate(result));
  out += '{';
  write_checkpoints(spliced, result.checkpoints);
  out += ',';
  write_context(spliced, result.context);
  out += ',';
  write_list(out, "profiles", result.profiles, [&](const LogsProfileCandidate& p) { write_profile(out, p); });
  out += ',';
  write_list(out, "events", result.events, [&](const LogsTaskEvent& e) { write_task_event(out, e); });
  out += ',';
  write_list(out, "generations", result.generations, [&](const LogsGenerationEvent& g) { write_generation(out, g); });
  out += ',';
  write_member(out, "scannedFiles", result.scanned_files);
  out += ',';
  write_member(out, "scannedBytes", result.scanned_bytes);
  out += '}';
  return spliced;
}

}  // namespace brannock::logs

/*
 * Reads the scan request from JSON and writes the scan result back as JSON. Checkpoints and
 * context travel in both directions: what encode_logs_scan_result writes can return in a later
 * request, so the readers first try the exact spelling of the writers and fall back to reading
 * member by member. A checkpoint found in that spelling also keeps a span of the source text,
 * which the encoder copies into the reply instead of writing the fields again. The span is only
 * usable while the shared source string lives, so request and result carry that string along.
 */
#include "core/logs/scan_codec.h"

#include <algorithm>
#include <charconv>

#include "core/json/json.h"
#include "core/json/reader.h"

namespace brannock::logs {

namespace {

using json::key_matches;
using Kind = json::Reader::Kind;

// An element of a record list: an object, or null (skipped).
template <class F>
bool list_element(json::MemberReader& in, std::string_view what, F&& decode) {
  // A null element never reaches decode, so the list gets no entry for it: [null, {...}] gives one
  // record.
  const std::optional<Kind> kind = in.reader().peek();
  if (!kind) return false;
  if (*kind == Kind::kNull) return in.reader().null_value();
  if (*kind != Kind::kObject) return in.mismatch(what, "an object", *kind);
  return decode();
}

// A plain integer member value as replies write it, for the fast paths.
bool plain_int64(json::Reader& r, std::string_view& literal, std::int64_t& out) {
  if (!r.number(literal)) return false;
  // A number such as 1.0 or 1e3 is turned down here, not judged: the general reader decides what
  // becomes of it.
  if (std::any_of(literal.begin(), literal.end(), [](char c) { return c == '.' || c == 'e' || c == 'E'; })) {
    return false;
  }
  // A value out of range sets ec, so 9223372036854775808, one above the largest int64, is refused
  // and not wrapped.
  const auto [end, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), out);
  return ec == std::errc() && end == literal.data() + literal.size();
}

bool plain_int64(json::Reader& r, std::int64_t& out) {
  std::string_view literal;
  return plain_int64(r, literal, out);
}

// Stored state comes back as this scanner wrote it: objects spelt exactly
// so are read by matching their text; anything else is read again member by
// member, which gives the same records and the same faults.
bool checkpoint_as_written(json::Reader& r, LogsCheckpoint& c) {
  // A mismatch may come halfway, with some fields filled and the reader moved on; decode_record
  // puts both back before the general reading.
  return r.literal("{\"relativePath\":") && r.string(c.relative_path) && r.literal(",\"size\":") &&
         plain_int64(r, c.size) && r.literal(",\"modifiedTime\":") && r.string(c.modified_time) &&
         r.literal(",\"offset\":") && plain_int64(r, c.offset) && r.literal(",\"parserVersion\":") &&
         r.string(c.parser_version) && r.literal("}");
}

// An integer spelt as the writer spells it: no white space before it, no
// sign on zero, no leading zeros, no fraction or exponent. Read digit by
// digit; longer ones than the writer puts in a checkpoint go the general way.
bool written_int64(json::Reader& r, std::int64_t& out) {
  // Works on the raw text and leaves the reader where it was unless the whole number fits. For
  // "-42," first stands after the sign, two digits give 42, and out becomes -42 with the reader at
  // the comma.
  const std::string_view text = r.text();
  std::size_t at = r.position();
  const bool negative = at < text.size() && text[at] == '-';
  if (negative) ++at;
  const std::size_t first = at;
  std::int64_t value = 0;
  // Eighteen digits at most: 999,999,999,999,999,999 is below the int64 limit, so the sum cannot
  // overflow and needs no check.
  while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - first < 18) {
    value = value * 10 + (text[at] - '0');
    ++at;
  }
  const std::size_t count = at - first;
  // Refuses a missing number, "007" and "-0"; a lone "0" passes.
  if (count == 0 || (text[first] == '0' && (count > 1 || negative))) return false;
  // A further digit here is the nineteenth, so the number is too long for this path; a dot or
  // exponent means it is not a plain integer.
  if (at < text.size() && ((text[at] >= '0' && text[at] <= '9') || text[at] == '.' || text[at] == 'e' ||
                           text[at] == 'E')) {
    return false;
  }
  out = negative ? -value : value;
  // Despite its name the call moves the reader forward here, to just behind the last digit.
  r.rewind(at);
  return true;
}

// The checkpoint spelt exactly as the writer writes it: its bytes can go
// back into a reply as they are.
bool checkpoint_written_as_is(json::Reader& r, LogsCheckpoint& c) {
  // Names and order must match the checkpoint part of encode_logs_scan_result. If only one of the
  // two is changed, no checkpoint from the writer fits here any more and each one is decoded and
  // written anew.
  return r.literal("{\"relativePath\":") && r.plain_string(c.relative_path) && r.literal(",\"size\":") &&
         written_int64(r, c.size) && r.literal(",\"modifiedTime\":") && r.plain_string(c.modified_time) &&
         r.literal(",\"offset\":") && written_int64(r, c.offset) && r.literal(",\"parserVersion\":") &&
         r.plain_string(c.parser_version) && r.literal("}");
}

bool event_as_written(json::Reader& r, ContextEvent& e) {
  if (!(r.literal("{\"kind\":") && r.string(e.kind) && r.literal(",\"value\":") && r.string(e.value))) return false;
  // The writer leaves out an empty label, so its absence is no mismatch; once the member name is
  // there, a string has to follow.
  if (r.literal(",\"label\":") && !r.string(e.label)) return false;
  return r.literal(",\"occurredAt\":") && r.string(e.occurred_at) && r.literal(",\"order\":") &&
         plain_int64(r, e.order) && r.literal("}");
}

// Tries the fast reader, then starts over with the general one from the same position. fast may
// fail at any point without cleaning up, but general has to work on the same record, since it is
// not handed one.
template <class T, class Fast, class General>
bool decode_record(json::Reader& r, T& record, Fast&& fast, General&& general) {
  const std::size_t start = r.position();
  if (fast(r, record)) return true;
  r.rewind(start);
  // Without this reset, fields filled by the failed attempt would remain where the general reading
  // finds no such member.
  record = T{};
  return general();
}

bool decode_checkpoint(json::MemberReader& in, LogsCheckpoint& c) {
  // Members may come in any order here, and unknown ones are skipped, so a request with additional
  // members can still be read.
  return in.reader().object([&](const std::string& name) {
    if (key_matches(name, "relativePath")) return in.string("relativePath", c.relative_path);
    if (key_matches(name, "size")) return in.int64("size", c.size);
    if (key_matches(name, "modifiedTime")) return in.string("modifiedTime", c.modified_time);
    if (key_matches(name, "offset")) return in.int64("offset", c.offset);
    if (key_matches(name, "parserVersion")) return in.string("parserVersion", c.parser_version);
    return in.reader().skip();
  });
}

bool decode_event(json::MemberReader& in, ContextEvent& e) {
  return in.reader().object([&](const std::string& name) {
    if (key_matches(name, "kind")) return in.string("kind", e.kind);
    if (key_matches(name, "value")) return in.string("value", e.value);
    if (key_matches(name, "label")) return in.string("label", e.label);
    if (key_matches(name, "occurredAt")) return in.string("occurredAt", e.occurred_at);
    if (key_matches(name, "order")) return in.int64("order", e.order);
    return in.reader().skip();
  });
}

bool decode_session(json::MemberReader& in, SessionContext& s) {
  return in.reader().object([&](const std::string& name) {
    if (key_matches(name, "profileKey")) return in.string("profileKey", s.profile_key);
    if (key_matches(name, "profileLabel")) return in.string("profileLabel", s.profile_label);
    if (key_matches(name, "mode")) return in.string("mode", s.mode);
    if (key_matches(name, "generationId")) return in.string("generationId", s.generation_id);
    if (key_matches(name, "profileInvalidatedByMode")) {
      return in.boolean("profileInvalidatedByMode", s.profile_invalidated_by_mode);
    }
    if (key_matches(name, "events")) {
      // A second "events" member replaces the first instead of adding to it.
      s.events.clear();
      bool present = false;
      return in.array("events", present, [&] {
        return list_element(in, "context event", [&] {
          // The reference holds because nothing else is appended to the list until this event is
          // decoded.
          ContextEvent& e = s.events.emplace_back();
          return decode_record(in.reader(), e, event_as_written, [&] { return decode_event(in, e); });
        });
      });
    }
    return in.reader().skip();
  });
}

bool decode_context(json::MemberReader& in, LogsContext& context) {
  // Starts from an empty context, so a repeated "context" member does not mix with the earlier
  // one.
  context = LogsContext{};
  bool present = false;
  return in.object("context", present, [&](const std::string& name) {
    if (key_matches(name, "sessions")) {
      context.sessions.clear();
      bool sessions_present = false;
      return in.object("sessions", sessions_present, [&](const std::string& key) {
        // Stored sessions come in key order: each goes at the end.
        auto& sessions = context.sessions;
        // For a key above the last one, the hint at the end spares the tree search: after "a" and
        // "c", "d" takes this way. "b" or a second "c" goes through try_emplace, which returns the
        // entry already there if the key exists.
        const auto at = !sessions.empty() && sessions.rbegin()->first < key
                            ? sessions.emplace_hint(sessions.end(), key, SessionContext{})
                            : sessions.try_emplace(key).first;
        SessionContext& s = at->second;  // a repeated key: the later counts
        s = SessionContext{};
        const std::optional<Kind> kind = in.reader().peek();
        if (!kind) return false;
        // A null session stays in the map under its key, with the values of a new SessionContext.
        if (*kind == Kind::kNull) return in.reader().null_value();
        if (*kind != Kind::kObject) return in.mismatch("session context", "an object", *kind);
        // Stands after the null check on purpose: only a session given as an object loses the
        // default mode.
        s.mode.clear();  // absent summary members read as empty; they are recomputed anyway
        return decode_session(in, s);
      });
    }
    if (key_matches(name, "seenTaskEvents")) return in.strings("seenTaskEvents", context.seen_task_events);
    return in.reader().skip();
  });
}

void write_string(std::string& out, std::string_view text) { json::write_string(out, text); }

// Writes the key without escaping it. The buffer takes keys of up to 45 bytes, as two quotes and
// the colon are added; the longest one passed here, profileInvalidatedByMode, needs 27 bytes in
// all.
void write_key(std::string& out, std::string_view key) {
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
  // The longest int64, -9223372036854775808, has 20 characters, so to_chars cannot run out of room
  // and its error code need not be read.
  char digits[24];
  out.append(digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, n).ptr - digits));
}

// A string literal passed as the value would land in this overload, since a pointer converts to
// bool before it converts to string_view. Pass a std::string or string_view for text.
void write_member(std::string& out, std::string_view key, bool b) {
  write_key(out, key);
  out += b ? "true" : "false";
}

// The order of the event members below is the one event_as_written expects; change both together
// or stored events take the slower reading.
void write_session(std::string& out, const SessionContext& s) {
  out += '{';
  write_member(out, "profileKey", s.profile_key);
  out += ',';
  write_member(out, "profileLabel", s.profile_label);
  out += ',';
  write_member(out, "mode", s.mode);
  out += ',';
  write_member(out, "generationId", s.generation_id);
  out += ',';
  write_member(out, "profileInvalidatedByMode", s.profile_invalidated_by_mode);
  // An empty list is left out altogether; read back, the session has no events either way.
  if (!s.events.empty()) {
    out += ",\"events\":[";
    bool first = true;
    for (const ContextEvent& e : s.events) {
      if (!first) out += ',';
      first = false;
      out += '{';
      write_member(out, "kind", e.kind);
      out += ',';
      write_member(out, "value", e.value);
      if (!e.label.empty()) {
        out += ',';
        write_member(out, "label", e.label);
      }
      out += ',';
      write_member(out, "occurredAt", e.occurred_at);
      out += ',';
      write_member(out, "order", e.order);
      out += '}';
    }
    out += ']';
  }
  out += '}';
}

// Writes the member name and the array, with braces and commas around the items; write_item adds
// only the members of one object. An empty vector gives "key":[], so the member is present even
// without items.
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

}  // namespace

// Reads the value at the reader's position and leaves the end of the text to the caller, who must
// call finish() on the reader: a syntax error is not reported here. With a null source the records
// are the same, only without stored spans.
Result<LogsScanRequest> read_logs_scan_request(json::Reader& reader, std::shared_ptr<const std::string> source) {
  json::MemberReader in(reader);
  LogsScanRequest request;
  // Stored spans are kept only over the text the source holds.
  if (source && reader.text().data() >= source->data() &&
      reader.text().data() + reader.text().size() <= source->data() + source->size()) {
    // The request shares ownership of the string, so the spans in its checkpoints stay valid as
    // long as it does.
    request.source = source;
  } else {
    // Clearing source also turns off the span branch for checkpoints below.
    source.reset();
  }
  bool present = false;
  // The returned flag is not needed: wrong types are asked for through type_fault afterwards, and
  // syntax errors stay with the reader.
  in.object("logs", present, [&](const std::string& name) {
    if (key_matches(name, "folder")) return in.string("folder", request.folder);
    if (key_matches(name, "checkpoints")) {
      // As with events, a repeated member starts the list afresh.
      request.checkpoints.clear();
      bool list = false;
      return in.array("checkpoints", list, [&] {
        return list_element(in, "checkpoint", [&] {
          LogsCheckpoint& c = request.checkpoints.emplace_back();
          // A checkpoint gets up to three attempts from this position: the writer's exact
          // spelling, the same member order with looser values, then any order. Only the first
          // keeps a span.
          const std::size_t start = reader.position();
          if (source && checkpoint_written_as_is(reader, c)) {
            // Covers the object from its opening to its closing brace, so the encoder can place it
            // between commas as it is.
            c.stored_text.text = reader.text().substr(start, reader.position() - start);
            return true;
          }
          reader.rewind(start);
          // Clears what the first attempt may have filled in.
          c = LogsCheckpoint{};
          return decode_record(reader, c, checkpoint_as_written, [&] { return decode_checkpoint(in, c); });
        });
      });
    }
    if (key_matches(name, "context")) return decode_context(in, request.context);
    if (key_matches(name, "relativePaths")) return in.strings("relativePaths", request.relative_paths);
    if (key_matches(name, "skipTaskFiles")) return in.boolean("skipTaskFiles", request.skip_task_files);
    return reader.skip();
  });
  // Asked before present, so that a more exact complaint about a type wins over the general one.
  if (std::optional<Error> fault = in.type_fault()) return *fault;
  if (!present) return fail("logs scan request must be an object");
  return request;
}

Result<LogsScanRequest> decode_logs_scan_request(std::string_view logs_json) {
  // The stored spans need a text that the returned request can own; the caller's view may end
  // sooner.
  auto source = std::make_shared<const std::string>(logs_json);
  json::Reader reader(*source);
  Result<LogsScanRequest> request = read_logs_scan_request(reader, std::move(source));
  if (!reader.finish()) return fail(reader.error());
  return request;
}

std::string encode_logs_scan_result(const LogsScanResult& result) {
  std::string out;
  // A generous estimate: pages reserved but never written cost nothing, a
  // second growth copies the whole reply.
  std::size_t events = 0;
  // The 2 allows for a session's own members and key: three events count as 5, which reserves 960
  // bytes.
  for (const auto& [key, s] : result.context.sessions) events += s.events.size() + 2;
  out.reserve(result.checkpoints.size() * 256 + events * 192 + result.context.seen_task_events.size() * 40 +
              result.events.size() * 320 + result.profiles.size() * 256 + 4096);

  out += "{\"checkpoints\":[";
  const std::string_view source = result.source ? std::string_view(*result.source) : std::string_view();
  bool first_checkpoint = true;
  for (const LogsCheckpoint& c : result.checkpoints) {
    if (!first_checkpoint) out += ',';
    first_checkpoint = false;
    // The stored text wins over the fields. Code that changes a field of a checkpoint must also
    // clear stored_text, or the old values are written.
    const std::string_view stored = c.stored_text.text;
    // Guards against a span into some other string. Without a source the range is empty, so no
    // stored text passes and the fields are written.
    if (!stored.empty() && stored.data() >= source.data() &&
        stored.data() + stored.size() <= source.data() + source.size()) {
      out += stored;
      continue;
    }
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
  out += ']';

  // std::map keeps the session keys in byte order, as tables are written.
  out += ",\"context\":{\"sessions\":{";
  bool first = true;
  for (const auto& [key, s] : result.context.sessions) {
    if (!first) out += ',';
    first = false;
    write_string(out, key);
    out += ':';
    write_session(out, s);
  }
  out += '}';
  // Left out when empty, which reads back as the same empty list because decode_context starts
  // from a new LogsContext.
  if (!result.context.seen_task_events.empty()) {
    out += ",\"seenTaskEvents\":[";
    bool first_key = true;
    for (const std::string& key : result.context.seen_task_events) {
      if (!first_key) out += ',';
      first_key = false;
      write_string(out, key);
    }
    out += ']';
  }
  out += "},";

  write_list(out, "profiles", result.profiles, [&](const LogsProfileCandidate& p) {
    write_member(out, "candidateKey", p.candidate_key);
    out += ',';
    write_member(out, "profileKey", p.profile_key);
    out += ',';
    write_member(out, "label", p.label);
    out += ',';
    write_member(out, "mode", p.mode);
    // An unknown time is an empty string here and its member is omitted, so readers must not
    // expect either time to be present.
    if (!p.first_selected_at.empty()) {
      out += ',';
      write_member(out, "firstSelectedAt", p.first_selected_at);
    }
    if (!p.last_selected_at.empty()) {
      out += ',';
      write_member(out, "lastSelectedAt", p.last_selected_at);
    }
  });
  out += ',';
  // These are the task events found by the scan, not the context events that write_session stores
  // under the same member name.
  write_list(out, "events", result.events, [&](const LogsTaskEvent& e) {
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
  });
  out += ',';
  write_list(out, "generations", result.generations, [&](const LogsGenerationEvent& g) {
    write_member(out, "candidateKey", g.candidate_key);
    out += ',';
    write_member(out, "generationId", g.generation_id);
    out += ',';
    write_member(out, "occurredAt", g.occurred_at);
  });
  out += ',';
  // The totals close the object and need no list, so write_member is used directly.
  write_member(out, "scannedFiles", result.scanned_files);
  out += ',';
  write_member(out, "scannedBytes", result.scanned_bytes);
  out += '}';
  return out;
}

}  // namespace brannock::logs

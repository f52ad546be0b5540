/*
 * Turns the JSON of a log scan request into records and a scan result back into JSON, carrying
 * unchanged stored state across as text. For checkpoints, sessions and remembered keys the reader
 * first tries exact spellings that give views into the shared source text, then rewinds and
 * decodes member by member. respell_stored_state writes kept records that lack their exact text
 * into a second shared string, and the encoder splices such text between the parts it writes. The
 * views hold only while source and respelt live, so these pointers must travel with the request
 * and the result.
 */
#include "logs/scan_codec.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <span>

#include "json/json.h"
#include "json/reader.h"
#include "logs/session_context.h"

namespace brannock::logs {

namespace {

using json::key_matches;
using Kind = json::Reader::Kind;

// An element of a record list: an object, or null (skipped).
template <class F>
bool list_element(json::MemberReader& in, std::string_view what, F&& decode) {
  // The kind is looked at before anything is consumed, so a null never reaches decode and adds no
  // record to the list. No kind at all means the reader cannot go on.
  const std::optional<Kind> kind = in.reader().peek();
  if (!kind) return false;
  if (*kind == Kind::kNull) return in.reader().null_value();
  if (*kind != Kind::kObject) return in.mismatch(what, "an object", *kind);
  return decode();
}

// A plain integer member value as replies write it, for the fast paths.
bool plain_int64(json::Reader& r, std::string_view& literal, std::int64_t& out) {
  // The literal has been consumed even when the answer is false. Callers must rewind before they
  // try another way.
  if (!r.number(literal)) return false;
  if (std::any_of(literal.begin(), literal.end(), [](char c) { return c == '.' || c == 'e' || c == 'E'; })) {
    return false;
  }
  // A value beyond 64 bits, such as 9223372036854775808, fails here, and the general path then
  // decides what to make of it. Comparing the end makes sure that the whole literal was used.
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
  // Strings are decoded into owned storage here, so texts with escapes are accepted too. A
  // mismatch part of the way leaves some fields filled, which decode_record clears.
  return r.literal("{\"relativePath\":") && r.string(c.relative_path.own()) && r.literal(",\"size\":") &&
         plain_int64(r, c.size) && r.literal(",\"modifiedTime\":") && r.string(c.modified_time.own()) &&
         r.literal(",\"offset\":") && plain_int64(r, c.offset) && r.literal(",\"parserVersion\":") &&
         r.string(c.parser_version.own()) && r.literal("}");
}

// An integer spelt as the writer spells it: no white space before it, no
// sign on zero, no leading zeros, no fraction or exponent. Read digit by
// digit; longer ones than the writer puts in a checkpoint go the general way.
bool written_int64(json::Reader& r, std::int64_t& out) {
  // Works on the text directly and moves the reader only on success. For "-12," it skips the sign,
  // gathers 12, stores -12 and leaves the reader at the comma.
  const std::string_view text = r.text();
  std::size_t at = r.position();
  const bool negative = at < text.size() && text[at] == '-';
  if (negative) ++at;
  const std::size_t first = at;
  std::int64_t value = 0;
  // Eighteen digits at most reach 999,999,999,999,999,999, which fits in 64 bits, so the sum
  // cannot overflow. A nineteenth digit stops the loop and is refused below.
  while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - first < 18) {
    value = value * 10 + (text[at] - '0');
    ++at;
  }
  const std::size_t count = at - first;
  // A single "0" passes, while "-0" and "07" do not: the writer would spell these differently, and
  // the kept text would no longer equal what it writes.
  if (count == 0 || (text[first] == '0' && (count > 1 || negative))) return false;
  if (at < text.size() &&
      ((text[at] >= '0' && text[at] <= '9') || text[at] == '.' || text[at] == 'e' || text[at] == 'E')) {
    return false;
  }
  out = negative ? -value : value;
  // Here rewind moves forward, past the digits just read.
  r.rewind(at);
  return true;
}

// The checkpoint spelt exactly as the writer writes it: its bytes can go
// back into a reply as they are.
// Its texts are kept as views of the request text.
bool checkpoint_written_as_is(json::Reader& r, LogsCheckpoint& c) {
  // The views are collected in locals and handed over only after the closing brace has matched.
  // The two numbers are written straight into c, so a caller must reset c after a false return.
  std::string_view path, time, version;
  if (!(r.literal("{\"relativePath\":") && r.plain_string(path) && r.literal(",\"size\":") &&
        written_int64(r, c.size) && r.literal(",\"modifiedTime\":") && r.plain_string(time) &&
        r.literal(",\"offset\":") && written_int64(r, c.offset) && r.literal(",\"parserVersion\":") &&
        r.plain_string(version) && r.literal("}"))) {
    return false;
  }
  c.relative_path = StoredString::view_of(path);
  c.modified_time = StoredString::view_of(time);
  c.parser_version = StoredString::view_of(version);
  return true;
}

// The same checkpoint with its members in key order, as the shell passes
// stored state on: views again, written anew in the writer's order.
bool checkpoint_in_key_order(json::Reader& r, LogsCheckpoint& c) {
  // On success the caller leaves stored_text empty, because these bytes are not in the writer's
  // order. That empty text is what later makes respell_stored_state write the checkpoint.
  std::string_view path, time, version;
  if (!(r.literal("{\"modifiedTime\":") && r.plain_string(time) && r.literal(",\"offset\":") &&
        written_int64(r, c.offset) && r.literal(",\"parserVersion\":") && r.plain_string(version) &&
        r.literal(",\"relativePath\":") && r.plain_string(path) && r.literal(",\"size\":") &&
        written_int64(r, c.size) && r.literal("}"))) {
    return false;
  }
  c.relative_path = StoredString::view_of(path);
  c.modified_time = StoredString::view_of(time);
  c.parser_version = StoredString::view_of(version);
  return true;
}

bool event_as_written(json::Reader& r, ContextEvent& e) {
  if (!(r.literal("{\"kind\":") && r.string(e.kind) && r.literal(",\"value\":") && r.string(e.value))) return false;
  // The label is optional. This relies on a literal that does not match leaving the reader where
  // it was, so that the next literal is tried at the same place.
  if (r.literal(",\"label\":") && !r.string(e.label)) return false;
  return r.literal(",\"occurredAt\":") && r.string(e.occurred_at) && r.literal(",\"order\":") &&
         plain_int64(r, e.order) && r.literal("}");
}

// Tries fast, and on a mismatch returns to the first byte and empties the record before general
// runs. Without the reset, fields filled by the failed try would survive where the general reading
// finds no such member.
template <class T, class Fast, class General>
bool decode_record(json::Reader& r, T& record, Fast&& fast, General&& general) {
  const std::size_t start = r.position();
  if (fast(r, record)) return true;
  r.rewind(start);
  record = T{};
  return general();
}

// Accepts the members in whatever order they come and skips names it does not know. Strings go
// into owned storage, so the record does not depend on the request text.
bool decode_checkpoint(json::MemberReader& in, LogsCheckpoint& c) {
  return in.reader().object([&](const std::string& name) {
    if (key_matches(name, "relativePath")) return in.string("relativePath", c.relative_path.own());
    if (key_matches(name, "size")) return in.int64("size", c.size);
    if (key_matches(name, "modifiedTime")) return in.string("modifiedTime", c.modified_time.own());
    if (key_matches(name, "offset")) return in.int64("offset", c.offset);
    if (key_matches(name, "parserVersion")) return in.string("parserVersion", c.parser_version.own());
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
      // A repeated events member replaces the earlier list instead of adding to it.
      s.events.clear();
      bool present = false;
      return in.array("events", present, [&] {
        return list_element(in, "context event", [&] {
          // The reference stays good during the decoding because nothing else is added to s.events
          // until this element is finished.
          ContextEvent& e = s.events.emplace_back();
          return decode_record(in.reader(), e, event_as_written, [&] { return decode_event(in, e); });
        });
      });
    }
    return in.reader().skip();
  });
}

// A stored session already normal, kept as views, in either spelling its
// members may have: as the writer writes them, or in key order. Its key
// must view the text and come after every key read so far.
class StoredSessionReader {
 public:
  // Notes the reader's position and the number of events already kept. These two marks are all
  // that give_up needs to undo a failed attempt.
  StoredSessionReader(json::Reader& r, LogsContext& context, std::string_view key)
      : r_(r), context_(context), key_(key), start_(r.position()), first_(context.stored_events.size()) {}

  // A session without events must leave the member out: an empty "[]" fails in events(), which
  // wants at least one. That matches write_session, so the accepted text is the text that would be
  // written.
  bool as_written() {
    if (!(r_.literal("{\"profileKey\":") && r_.written_string(s_.profile_key) && r_.literal(",\"profileLabel\":") &&
          r_.written_string(s_.profile_label) && r_.literal(",\"mode\":") && r_.written_string(s_.mode) &&
          r_.literal(",\"generationId\":") && r_.written_string(s_.generation_id) &&
          r_.literal(",\"profileInvalidatedByMode\":") && invalidated())) {
      return give_up();
    }
    if (r_.literal(",\"events\":[") && !(events(false) && r_.literal("]"))) return give_up();
    return r_.literal("}") ? keep(true) : give_up();
  }

  // Events come first in this spelling and are followed by a comma, since other members always
  // come after them. The session is kept without its text, which marks it for respelling.
  bool in_key_order() {
    if (!r_.literal("{")) return give_up();
    if (r_.literal("\"events\":[") && !(events(true) && r_.literal("],"))) return give_up();
    if (!(r_.literal("\"generationId\":") && r_.written_string(s_.generation_id) && r_.literal(",\"mode\":") &&
          r_.written_string(s_.mode) && r_.literal(",\"profileInvalidatedByMode\":") && invalidated() &&
          r_.literal(",\"profileKey\":") && r_.written_string(s_.profile_key) && r_.literal(",\"profileLabel\":") &&
          r_.written_string(s_.profile_label) && r_.literal("}"))) {
      return give_up();
    }
    return keep(false);
  }

 private:
  bool invalidated() {
    if (r_.literal("true")) {
      s_.profile_invalidated_by_mode = true;
      return true;
    }
    // On "false" the flag keeps the value of a fresh StoredSession, which give_up restores between
    // the two attempts.
    return r_.literal("false");
  }

  // One or more events; the writer leaves an empty label out.
  bool events(bool key_order) {
    // In key order the value is the last member of an event, after order; otherwise it follows
    // kind. An empty label that is spelt out is refused, because the writer would drop it and the
    // bytes would differ.
    do {
      StoredEvent& e = context_.stored_events.emplace_back();
      if (!(r_.literal("{\"kind\":") && r_.written_string(e.kind))) return false;
      if (!key_order && !(r_.literal(",\"value\":") && r_.written_string(e.value))) return false;
      if (r_.literal(",\"label\":") && (!r_.written_string(e.label) || e.label.empty())) return false;
      if (!(r_.literal(",\"occurredAt\":") && r_.written_string(e.occurred_at) && r_.literal(",\"order\":") &&
            written_int64(r_, e.order))) {
        return false;
      }
      if (key_order && !(r_.literal(",\"value\":") && r_.written_string(e.value))) return false;
      if (!r_.literal("}")) return false;
    } while (r_.literal(","));
    return true;
  }

  // Drops the events this attempt added, puts the reader back and clears the summary, so the next
  // attempt starts as the first did. It returns false so that callers can return its result
  // directly.
  bool give_up() {
    context_.stored_events.resize(first_);
    r_.rewind(start_);
    s_ = StoredSession{};
    return false;
  }

  bool keep(bool as_written) {
    // The span is taken only after the last event was added, since growth of stored_events may
    // move its elements. It covers just the events from first_ on.
    const std::span<StoredEvent> events(context_.stored_events.data() + first_, context_.stored_events.size() - first_);
    // A well-spelt session is still refused if its events and summary do not pass this check. The
    // general path then reads it into a record.
    if (!stored_session_is_normal(events, s_.profile_key, s_.profile_label, s_.mode, s_.generation_id,
                                  s_.profile_invalidated_by_mode)) {
      return give_up();
    }
    s_.key = key_;
    // The text runs from the opening to the closing brace: with a start of 100 and a position of
    // 350 it has 250 bytes. In key order it stays empty.
    if (as_written) s_.text = r_.text().substr(start_, r_.position() - start_);
    // An index and a count are stored rather than a pointer, because later sessions add to the
    // same vector and may move it.
    s_.first_event = static_cast<std::uint32_t>(first_);
    s_.event_count = static_cast<std::uint32_t>(events.size());
    context_.stored.push_back(s_);
    return true;
  }

  json::Reader& r_;
  LogsContext& context_;
  const std::string_view key_;
  const std::size_t start_;
  const std::size_t first_;
  StoredSession s_;
};

// The key as it stands in the text before the value about to be read, when
// it is spelt there without escapes.
std::optional<std::string_view> key_in_text(const json::Reader& r, std::string_view key) {
  // Walks backwards from the value over blanks, the colon and blanks to the closing quote. In
  // "abc" : { the value is at 8, the colon at 6, the end of the key at 5, so the opening quote
  // must be at 0 and the key at 1.
  const std::string_view text = r.text();
  std::size_t at = r.position();
  while (at > 0 && (text[at - 1] == ' ' || text[at - 1] == '\t' || text[at - 1] == '\n' || text[at - 1] == '\r')) --at;
  if (at == 0 || text[at - 1] != ':') return std::nullopt;
  --at;
  while (at > 0 && (text[at - 1] == ' ' || text[at - 1] == '\t' || text[at - 1] == '\n' || text[at - 1] == '\r')) --at;
  // The length is tested first, so that the subtraction for the opening quote cannot go below
  // zero.
  if (at < key.size() + 2 || text[at - 1] != '"' || text[at - key.size() - 2] != '"') return std::nullopt;
  const std::string_view raw = text.substr(at - key.size() - 1, key.size());
  if (raw != key || key.find_first_of("\"\\") != std::string_view::npos) return std::nullopt;
  // The view into the text is returned, not the argument, because the caller's key string does not
  // last as long as the kept session.
  return raw;
}

// Remembered keys spelt exactly as the writer writes them, kept as views.
bool seen_as_is(json::Reader& r, LogsContext& context) {
  // Either the whole list is kept or nothing: a key that does not match clears those already taken
  // and puts the reader back for the general reading. An empty list succeeds with no keys, and the
  // encoder then leaves the member out.
  const std::size_t start = r.position();
  if (!r.literal("[")) return false;
  if (!r.literal("]")) {
    do {
      std::string_view& key = context.stored_seen.emplace_back();
      if (!r.written_string(key)) {
        context.stored_seen.clear();
        r.rewind(start);
        return false;
      }
    } while (r.literal(","));
    if (!r.literal("]")) {
      context.stored_seen.clear();
      r.rewind(start);
      return false;
    }
  }
  // The brackets belong to the kept text, so the encoder can put it straight after the member
  // name.
  context.stored_seen_text = r.text().substr(start, r.position() - start);
  return true;
}

}  // namespace

// Copies the texts, so the result no longer depends on the source. Only the events are taken from
// the kept session; the summary comes from resolving them up to the end of time, or from an empty
// ResolvedContext when there are none.
SessionContext stored_session_context(const LogsContext& context, const StoredSession& stored) {
  SessionContext s;
  const auto events =
      std::span<const StoredEvent>(context.stored_events).subspan(stored.first_event, stored.event_count);
  s.events.reserve(events.size());
  for (const StoredEvent& e : events) {
    ContextEvent& c = s.events.emplace_back();
    c.kind.assign(e.kind);
    c.value.assign(e.value);
    c.label.assign(e.label);
    c.occurred_at.assign(e.occurred_at);
    c.order = e.order;
    // The instant is copied along with its text, so the time need not be parsed again for the
    // resolver.
    c.at = e.at;
  }
  // The summary is the state after the last event, as checked when it was read.
  ResolvedContext last = s.events.empty() ? ResolvedContext{} : SessionResolver(s.events).at(end_of_time());
  s.profile_key = std::move(last.profile_key);
  s.profile_label = std::move(last.profile_label);
  s.mode = std::move(last.mode);
  s.generation_id = std::move(last.generation_id);
  s.profile_invalidated_by_mode = last.profile_invalidated_by_mode;
  return s;
}

// A record already present under the same key is replaced. Both vectors are cleared together,
// because the sessions hold indexes into the events. The remembered keys are left as views.
void materialise_stored_sessions(LogsContext& context) {
  for (const StoredSession& stored : context.stored) {
    context.sessions.insert_or_assign(std::string(stored.key), stored_session_context(context, stored));
  }
  context.stored.clear();
  context.stored_events.clear();
}

namespace {

bool decode_context(json::MemberReader& in, LogsContext& context, const std::shared_ptr<const std::string>& source) {
  // A repeated context member starts from nothing, so nothing of the earlier one remains.
  context = LogsContext{};
  bool present = false;
  return in.object("context", present, [&](const std::string& name) {
    if (key_matches(name, "sessions")) {
      context.sessions.clear();
      context.stored.clear();
      context.stored_events.clear();
      bool sessions_present = false;
      return in.object("sessions", sessions_present, [&](const std::string& key) {
        auto& sessions = context.sessions;
        // Views are kept only for keys that rise strictly, which leaves them sorted and free of
        // duplicates for the encoder's merge. With "a" and "b" kept, a second "b" fails this test:
        // both become records, and the new "b" then overwrites the old.
        const bool after_stored = context.stored.empty() || context.stored.back().key < key;
        const bool after_sessions = sessions.empty() || sessions.rbegin()->first < key;
        if (source && after_stored && after_sessions) {
          if (const std::optional<std::string_view> raw = key_in_text(in.reader(), key)) {
            StoredSessionReader stored(in.reader(), context, *raw);
            if (stored.as_written() || stored.in_key_order()) {
              // The context holds the source as well, so that its views outlive the request they
              // were read from.
              context.stored_source = source;
              return true;
            }
          }
        }
        // A key met again among the kept views: they all become records,
        // so that the later one counts.
        if (!after_stored) materialise_stored_sessions(context);
        // Stored sessions come in key order: each goes at the end.
        const auto at = !sessions.empty() && sessions.rbegin()->first < key
                            ? sessions.emplace_hint(sessions.end(), key, SessionContext{})
                            : sessions.try_emplace(key).first;
        SessionContext& s = at->second;  // a repeated key: the later counts
        s = SessionContext{};
        const std::optional<Kind> kind = in.reader().peek();
        if (!kind) return false;
        // Unlike in a record list, a null is not skipped here: the key stays in the map with a
        // fresh session.
        if (*kind == Kind::kNull) return in.reader().null_value();
        if (*kind != Kind::kObject) return in.mismatch("session context", "an object", *kind);
        s.mode.clear();  // absent summary members read as empty; they are recomputed anyway
        return decode_session(in, s);
      });
    }
    if (key_matches(name, "seenTaskEvents")) {
      // All three forms of the list are emptied first, so a repeated member cannot leave old views
      // beside new strings.
      context.seen_task_events.clear();
      context.stored_seen.clear();
      context.stored_seen_text = {};
      if (source && seen_as_is(in.reader(), context)) {
        context.stored_source = source;
        return true;
      }
      return in.strings("seenTaskEvents", context.seen_task_events);
    }
    return in.reader().skip();
  });
}

void write_string(std::string& out, std::string_view text) { json::write_string(out, text); }

// Key and punctuation go through one buffer and a single append. A key may have at most 45
// characters; the longest in use, profileInvalidatedByMode, has 24 and takes 27 bytes. Nothing is
// escaped, so a key must not contain quotes or backslashes.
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
  // The longest value, -9223372036854775808, has 20 characters, so the conversion cannot run out
  // of room.
  char digits[24];
  out.append(digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, n).ptr - digits));
}

// A plain C string given as the value would choose this overload, since a pointer converts to bool
// before it converts to a string view. Pass a std::string or a string view instead.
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
  if (!events.empty()) {
    out += ",\"events\":[";
    bool first = true;
    for (const Event& e : events) {
      if (!first) out += ',';
      first = false;
      out += '{';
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

// The spelling must agree with checkpoint_written_as_is and checkpoint_as_written, which match it
// byte for byte.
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

void write_stored_session(std::string& out, const LogsContext& context, const StoredSession& s) {
  write_session(out, s.profile_key, s.profile_label, s.mode, s.generation_id, s.profile_invalidated_by_mode,
                std::span<const StoredEvent>(context.stored_events).subspan(s.first_event, s.event_count));
}

// Supplies the brackets, the braces and the commas between items. The callback writes only the
// members, with the commas between them.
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

Result<LogsScanRequest> read_logs_scan_request(json::Reader& reader, std::shared_ptr<const std::string> source) {
  json::MemberReader in(reader);
  LogsScanRequest request;
  // Stored spans are kept only over the text the source holds.
  if (source && reader.text().data() >= source->data() &&
      reader.text().data() + reader.text().size() <= source->data() + source->size()) {
    // Set only when the reader's whole text lies inside the source string. Otherwise source is
    // dropped, which turns off each path that keeps views, and the records own their texts.
    request.source = source;
  } else {
    source.reset();
  }
  bool present = false;
  // The return value is not needed: a wrong type is asked for below, and a syntax error stays in
  // the reader for the caller to find through finish().
  in.object("logs", present, [&](const std::string& name) {
    if (key_matches(name, "folder")) return in.string("folder", request.folder);
    if (key_matches(name, "checkpoints")) {
      // A repeated list replaces the earlier one.
      request.checkpoints.clear();
      // Room for as many as the rest of the text holds at the size the
      // writer gives a checkpoint with a short path, so the list is seldom
      // copied as it grows; room past that would spread what follows over
      // more pages (large ones, for a large request).
      request.checkpoints.reserve(std::min<std::size_t>((reader.text().size() - reader.position()) / 160, 65'536));
      bool list = false;
      return in.array("checkpoints", list, [&] {
        return list_element(in, "checkpoint", [&] {
          LogsCheckpoint& c = request.checkpoints.emplace_back();
          const std::size_t start = reader.position();
          // Undoes a failed attempt in both places: the reader goes back to the opening brace, and
          // the half-filled checkpoint is emptied.
          const auto again = [&] {
            reader.rewind(start);
            c = LogsCheckpoint{};
          };
          // The attempts run from the strictest to the most general: exact bytes, key order, the
          // writer's order with decoded strings, then member by member. Without a source only the
          // last two are open, as the first two keep views.
          if (source) {
            if (checkpoint_written_as_is(reader, c)) {
              // Only this spelling can go into a reply unchanged, so only here is the checkpoint's
              // own text noted.
              c.stored_text.text = reader.text().substr(start, reader.position() - start);
              return true;
            }
            again();
            if (checkpoint_in_key_order(reader, c)) return true;
            again();
          }
          return decode_record(reader, c, checkpoint_as_written, [&] { return decode_checkpoint(in, c); });
        });
      });
    }
    if (key_matches(name, "context")) return decode_context(in, request.context, source);
    if (key_matches(name, "relativePaths")) return in.strings("relativePaths", request.relative_paths);
    if (key_matches(name, "skipTaskFiles")) return in.boolean("skipTaskFiles", request.skip_task_files);
    return reader.skip();
  });
  // The type fault is reported before the missing object, because a logs member of the wrong type
  // may also count as absent.
  if (std::optional<Error> fault = in.type_fault()) return *fault;
  if (!present) return fail("logs scan request must be an object");
  return request;
}

Result<LogsScanRequest> decode_logs_scan_request(std::string_view logs_json) {
  // The views need a text that lives as long as the request, which the argument does not promise.
  // It is therefore copied once into a shared string, and the reader runs over that copy.
  auto source = std::make_shared<const std::string>(logs_json);
  json::Reader reader(*source);
  // A refused request takes its copy of the text with it; the reader still reads this one.
  Result<LogsScanRequest> request = read_logs_scan_request(reader, source);
  // Finishing comes after the request was read but is judged first, so a reader error takes
  // precedence over a type fault held in request.
  if (!reader.finish()) return fail(reader.error());
  return request;
}

void respell_stored_state(LogsScanRequest& request) {
  if (!request.source) return;  // its records own their texts and are written anew
  // Written one after the other as a reply has them, so that unchanged
  // neighbours go back as one run. They come from the request's text and are
  // about as long again: room for all of it at once, so the text is never
  // copied as it grows.
  std::string text;
  text.reserve(request.source->size());
  // Offsets are noted instead of views, since the string is still growing and is moved afterwards.
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  spans.reserve(request.checkpoints.size() + request.context.stored.size());
  for (const LogsCheckpoint& c : request.checkpoints) {
    // A checkpoint that has its text was spelt exactly and needs no new copy.
    if (!c.stored_text.text.empty()) continue;
    if (!text.empty()) text += ',';
    // The start is taken after the comma, so the separator lies between two spans and belongs to
    // neither.
    const std::size_t begin = text.size();
    write_checkpoint(text, c);
    spans.emplace_back(begin, text.size());
  }
  // Sessions are parted by a comma and the next key, as in the reply, and the first one has
  // nothing before it. Two checkpoints and two sessions give {c1},{c2}{s1},"k2":{s2}, with four
  // spans that leave out the separators.
  bool first_session = true;
  for (const StoredSession& s : request.context.stored) {
    if (!s.text.empty()) continue;
    if (!first_session) {
      text += ',';
      write_string(text, s.key);
      text += ':';
    }
    first_session = false;
    const std::size_t begin = text.size();
    write_stored_session(text, request.context, s);
    spans.emplace_back(begin, text.size());
  }
  if (spans.empty()) return;
  request.respelt = std::make_shared<const std::string>(std::move(text));
  // The view is made after the move, because moving a string may change where its characters are.
  const std::string_view respelt = *request.respelt;
  // The second pass visits the records in the same order and with the same test as the first, so
  // each one meets its own span. A change to one pass must be made in the other as well.
  auto span = spans.begin();
  const auto view = [&] {
    const auto [begin, end] = *span++;
    return respelt.substr(begin, end - begin);
  };
  for (LogsCheckpoint& c : request.checkpoints) {
    if (c.stored_text.text.empty()) c.stored_text.text = view();
  }
  for (StoredSession& s : request.context.stored) {
    if (s.text.empty()) s.text = view();
  }
}

std::string encode_logs_scan_result(const LogsScanResult& result) { return encode_logs_scan_spliced(result).joined(); }

json::Spliced encode_logs_scan_spliced(const LogsScanResult& result) {
  json::Spliced spliced;
  // The pieces spliced in below are views into these two strings, so the answer holds on to both.
  spliced.keep(result.source);
  spliced.keep(result.respelt);
  // A reference to the text that the splices are set into: what is appended to it and what is
  // spliced must follow the order of the reply.
  std::string& out = spliced.text();
  // A generous estimate: pages reserved but never written cost nothing, a
  // second growth copies the whole reply. Stored bytes stay in the request.
  std::size_t events = 0;
  // The two added to each session stand for its own members. A session with three events counts as
  // five, which reserves 960 bytes.
  for (const auto& [key, s] : result.context.sessions) events += s.events.size() + 2;
  for (const StoredSession& s : result.context.stored) events += s.text.empty() ? s.event_count + 2 : 0;
  std::size_t written_checkpoints = 0;
  for (const LogsCheckpoint& c : result.checkpoints) written_checkpoints += c.stored_text.text.empty() ? 1 : 0;
  std::size_t stored_bytes = 0;
  // Without a source all checkpoints are counted as written, and the stored texts and keys are
  // added to the room needed.
  if (!result.source) {
    written_checkpoints = result.checkpoints.size();
    for (const StoredSession& s : result.context.stored) stored_bytes += s.key.size() + s.text.size() + 8;
    stored_bytes += result.context.stored_seen_text.size();
  }
  out.reserve(stored_bytes + result.context.stored.size() * 40 + written_checkpoints * 256 + events * 192 +
              result.context.seen_task_events.size() * 40 + result.events.size() * 320 + result.profiles.size() * 256 +
              4096);

  out += "{\"checkpoints\":[";
  bool first_checkpoint = true;
  for (const LogsCheckpoint& c : result.checkpoints) {
    if (!first_checkpoint) out += ',';
    first_checkpoint = false;
    // When the splice is not taken, the checkpoint is written from its fields instead.
    if (spliced.splice(c.stored_text.text)) continue;
    write_checkpoint(out, c);
  }
  out += ']';

  // std::map keeps the session keys in byte order, as tables are written.
  out += ",\"context\":{\"sessions\":{";
  // Records and kept views merged by key.
  bool first = true;
  auto stored = result.context.stored.begin();
  const auto stored_end = result.context.stored.end();
  // Writes the kept sessions whose keys come before the given one, or all that remain for a null
  // pointer. With records for "b" and views for "a" and "c", the order is a, b, c. A key present
  // on both sides would come out twice, which the reader prevents.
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
      // A view without text, one that was not respelt, is written from its fields and its range of
      // events.
      write_stored_session(out, result.context, *stored);
    }
  };
  for (const auto& [key, s] : result.context.sessions) {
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
  // The kept text is used only while there are no owned keys; once there are some, they alone are
  // written. With neither, the member is left out.
  if (result.context.seen_task_events.empty() && !result.context.stored_seen.empty()) {
    out += ",\"seenTaskEvents\":";
    spliced.append(result.context.stored_seen_text);
  } else if (!result.context.seen_task_events.empty()) {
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

  // The two selection times are the only optional members and are left out when empty, so a
  // missing time never shows as an empty string.
  write_list(out, "profiles", result.profiles, [&](const LogsProfileCandidate& p) {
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
  });
  out += ',';
  // Unlike in the profiles, all members are written here, even when a text is empty.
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
  // The counters stand directly in the outer object, so they bring their own commas and no list
  // brackets.
  write_member(out, "scannedFiles", result.scanned_files);
  out += ',';
  write_member(out, "scannedBytes", result.scanned_bytes);
  out += '}';
  return spliced;
}

}  // namespace brannock::logs

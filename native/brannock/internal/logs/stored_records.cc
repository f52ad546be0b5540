#include "logs/stored_records.h"

#include <optional>
#include <span>

#include "json/json.h"
#include "logs/scan_reply_writer.h"
#include "logs/session_context.h"

namespace brannock::logs {

namespace {

// An integer spelt as the writer spells it: no white space before it, no
// sign on zero, no leading zeros, no fraction or exponent. Read digit by
// digit; longer ones than the writer puts in a checkpoint go the general way.
bool written_int64(json::Reader& r, std::int64_t& out) {
  const std::string_view text = r.text();
  std::size_t at = r.position();
  const bool negative = at < text.size() && text[at] == '-';
  if (negative) ++at;
  const std::size_t first = at;
  std::int64_t value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - first < 18) {
    value = value * 10 + (text[at] - '0');
    ++at;
  }
  const std::size_t count = at - first;
  if (count == 0 || (text[first] == '0' && (count > 1 || negative))) return false;
  if (at < text.size() &&
      ((text[at] >= '0' && text[at] <= '9') || text[at] == '.' || text[at] == 'e' || text[at] == 'E')) {
    return false;
  }
  out = negative ? -value : value;
  r.rewind(at);
  return true;
}

// The checkpoint spelt exactly as the writer writes it: its bytes can go
// back into a reply as they are.
bool checkpoint_written_as_is(json::Reader& r, LogsCheckpoint& c) {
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

// A stored session already normal, kept as views, in either spelling its
// members may have: as the writer writes them, or in key order. Its key
// must view the text and come after every key read so far.
class StoredSessionReader {
 public:
  StoredSessionReader(json::Reader& r, LogsContext& context, std::string_view key)
      : r_(r), context_(context), key_(key), start_(r.position()), first_(context.stored_events.size()) {}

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
    return r_.literal("false");
  }

  // One or more events; the writer leaves an empty label out.
  bool events(bool key_order) {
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

  bool give_up() {
    context_.stored_events.resize(first_);
    r_.rewind(start_);
    s_ = StoredSession{};
    return false;
  }

  bool keep(bool as_written) {
    const std::span<StoredEvent> events(context_.stored_events.data() + first_, context_.stored_events.size() - first_);
    if (!stored_session_is_normal(events, s_.profile_key, s_.profile_label, s_.mode, s_.generation_id,
                                  s_.profile_invalidated_by_mode)) {
      return give_up();
    }
    s_.key = key_;
    if (as_written) s_.text = r_.text().substr(start_, r_.position() - start_);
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

}  // namespace

bool read_stored_checkpoint(json::Reader& r, LogsCheckpoint& c) {
  const std::size_t start = r.position();
  if (checkpoint_written_as_is(r, c)) {
    c.stored_text.text = r.text().substr(start, r.position() - start);
    return true;
  }
  r.rewind(start);
  c = LogsCheckpoint{};
  if (checkpoint_in_key_order(r, c)) return true;
  r.rewind(start);
  c = LogsCheckpoint{};
  return false;
}

bool read_stored_session(json::Reader& r, LogsContext& context, std::string_view key) {
  StoredSessionReader stored(r, context, key);
  return stored.as_written() || stored.in_key_order();
}

std::optional<std::string_view> key_in_text(const json::Reader& r, std::string_view key) {
  const std::string_view text = r.text();
  std::size_t at = r.position();
  while (at > 0 && (text[at - 1] == ' ' || text[at - 1] == '\t' || text[at - 1] == '\n' || text[at - 1] == '\r')) --at;
  if (at == 0 || text[at - 1] != ':') return std::nullopt;
  --at;
  while (at > 0 && (text[at - 1] == ' ' || text[at - 1] == '\t' || text[at - 1] == '\n' || text[at - 1] == '\r')) --at;
  if (at < key.size() + 2 || text[at - 1] != '"' || text[at - key.size() - 2] != '"') return std::nullopt;
  const std::string_view raw = text.substr(at - key.size() - 1, key.size());
  if (raw != key || key.find_first_of("\"\\") != std::string_view::npos) return std::nullopt;
  return raw;
}

bool read_stored_seen(json::Reader& r, LogsContext& context) {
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
  context.stored_seen_text = r.text().substr(start, r.position() - start);
  return true;
}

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

void materialise_stored_sessions(LogsContext& context) {
  for (const StoredSession& stored : context.stored) {
    context.sessions.insert_or_assign(std::string(stored.key), stored_session_context(context, stored));
  }
  context.stored.clear();
  context.stored_events.clear();
}

void respell_stored_state(LogsScanRequest& request) {
  if (!request.source) return;  // its records own their texts and are written anew
  // Written one after the other as a reply has them, so that unchanged
  // neighbours go back as one run. They come from the request's text and are
  // about as long again: room for all of it at once, so the text is never
  // copied as it grows.
  std::string text;
  text.reserve(request.source->size());
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  spans.reserve(request.checkpoints.size() + request.context.stored.size());
  for (const LogsCheckpoint& c : request.checkpoints) {
    if (!c.stored_text.text.empty()) continue;
    if (!text.empty()) text += ',';
    const std::size_t begin = text.size();
    write_checkpoint(text, c);
    spans.emplace_back(begin, text.size());
  }
  bool first_session = true;
  for (const StoredSession& s : request.context.stored) {
    if (!s.text.empty()) continue;
    if (!first_session) {
      text += ',';
      json::write_string(text, s.key);
      text += ':';
    }
    first_session = false;
    const std::size_t begin = text.size();
    write_stored_session(text, request.context, s);
    spans.emplace_back(begin, text.size());
  }
  if (spans.empty()) return;
  request.respelt = std::make_shared<const std::string>(std::move(text));
  const std::string_view respelt = *request.respelt;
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

}  // namespace brannock::logs

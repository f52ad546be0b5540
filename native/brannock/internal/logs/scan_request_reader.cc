#include "logs/scan_request_reader.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "json/json.h"
#include "logs/stored_records.h"

namespace brannock::logs {

namespace {

using json::key_matches;
using Kind = json::Reader::Kind;

// An element of a record list: an object, or null (skipped).
template <class F>
bool list_element(json::MemberReader& in, std::string_view what, F&& decode) {
  const std::optional<Kind> kind = in.reader().peek();
  if (!kind) return false;
  if (*kind == Kind::kNull) return in.reader().null_value();
  if (*kind != Kind::kObject) return in.mismatch(what, "an object", *kind);
  return decode();
}

// A plain integer member value as replies write it, for the fast paths.
bool plain_int64(json::Reader& r, std::string_view& literal, std::int64_t& out) {
  if (!r.number(literal)) return false;
  if (std::any_of(literal.begin(), literal.end(), [](char c) { return c == '.' || c == 'e' || c == 'E'; })) {
    return false;
  }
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
  return r.literal("{\"relativePath\":") && r.string(c.relative_path.own()) && r.literal(",\"size\":") &&
         plain_int64(r, c.size) && r.literal(",\"modifiedTime\":") && r.string(c.modified_time.own()) &&
         r.literal(",\"offset\":") && plain_int64(r, c.offset) && r.literal(",\"parserVersion\":") &&
         r.string(c.parser_version.own()) && r.literal("}");
}

bool event_as_written(json::Reader& r, ContextEvent& e) {
  if (!(r.literal("{\"kind\":") && r.string(e.kind) && r.literal(",\"value\":") && r.string(e.value))) return false;
  if (r.literal(",\"label\":") && !r.string(e.label)) return false;
  return r.literal(",\"occurredAt\":") && r.string(e.occurred_at) && r.literal(",\"order\":") &&
         plain_int64(r, e.order) && r.literal("}");
}

template <class T, class Fast, class General>
bool decode_record(json::Reader& r, T& record, Fast&& fast, General&& general) {
  const std::size_t start = r.position();
  if (fast(r, record)) return true;
  r.rewind(start);
  record = T{};
  return general();
}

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
      s.events.clear();
      bool present = false;
      return in.array("events", present, [&] {
        return list_element(in, "context event", [&] {
          ContextEvent& e = s.events.emplace_back();
          return decode_record(in.reader(), e, event_as_written, [&] { return decode_event(in, e); });
        });
      });
    }
    return in.reader().skip();
  });
}

bool decode_context(json::MemberReader& in, LogsContext& context, const std::shared_ptr<const std::string>& source) {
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
        const bool after_stored = context.stored.empty() || context.stored.back().key < key;
        const bool after_sessions = sessions.empty() || sessions.rbegin()->first < key;
        if (source && after_stored && after_sessions) {
          const std::optional<std::string_view> raw = key_in_text(in.reader(), key);
          if (raw && read_stored_session(in.reader(), context, *raw)) {
            context.stored_source = source;
            return true;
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
        if (*kind == Kind::kNull) return in.reader().null_value();
        if (*kind != Kind::kObject) return in.mismatch("session context", "an object", *kind);
        s.mode.clear();  // absent summary members read as empty; they are recomputed anyway
        return decode_session(in, s);
      });
    }
    if (key_matches(name, "seenTaskEvents")) {
      context.seen_task_events.clear();
      context.stored_seen.clear();
      context.stored_seen_text = {};
      if (source && read_stored_seen(in.reader(), context)) {
        context.stored_source = source;
        return true;
      }
      return in.strings("seenTaskEvents", context.seen_task_events);
    }
    return in.reader().skip();
  });
}

}  // namespace

halvane::Result<LogsScanRequest> read_logs_scan_request(json::Reader& reader,
                                                        std::shared_ptr<const std::string> source) {
  json::MemberReader in(reader);
  LogsScanRequest request;
  // Stored spans are kept only over the text the source holds.
  if (source && reader.text().data() >= source->data() &&
      reader.text().data() + reader.text().size() <= source->data() + source->size()) {
    request.source = source;
  } else {
    source.reset();
  }
  bool present = false;
  in.object("logs", present, [&](const std::string& name) {
    if (key_matches(name, "folder")) return in.string("folder", request.folder);
    if (key_matches(name, "checkpoints")) {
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
          if (source && read_stored_checkpoint(reader, c)) return true;
          return decode_record(reader, c, checkpoint_as_written, [&] { return decode_checkpoint(in, c); });
        });
      });
    }
    if (key_matches(name, "context")) return decode_context(in, request.context, source);
    if (key_matches(name, "relativePaths")) return in.strings("relativePaths", request.relative_paths);
    if (key_matches(name, "skipTaskFiles")) return in.boolean("skipTaskFiles", request.skip_task_files);
    return reader.skip();
  });
  if (std::optional<halvane::Error> fault = in.type_fault()) return *fault;
  if (!present) return halvane::fail("logs scan request must be an object");
  return request;
}

halvane::Result<LogsScanRequest> decode_logs_scan_request(std::string_view logs_json) {
  auto source = std::make_shared<const std::string>(logs_json);
  json::Reader reader(*source);
  // A refused request takes its copy of the text with it; the reader still reads this one.
  halvane::Result<LogsScanRequest> request = read_logs_scan_request(reader, source);
  if (!reader.finish()) return halvane::fail(reader.error());
  return request;
}

}  // namespace brannock::logs

/*
 * Recognizes header lines and turns their messages, and the JSON of notifications, into log
 * records. A caller first splits a line with match_header_line, then passes the message to
 * header_records for mode, profile and generation records; where starts_notification agrees, the
 * JSON gathered afterwards goes to task_event_from_json. Which patterns apply depends on the
 * family of the file. Raw profile ids do not enter the records as a whole field: they are hashed
 * into a key and shortened into a label. Input that does not fit is dropped by returning nothing,
 * not reported as an error.
 */
#include "logs/record_parser.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include <re2/re2.h>
#include <sodium.h>

#include "fs/windows_path.h"

namespace brannock::logs {

namespace {

// Log lines are matched as Latin-1 so that a stray invalid UTF-8 byte is just
// another byte: it can neither hide a header nor break a capture.
RE2::Options latin1() {
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingLatin1);
  // Keeps RE2 from writing its own error messages to the log.
  options.set_log_errors(false);
  return options;
}

// The header's timestamp and bar. The quoted form continues with "(.*)$",
// which in Latin-1 matches the rest of any line (lines hold no line feed), so
// only this prefix needs the engine and the message is the remainder.
const RE2& header_pattern() {
  // The zone offset is optional and, when present, is part of the captured timestamp; the bar is
  // not. The static object is compiled once, on first use.
  static const RE2 kPattern(R"((\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}(?: [+-]\d{2}:\d{2})?)\|)", latin1());
  return kPattern;
}
const RE2& mode_pattern() {
  // The capture ends at white space or a bar, so "Session mode: PVE|x" gives "PVE".
  static const RE2 kPattern(R"((?i)Session mode:\s*([^\s|]+))", latin1());
  return kPattern;
}
const RE2& profile_pattern() {
  static const RE2 kPattern(
      R"((?i)(?:Select(?:ed)?Profile|PrepareSelectedProfileLocally|CompleteSelectedProfile)\s+ProfileId\s*:\s*([^\s|]+)(?:\s+AccountId:\d+)?)",
      latin1());
  return kPattern;
}

constexpr std::string_view kCreateMarker = "/client/game/profile/create";
constexpr std::string_view kNotificationMarker = "Got notification | ChatMessageReceived";

// Writes the high four bits first, so the byte 0x0f becomes "0f" and the text is always twice
// `count` long.
std::string hex(const unsigned char* bytes, std::size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

void sha256(std::string_view bytes, unsigned char (&digest)[crypto_hash_sha256_BYTES]) {
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The decimal form that reads back as the same JSON number, or nullopt when
// the number does not fit a double (the payload is then undecodable).
std::optional<std::string> number_form(const json::Value& v) {
  const std::optional<double> d = v.as_double();
  if (!d) return std::nullopt;
  return shortest_g_format(*d);
}

}  // namespace

// Both views in the result point into `line`, so they hold only as long as its text. For
// "2024-05-01 18:00:01.000 +00:00|a" the message is "a"; it may also be empty.
std::optional<HeaderLine> match_header_line(std::string_view line) {
  // Cheap rejection of continuation lines before the regular expression.
  if (line.size() < 24 || line[0] < '0' || line[0] > '9' || line[4] != '-') return std::nullopt;
  // The pattern covers only the prefix, so a line feed further on would otherwise slip into the
  // message unnoticed.
  if (line.find('\n') != std::string_view::npos) return std::nullopt;
  re2::StringPiece rest(line.data(), line.size());
  re2::StringPiece timestamp;
  // Consume matches only at the start of the text and moves `rest` past the bar, which leaves
  // exactly the message.
  if (!RE2::Consume(&rest, header_pattern(), &timestamp)) return std::nullopt;
  return HeaderLine{std::string_view(timestamp.data(), timestamp.size()), std::string_view(rest.data(), rest.size())};
}

// Drops everything but ASCII letters and digits before comparing, so "PVP-Season" becomes
// "pvpseason" and returns "pvp-season". A text matching none of the names gives the unknown mode,
// not an error.
std::string normalize_logs_mode(std::string_view value) {
  std::string cleaned;
  for (char c : winpath::trim(value)) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) cleaned += c;
  }
  if (cleaned == "pve") return "pve";
  if (cleaned == "pvp" || cleaned == "regular") return "pvp";
  if (cleaned == "szn" || cleaned == "seasonal" || cleaned == "pvpseason") return "pvp-season";
  return kUnknownMode;
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  sha256(bytes, digest);
  return hex(digest, sizeof digest);
}

// Keeps 24 hex digits, the first 12 bytes of the digest. The bytes are hashed as given, so ids
// must be trimmed beforehand to give equal keys.
std::string local_profile_key(std::string_view raw_id) { return sha256_hex(raw_id).substr(0, 24); }

std::string masked_profile_label(std::string_view raw_id) {
  const std::string_view id = winpath::trim(raw_id);
  const std::string_view tail = id.size() > 4 ? id.substr(id.size() - 4) : id;
  // The escaped bytes are the UTF-8 ellipsis; an id ending in "ef12" reads "Profile …ef12".
  return std::string("Profile \xE2\x80\xA6") + std::string(tail);
}

// Takes the shortest digits that read back as the same double and lays them out by the rules of
// printf's %g at its default precision, without rounding to six digits. The value must be finite,
// since the exponent is found by its 'e'. For 1234.5 the digits are "12345" and the exponent 3, so
// the point goes after four digits.
std::string shortest_g_format(double value) {
  // Zero is handled apart so that negative zero keeps its sign.
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  if (ec != std::errc()) return "";
  const std::string_view sci(buffer, static_cast<std::size_t>(end - buffer));
  const std::size_t e = sci.find('e');
  const bool negative = sci[0] == '-';
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c >= '0' && c <= '9') digits += c;
  }
  int exponent = 0;
  // from_chars accepts a minus but no plus sign, so a plus has to be stepped over.
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
  std::string out = negative ? "-" : "";
  // 1000000 has exponent 6 and becomes "1e+06", while 0.00012 with exponent -4 is still written
  // out below: three zeros after the point, then "12".
  if (exponent < -4 || exponent >= 6) {
    out += digits[0];
    if (digits.size() > 1) out += "." + digits.substr(1);
    char exp_text[16];
    std::snprintf(exp_text, sizeof exp_text, "e%c%02d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
    return out + exp_text;
  }
  if (exponent < 0) {
    return out + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  }
  const std::size_t point = static_cast<std::size_t>(exponent) + 1;
  // Whole numbers may have fewer digits than places: 1200 has the digits "12" and four places, so
  // two zeros are added.
  if (digits.size() <= point) return out + digits + std::string(point - digits.size(), '0');
  return out + digits.substr(0, point) + "." + digits.substr(point);
}

// Returns an empty text for a null pointer, for other JSON types and for ids over 160 bytes. A
// long id is rejected, not cut, so two ids with the same beginning cannot become one.
std::string bounded_event_id(const json::Value* value) {
  std::string out;
  if (value != nullptr && value->is_number()) {
    out = number_form(*value).value_or("");
  } else if (value != nullptr && value->is_string()) {
    out = std::string(winpath::trim(value->as_string()));
  }
  return out.size() > 160 ? "" : out;
}

// One message can add several records, in the order mode, profile, generation; they share the
// instant and the sequence of their header, so only their order in `out` tells them apart in time.
void header_records(std::string_view family, std::string_view message, const Instant& at, std::int64_t sequence,
                    std::vector<RawLogRecord>& out) {
  const re2::StringPiece text(message.data(), message.size());
  const auto make = [&](RecordKind kind) {
    RawLogRecord r;
    r.at = at;
    r.sequence = sequence;
    r.kind = kind;
    return r;
  };
  if (family == "application") {
    re2::StringPiece mode;
    // The length test applies to the raw capture. A mode of acceptable length that is not
    // recognized still adds a record, with the value "unknown".
    if (RE2::PartialMatch(text, mode_pattern(), &mode) && mode.size() <= 80) {
      RawLogRecord r = make(RecordKind::kMode);
      r.value = normalize_logs_mode(std::string_view(mode.data(), mode.size()));
      out.push_back(std::move(r));
    }
    re2::StringPiece profile;
    if (RE2::PartialMatch(text, profile_pattern(), &profile)) {
      const std::string_view id = winpath::trim(std::string_view(profile.data(), profile.size()));
      if (id.size() <= 160) {
        RawLogRecord r = make(RecordKind::kProfile);
        r.value = local_profile_key(id);
        r.label = masked_profile_label(id);
        out.push_back(std::move(r));
      }
    }
  }
  if ((family == "application" || family == "backend") && message.find(kCreateMarker) != std::string_view::npos) {
    RawLogRecord r = make(RecordKind::kGeneration);
    // The id is built from the header's time alone: second 18:00:02 on 2024-05-01 UTC gives
    // "generation-1714586402000", and two such lines in the same millisecond share one id.
    r.value = "generation-" + std::to_string(at.unix_millis());
    out.push_back(std::move(r));
  }
}

// Application files are left out, so the same marker text in one of them never opens a
// notification.
bool starts_notification(std::string_view family, std::string_view message) {
  return (family == "backend" || family == "push-notifications") &&
         message.find(kNotificationMarker) != std::string_view::npos;
}

std::optional<RawLogRecord> task_event_from_json(std::string_view raw, std::string_view source, const Instant& at,
                                                 std::int64_t sequence) {
  const halvane::Result<json::Value> parsed = json::parse(raw);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const json::Value& payload = *parsed;
  const halvane::Result<const json::Value*> message = json::object_member(payload, "message");
  if (!message) return std::nullopt;
  static const json::Value kEmpty = json::Value::object();
  // An empty object stands in for a null member pointer, so the lookups below need no null test.
  // It has no type, so such a payload ends without a record.
  const json::Value& m = *message ? **message : kEmpty;

  const halvane::Result<std::string> template_id = json::string_member(m, "templateId");
  const halvane::Result<std::string> description = json::string_member(m, "description");
  const halvane::Result<std::string> success = json::string_member(m, "successMessageText");
  const halvane::Result<std::string> text = json::string_member(m, "text");
  if (!template_id || !description || !success || !text) return std::nullopt;

  // Numbers that no double holds make the whole payload undecodable.
  const json::Value* event_id = payload.find("eventId");
  const json::Value* event_id_alt = payload.find("event_id");
  const json::Value* type = m.find("type");
  for (const json::Value* v : {event_id, event_id_alt, type}) {
    if (v != nullptr && v->is_number() && !v->as_double()) return std::nullopt;
  }

  std::string type_text;
  // The type may be the string "10" or the number 10. A string is compared as it stands, without
  // trimming.
  if (type != nullptr && type->is_string()) {
    type_text = type->as_string();
  } else if (type != nullptr && type->is_number()) {
    type_text = number_form(*type).value_or("");
  }
  std::string status;
  // The type alone is not enough: a start needs a non-blank description or text, a finish a
  // non-blank success message or text.
  if (type_text == "10" && (!winpath::is_blank(*description) || !winpath::is_blank(*text))) {
    status = "started";
  } else if (type_text == "12" && (!winpath::is_blank(*success) || !winpath::is_blank(*text))) {
    status = "finished";
  } else {
    return std::nullopt;
  }

  // Tested before trimming, so surrounding white space counts towards the 256 bytes.
  if (template_id->size() > 256) return std::nullopt;
  const std::string_view trimmed = winpath::trim(*template_id);
  if (trimmed.size() < 24) return std::nullopt;
  const std::string_view rest = trimmed.substr(24);
  // The id is the first white-space separated field; what follows must begin
  // with white space (the text is trimmed, so a shorter trim means a blank).
  if (!rest.empty() && winpath::trim(rest).size() == rest.size()) return std::nullopt;
  std::string task_id;
  // The id is stored in lower case, so both spellings of one id give the same task.
  // "59674CD986F7744AB26E32F2 x" passes and keeps only its first 24 characters in lower case.
  for (char c : trimmed.substr(0, 24)) {
    if (!is_hex_digit(c)) return std::nullopt;
    task_id += (c >= 'A' && c <= 'F') ? static_cast<char>(c + 32) : c;
  }

  RawLogRecord r;
  r.at = at;
  r.sequence = sequence;
  r.kind = RecordKind::kTask;
  r.source = std::string(source);
  r.task_id = std::move(task_id);
  r.status = std::move(status);
  r.event_id = bounded_event_id(event_id);
  // The second spelling is consulted when the first is missing, blank, too long or of another
  // type. If neither is usable the record is still returned, with an empty event id.
  if (r.event_id.empty()) r.event_id = bounded_event_id(event_id_alt);
  return r;
}

// Joins the values with bars and hashes the result, so both their order and empty values matter:
// "a", "", "b" becomes "a||b".
std::string local_task_event_key(const std::vector<std::string_view>& values) {
  std::string joined;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) joined += '|';
    joined += values[i];
  }
  unsigned char digest[crypto_hash_sha256_BYTES];
  sha256(joined, digest);
  // Only the first 16 bytes of the digest are used, giving a key of 32 hex digits.
  return hex(digest, 16);
}

}  // namespace brannock::logs

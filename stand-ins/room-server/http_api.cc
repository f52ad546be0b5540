/*
 * Answers the Room server's HTTP requests from one Hub, and lets several hubs' directory answers
 * be joined into one. handle_http checks the origin, splits the target into decoded segments and
 * query pairs, picks a route by segment count and fixed names, and turns the hub's Rooms into
 * JSON. http_scope reads the same target to tell a request about one Room from an invite lookup
 * and from a directory request, whose partial answers merge_public_rooms combines. No state is
 * kept here between calls; the Rooms live in the Hub passed in.
 */
#include "http_api.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "room_codec.h"
#include "room_limits.h"
#include "text_rules.h"

namespace room {
namespace {

// The macro must expand to a constant C string. is_allowed_origin compares the whole origin with
// it, so scheme, host and port have to match exactly.
constexpr const char* kDesktopOrigin = HALVANE_DESKTOP_ORIGIN;
// Applied to each hub's list and again to the merged one. Both sort by the same keys, so a row cut
// from one hub's list already has 50 rows ahead of it and could not reach the merged top 50.
constexpr std::size_t kMaxDirectoryRows = 50;

// Returns nullopt on a broken escape, so the whole target is refused rather than half decoded. A
// plus sign means a space only in a query; in a path it stays a plus.
std::optional<std::string> percent_decode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // An escape needs two characters after the percent sign: "a%2" has size 3 and i = 1, so 3 >=
      // 3 refuses it before from_chars could read past the end.
      if (i + 2 >= text.size()) return std::nullopt;
      int value = 0;
      auto [end, error] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
      // from_chars stops at the first character that is no hex digit, so "%4g" parses as 4 without
      // an error; only the end pointer shows that the second digit was missing.
      if (error != std::errc() || end != text.data() + i + 3) return std::nullopt;
      out.push_back(static_cast<char>(value));
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

struct Target {
  std::vector<std::string> segments;
  std::vector<std::pair<std::string, std::string>> query;
};

// Splits first and decodes afterwards, so an escaped slash, ampersand or equals sign stays inside
// its segment or value: "/rooms/a%2Fb" gives "rooms" and "a/b". A target that does not start with
// a slash is refused.
std::optional<Target> parse_target(const std::string& raw) {
  Target target;
  std::string_view text(raw);
  std::string_view path = text.substr(0, text.find('?'));
  std::string_view query = path.size() < text.size() ? text.substr(path.size() + 1) : std::string_view();
  if (path.empty() || path.front() != '/') return std::nullopt;
  path.remove_prefix(1);
  // The loop ends once nothing is left after a slash, so "/rooms/" gives the same single segment
  // as "/rooms", while "/a//b" keeps the empty segment in the middle. "/" alone gives no segments,
  // hence the size checks before s[0] is read.
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view segment = path.substr(0, slash);
    auto decoded = percent_decode(segment, false);
    if (!decoded) return std::nullopt;
    target.segments.push_back(std::move(*decoded));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  while (!query.empty()) {
    std::size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    if (!pair.empty()) {
      std::size_t eq = pair.find('=');
      auto key = percent_decode(pair.substr(0, eq), true);
      // A pair without an equals sign is kept with an empty value; with several, the first one
      // splits, so "a=1=2" gives the value "1=2".
      auto value = percent_decode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), true);
      if (!key || !value) return std::nullopt;
      target.query.emplace_back(std::move(*key), std::move(*value));
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return target;
}

std::vector<std::string> query_all(const Target& target, std::string_view key) {
  std::vector<std::string> values;
  for (const auto& [k, v] : target.query) {
    if (k == key) values.push_back(v);
  }
  return values;
}

// The first of repeated keys wins. An absent key and an empty value both come back as an empty
// string, which callers treat as not given.
std::string query_one(const Target& target, std::string_view key) {
  auto values = query_all(target, key);
  return values.empty() ? std::string() : values.front();
}

std::string lower(std::string text) {
  // The unsigned char parameter matters: tolower is undefined for negative values, which the bytes
  // of UTF-8 text can be where char is signed.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

HttpResponse json_response(int status, const Json& body) {
  HttpResponse response;
  response.status = status;
  response.headers.emplace_back("content-type", "application/json");
  response.headers.emplace_back("cache-control", "no-store");
  // With the replace handler, invalid UTF-8 in a string becomes a replacement character; the
  // default handler would throw here.
  response.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);
  return response;
}

HttpResponse error_response(int status, const std::string& code, const std::string& message) {
  return json_response(status, Json{{"message", message}, {"code", code}});
}

Json preview_json(const Room& room) {
  Json preview = Json::object();
  preview["roomId"] = room.metadata.room_id;
  preview["name"] = room.metadata.name;
  preview["mapId"] = room.metadata.map_id;
  preview["mode"] = room.metadata.mode;
  preview["language"] = room.metadata.language;
  preview["memberCount"] = room.members.size();
  preview["maxParticipants"] = room.metadata.max_participants;
  preview["joinable"] = room.members.size() < static_cast<std::size_t>(room.metadata.max_participants);
  preview["mapDataRevision"] = room.metadata.map_data_revision;
  preview["taskDataRevision"] = room.metadata.task_data_revision;
  return preview;
}

// Filters, ranks and cuts the public Rooms. Repeated mode or language values widen the choice
// within their key, while different keys narrow it together. The hub must not change while matches
// holds pointers to its Rooms.
HttpResponse public_rooms(const Hub& hub, const Target& target) {
  std::string q = lower(std::string(trim_white_space(query_one(target, "q"))));
  // Counts code points, not bytes, so one accented letter is still too short. A shorter search
  // text is dropped and filters nothing, rather than matching nothing.
  if (code_point_count(q) < 2) q.clear();
  auto modes = query_all(target, "mode");
  auto languages = query_all(target, "language");
  std::string map_id = query_one(target, "mapId");
  bool hide_full = query_one(target, "hideFull") == "true";
  std::string preferred_mode = query_one(target, "preferredMode");
  std::string preferred_language = query_one(target, "preferredLanguage");

  std::vector<const Room*> matches;
  for (const auto& [id, room] : hub.rooms()) {
    const Metadata& meta = room.metadata;
    if (!meta.is_public) continue;
    if (!modes.empty() && std::find(modes.begin(), modes.end(), meta.mode) == modes.end()) continue;
    if (!languages.empty() && std::find(languages.begin(), languages.end(), meta.language) == languages.end()) continue;
    if (!map_id.empty() && meta.map_id != map_id) continue;
    bool full = room.members.size() >= static_cast<std::size_t>(meta.max_participants);
    if (hide_full && full) continue;
    if (!q.empty()) {
      bool hit = lower(meta.name).find(q) != std::string::npos;
      // A Room is also found through the name of a member, not just its own name.
      for (const Member& member : room.members) hit = hit || lower(member.display_name).find(q) != std::string::npos;
      if (!hit) continue;
    }
    matches.push_back(&room);
  }
  auto rank = [&](const Room* room) {
    // Mode outweighs language: both matching gives 0, mode alone 1, language alone 2, neither 3.
    // Without a preferredMode, Rooms with a non-empty mode all get the same 2, so language
    // decides. merge_public_rooms repeats this formula and the two must stay alike.
    return (room->metadata.mode == preferred_mode ? 0 : 2) + (room->metadata.language == preferred_language ? 0 : 1);
  };
  std::stable_sort(matches.begin(), matches.end(), [&](const Room* a, const Room* b) {
    if (rank(a) != rank(b)) return rank(a) < rank(b);
    // Fuller Rooms come first within a rank; the stable sort leaves remaining ties in the hub's
    // own order.
    return a->members.size() > b->members.size();
  });
  // Cutting has to follow the sort, or the best matches could be lost.
  if (matches.size() > kMaxDirectoryRows) matches.resize(kMaxDirectoryRows);
  Json rooms = Json::array();
  for (const Room* room : matches) {
    const Member* leader = room->leader();
    Json row = Json::object();
    row["roomId"] = room->metadata.room_id;
    row["name"] = room->metadata.name;
    row["memberCount"] = room->members.size();
    row["maxParticipants"] = room->metadata.max_participants;
    row["leaderDisplayName"] = leader != nullptr ? leader->display_name : "";
    row["mapId"] = room->metadata.map_id;
    row["mode"] = room->metadata.mode;
    row["language"] = room->metadata.language;
    row["joinable"] = room->members.size() < static_cast<std::size_t>(room->metadata.max_participants);
    rooms.push_back(std::move(row));
  }
  return json_response(200, Json{{"rooms", std::move(rooms)}});
}

// Accepts a plain decimal number from 0 to 600000 inclusive. Text left over after the number, as
// in "5s", is refused through the end pointer, and an overflowing number through the error code.
std::optional<std::int64_t> query_ms(const Target& target) {
  std::string text = query_one(target, "ms");
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0 || value > 600'000) {
    return std::nullopt;
  }
  return value;
}

HttpResponse test_control(Hub& hub, const Target& target, const Now& now) {
  // POST /test/rooms/{id}/{drop|silence|delay}
  if (target.segments.size() != 4 || target.segments[1] != "rooms")
    return error_response(404, "NOT_FOUND", "No such control");
  const std::string& id = target.segments[2];
  const std::string& control = target.segments[3];
  if (hub.find_room(id) == nullptr) return error_response(404, "ROOM_NOT_FOUND", "The Room does not exist");
  HttpResponse response = json_response(200, Json{{"ok", true}});
  if (control == "drop") {
    // The hub returns the actions for the dropped sockets; they travel in the response for the
    // caller of handle_http to carry out.
    response.actions = hub.drop_room_sockets(id);
  } else if (control == "silence" || control == "delay") {
    auto ms = query_ms(target);
    if (!ms) return error_response(400, "INVALID_REQUEST", "ms must be an integer from 0 to 600000");
    // Silence takes a point in time and delay a length: with now.ms at 1000000 and ms=5000,
    // silence gets 1005000 and delay gets 5000.
    if (control == "silence") hub.silence_room(id, now.ms + *ms);
    else hub.delay_room(id, *ms);
  } else {
    return error_response(404, "NOT_FOUND", "No such control");
  }
  return response;
}

// Accepts a loopback origin with no port or with a colon and one to five digits.
bool is_loopback_dev_origin(const std::string& origin) {
  for (const char* prefix : {"http://localhost", "http://127.0.0.1", "http://[::1]", "https://localhost",
                             "https://127.0.0.1", "https://[::1]"}) {
    std::string_view p(prefix);
    if (origin.compare(0, p.size(), p) != 0) continue;
    std::string_view rest = std::string_view(origin).substr(p.size());
    if (rest.empty()) return true;
    if (rest.front() != ':' || rest.size() < 2 || rest.size() > 6) return false;
    return std::all_of(rest.begin() + 1, rest.end(), [](char c) { return c >= '0' && c <= '9'; });
  }
  return false;
}

}  // namespace

bool is_allowed_origin(const std::string& origin, const HttpOptions& options) {
  if (origin == kDesktopOrigin || is_loopback_dev_origin(origin)) return true;
  return std::find(options.extra_origins.begin(), options.extra_origins.end(), origin) != options.extra_origins.end();
}

// OPTIONS and malformed targets keep the default scope, since handle_http answers them without
// asking the hub. Creating a Room also keeps it.
HttpScope http_scope(const HttpRequest& request) {
  HttpScope scope;
  auto target = parse_target(request.target);
  if (!target || request.method == "OPTIONS") return scope;
  const auto& s = target->segments;
  if ((s.size() == 4 && s[0] == "test" && s[1] == "rooms") || (s.size() == 3 && s[0] == "rooms" && s[2] == "preview")) {
    scope.kind = HttpScope::Kind::kRoom;
    // The id is the third segment in "/test/rooms/{id}/drop" but the second in
    // "/rooms/{id}/preview".
    scope.room_id = normalize_room_code(s[s[0] == "test" ? 2 : 1]);
  } else if (s.size() == 3 && s[0] == "invites" && s[2] == "preview") {
    scope.kind = HttpScope::Kind::kFirstFound;
  } else if (s.size() == 1 && s[0] == "public-rooms") {
    scope.kind = HttpScope::Kind::kMerged;
  }
  return scope;
}

// Expects the parts to be answers to this same request. The first part that is not a 200 is
// returned whole, in place of a merged list.
HttpResponse merge_public_rooms(const HttpRequest& request, const std::vector<HttpResponse>& parts) {
  if (parts.empty()) return error_response(500, "INTERNAL", "No Room hub answered");
  for (const HttpResponse& part : parts) {
    if (part.status != 200) return part;
  }
  auto target = parse_target(request.target);
  std::string preferred_mode = target ? query_one(*target, "preferredMode") : "";
  std::string preferred_language = target ? query_one(*target, "preferredLanguage") : "";
  std::vector<Json> rows;
  for (const HttpResponse& part : parts) {
    // Parsing without exceptions yields a discarded value on bad text, and such a part is skipped
    // while the others still count.
    Json body = Json::parse(part.body, nullptr, false);
    if (body.is_discarded() || !body.contains("rooms")) continue;
    for (Json& row : body["rooms"]) rows.push_back(std::move(row));
  }
  auto rank = [&](const Json& row) {
    return (row.value("mode", "") == preferred_mode ? 0 : 2) +
           (row.value("language", "") == preferred_language ? 0 : 1);
  };
  std::stable_sort(rows.begin(), rows.end(), [&](const Json& a, const Json& b) {
    if (rank(a) != rank(b)) return rank(a) < rank(b);
    return a.value("memberCount", 0) > b.value("memberCount", 0);
  });
  if (rows.size() > kMaxDirectoryRows) rows.resize(kMaxDirectoryRows);
  // Copying the first part keeps its status and headers, including the CORS ones handle_http added
  // for this request's origin; only the body is replaced.
  HttpResponse merged = parts.front();
  Json rooms = Json::array();
  for (Json& row : rows) rooms.push_back(std::move(row));
  merged.body = Json{{"rooms", std::move(rooms)}}.dump(-1, ' ', false, Json::error_handler_t::replace);
  return merged;
}

// An empty result means that the target is no socket address. The query is ignored, and the id
// comes back decoded but not normalized, unlike the one in http_scope.
std::string socket_room_id(const std::string& target) {
  auto parsed = parse_target(target);
  if (!parsed || parsed->segments.size() != 3 || parsed->segments[0] != "rooms" || parsed->segments[2] != "ws")
    return {};
  return parsed->segments[1];
}

// The order of the checks decides which error a caller sees: origin, preflight, malformed target,
// test controls, creation, then the GET routes.
HttpResponse handle_http(Hub& hub, const HttpRequest& request, const HttpOptions& options, const Now& now) {
  bool has_origin = !request.origin.empty();
  if (has_origin && !is_allowed_origin(request.origin, options)) {
    // Sent without with_cors, so a browser does not let the refused page read the answer. A
    // request with no Origin header skips this check.
    return error_response(403, "ORIGIN_NOT_ALLOWED", "This origin may not use the Room server");
  }
  auto with_cors = [&](HttpResponse response) {
    if (has_origin) {
      response.headers.emplace_back("access-control-allow-origin", request.origin);
      // The allowed origin is echoed instead of a wildcard, so the answer differs by origin and a
      // cache must not reuse it for another.
      response.headers.emplace_back("vary", "Origin");
    }
    return response;
  };
  if (request.method == "OPTIONS") {
    HttpResponse response;
    response.status = 204;
    response.headers.emplace_back("access-control-allow-methods", "GET, POST, OPTIONS");
    response.headers.emplace_back("access-control-allow-headers", "content-type");
    response.headers.emplace_back("access-control-max-age", "600");
    return with_cors(std::move(response));
  }
  auto target = parse_target(request.target);
  if (!target) return with_cors(error_response(400, "INVALID_REQUEST", "The address is malformed"));
  const auto& s = target->segments;

  if (s.size() >= 1 && s[0] == "test") {
    // Off unless switched on, and then only for callers on this machine.
    if (!options.test_controls || !request.from_loopback)
      return with_cors(error_response(404, "NOT_FOUND", "No such endpoint"));
    if (request.method != "POST") return with_cors(error_response(405, "METHOD_NOT_ALLOWED", "Use POST"));
    return with_cors(test_control(hub, *target, now));
  }
  if (s.size() == 1 && s[0] == "rooms") {
    if (request.method != "POST")
      return with_cors(error_response(405, "METHOD_NOT_ALLOWED", "Use POST to create a Room"));
    if (request.body.size() > kMaxHttpBodyBytes)
      return with_cors(error_response(413, "BODY_TOO_LARGE", "Request body is too large"));
    // Cuts parameters off before comparing: "Application/JSON; charset=utf-8" becomes
    // "application/json". Without a semicolon, find gives npos and the whole value is kept.
    std::string type = lower(request.content_type.substr(0, request.content_type.find(';')));
    if (trim_white_space(type) != "application/json") {
      return with_cors(error_response(415, "UNSUPPORTED_MEDIA_TYPE", "Send the body as application/json"));
    }
    Json body = Json::parse(request.body, nullptr, false);
    if (body.is_discarded()) return with_cors(error_response(400, "INVALID_REQUEST", "Body is not JSON"));
    // Only the syntax has been checked so far; the body may still be an array or a number.
    // create_room answers with either an HttpError or a pointer to the new Room.
    auto created = hub.create_room(body, now);
    if (auto* error = std::get_if<HttpError>(&created))
      return with_cors(error_response(error->status, error->code, error->message));
    const Room* room = std::get<const Room*>(created);
    return with_cors(json_response(
        200, Json{{"metadata", metadata_json(room->metadata)}, {"inviteCode", room->metadata.invite_code}}));
  }
  // Every route below is read only. This check runs before the path is matched, so a POST to an
  // unknown path gets 405 and not 404.
  if (request.method != "GET") return with_cors(error_response(405, "METHOD_NOT_ALLOWED", "Use GET"));
  if (s.size() == 3 && s[0] == "invites" && s[2] == "preview") {
    // The invite code is enough for a preview, even of a Room that is not public; the lookup by id
    // below also requires is_public.
    const Room* room = hub.find_room_by_invite(s[1]);
    if (room == nullptr) return with_cors(error_response(404, "INVITE_NOT_FOUND", "No Room has this invite"));
    return with_cors(
        json_response(200, Json{{"preview", preview_json(*room)},
                                {"access", Json{{"kind", "invite"}, {"inviteCode", room->metadata.invite_code}}}}));
  }
  if (s.size() == 3 && s[0] == "rooms" && s[2] == "preview") {
    const Room* room = hub.find_room(s[1]);
    if (room == nullptr) return with_cors(error_response(404, "ROOM_NOT_FOUND", "The Room does not exist"));
    if (!room->metadata.is_public) return with_cors(error_response(403, "ROOM_PRIVATE", "The Room is now private"));
    return with_cors(
        json_response(200, Json{{"preview", preview_json(*room)},
                                {"access", Json{{"kind", "public"}, {"roomId", room->metadata.room_id}}}}));
  }
  if (s.size() == 1 && s[0] == "public-rooms") return with_cors(public_rooms(hub, *target));
  return with_cors(error_response(404, "NOT_FOUND", "No such endpoint"));
}

}  // namespace room

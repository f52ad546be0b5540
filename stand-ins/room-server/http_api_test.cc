/*
 * Runs handle_http directly on requests built in memory, with no socket or listening server
 * involved. The call helper joins the fixture's hub_ and now_ with this class's options_, so a
 * test changes server settings between two calls by editing options_. Rooms are made through POST
 * /rooms and then read back through previews and the directory. Tests that also need members set
 * room_id_ and invite_code_ before they connect, because the fixture builds its join messages from
 * those two fields.
 */
#include "http_api.h"

#include "hub_fixture.h"

namespace room {
namespace {

class HttpApiTest : public testing::HubTest {
 protected:
  HttpOptions options_;

  // The defaults describe a caller on the same machine that sends no Origin header. The content
  // type is fixed to JSON, so a test of another type has to build its own HttpRequest.
  HttpResponse call(const std::string& method, const std::string& target, const std::string& body = "",
                    const std::string& origin = "", bool loopback = true) {
    // Filled by position in HttpRequest's member order, where origin comes before content_type and
    // body, while the parameters above take body first.
    HttpRequest request{method, target, origin, "application/json", body, loopback};
    return handle_http(hub_, request, options_, now_);
  }

  // The match is case-sensitive, so callers pass names in lower case. A missing header and an
  // empty one both give "".
  static std::string header_of(const HttpResponse& response, const std::string& name) {
    for (const auto& [key, value] : response.headers) {
      if (key == name) return value;
    }
    return "";
  }

  // Json::parse throws on text that is not JSON, which fails the calling test.
  static Json body_of(const HttpResponse& response) { return Json::parse(response.body); }

  // Overrides five fields of a valid body and returns the new id. It leaves room_id_ and
  // invite_code_ alone, so a test that goes on to join must set both itself.
  std::string create_room(const std::string& name, const std::string& mode, const std::string& language,
                          const std::string& map_id, bool is_public, int max = 5) {
    Json body = create_body(max, is_public);
    body["name"] = name;
    body["mode"] = mode;
    body["language"] = language;
    body["mapId"] = map_id;
    HttpResponse response = call("POST", "/rooms", body.dump());
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a string.
    EXPECT_EQ(response.status, 200) << response.body;
    return body_of(response)["metadata"]["roomId"];
  }
};

TEST_F(HttpApiTest, CreatesARoomAndPreviewsItByInviteAndId) {
  HttpResponse created = call("POST", "/rooms", create_body(5, true).dump());
  ASSERT_EQ(created.status, 200);
  Json body = body_of(created);
  EXPECT_EQ(body["inviteCode"], body["metadata"]["inviteCode"]);
  EXPECT_EQ(body["metadata"]["name"], "Night raid");
  std::string id = body["metadata"]["roomId"];
  std::string invite = body["inviteCode"];

  std::string lower = invite;
  // std::tolower is undefined for negative values, hence the detour through unsigned char.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  HttpResponse by_invite = call("GET", "/invites/" + lower + "/preview");
  ASSERT_EQ(by_invite.status, 200);
  // The lookup used the lowered code, but the answer must carry the code as it was issued.
  EXPECT_EQ(body_of(by_invite)["access"], (Json{{"kind", "invite"}, {"inviteCode", invite}}));
  EXPECT_EQ(body_of(by_invite)["preview"]["memberCount"], 0);
  EXPECT_EQ(body_of(by_invite)["preview"]["joinable"], true);

  HttpResponse by_id = call("GET", "/rooms/" + id + "/preview");
  ASSERT_EQ(by_id.status, 200);
  EXPECT_EQ(body_of(by_id)["access"]["kind"], "public");

  // The directory grant admits a join while the Room is public.
  room_id_ = id;
  // Blanked so that the join below cannot succeed through the invite: what admits it is the access
  // object taken from the preview.
  invite_code_ = "";
  std::uint64_t connection = connect();
  Json intent = intent_json("client-d", "Walker");
  intent["access"] = body_of(by_id)["access"];
  auto sent = sent_to(hub_.receive(connection, frame("room.join.intent", intent), now_), connection);
  EXPECT_EQ(sent[0].type, "room.join.accepted");
}

TEST_F(HttpApiTest, ErrorsAreJsonWithMessageAndCode) {
  std::string private_id = create_room("Quiet room", "pve", "en", "woods", false);
  struct Case {
    std::string method, target, body;
    int status;
    const char* code;
  };
  // A private Room answers 403 while an unknown id answers 404. The 20,000 spaces are not JSON
  // either, so the BODY_TOO_LARGE code shows that size is judged before the body is parsed. "%zz"
  // is a broken percent escape and gives 400, not a Room that was not found.
  const Case cases[] = {
      {"GET", "/rooms/" + private_id + "/preview", "", 403, "ROOM_PRIVATE"},
      {"GET", "/rooms/NOPE/preview", "", 404, "ROOM_NOT_FOUND"},
      {"GET", "/invites/NOPE/preview", "", 404, "INVITE_NOT_FOUND"},
      {"GET", "/nowhere", "", 404, "NOT_FOUND"},
      {"GET", "/rooms", "", 405, "METHOD_NOT_ALLOWED"},
      {"POST", "/rooms", "{not json", 400, "INVALID_REQUEST"},
      {"POST", "/rooms", std::string(20'000, ' '), 413, "BODY_TOO_LARGE"},
      {"POST", "/rooms", R"({"name":"x"})", 400, "INVALID_REQUEST"},
      {"GET", "/rooms/%zz/preview", "", 400, "INVALID_REQUEST"},
  };
  for (const Case& c : cases) {
    HttpResponse response = call(c.method, c.target, c.body);
    EXPECT_EQ(response.status, c.status) << c.target;
    Json body = body_of(response);
    EXPECT_EQ(body["code"], c.code) << c.target;
    EXPECT_TRUE(body["message"].is_string()) << c.target;
  }
  // Built by hand because call would send application/json. The body is valid, which leaves the
  // content type as the reason for the 415.
  HttpRequest wrong_type{"POST", "/rooms", "", "text/plain", create_body().dump(), true};
  EXPECT_EQ(handle_http(hub_, wrong_type, options_, now_).status, 415);

  Json bad = create_body();
  // Each pair spoils one field of an otherwise valid body. 1 and 21 lie just outside the range of
  // 2 to 20, 5.5 is a number but no integer, and "a\nb" is long enough but holds a control
  // character.
  for (auto [key, value] : std::vector<std::pair<std::string, Json>>{{"maxParticipants", 1},
                                                                     {"maxParticipants", 21},
                                                                     {"maxParticipants", 5.5},
                                                                     {"mode", "arena"},
                                                                     {"language", "de"},
                                                                     {"isPublic", "yes"},
                                                                     {"name", "a\nb"},
                                                                     {"mapId", ""}}) {
    // A new copy per round, so that an earlier bad value cannot cause the next 400.
    Json body = bad;
    body[key] = value;
    EXPECT_EQ(call("POST", "/rooms", body.dump()).status, 400) << key << "=" << value.dump();
  }
}

TEST_F(HttpApiTest, CorsOnlyForLoopbackDevOriginsAndTheDesktopShell) {
  for (const char* origin : {"http://localhost:5173", "http://127.0.0.1:4173", "http://[::1]:5173", "http://localhost",
                             "halvane://app.halvane.invalid"}) {
    HttpResponse preflight = call("OPTIONS", "/rooms", "", origin);
    EXPECT_EQ(preflight.status, 204) << origin;
    EXPECT_EQ(header_of(preflight, "access-control-allow-origin"), origin);
    EXPECT_EQ(header_of(preflight, "access-control-allow-headers"), "content-type");
    // Browsers check the header on the real response as well as on the preflight, so both must
    // name the origin.
    EXPECT_EQ(header_of(call("GET", "/public-rooms", "", origin), "access-control-allow-origin"), origin);
  }
  // Several of these begin with an accepted origin, so comparing prefixes would let them through.
  // Browsers send "null" for opaque origins.
  for (const char* origin : {"https://evil.example", "http://localhost.evil.example", "http://127.0.0.1.evil:80",
                             "halvane://app.halvane.invalid.evil", "null"}) {
    HttpResponse refused = call("GET", "/public-rooms", "", origin);
    EXPECT_EQ(refused.status, 403) << origin;
    EXPECT_EQ(header_of(refused, "access-control-allow-origin"), "") << origin;
  }
  // Without an Origin header the request is served, and no CORS header is added.
  EXPECT_EQ(header_of(call("GET", "/public-rooms"), "access-control-allow-origin"), "");
  options_.extra_origins.push_back("https://halvane.example");
  EXPECT_EQ(call("GET", "/public-rooms", "", "https://halvane.example").status, 200);
}

TEST_F(HttpApiTest, PublicDirectoryFilters) {
  create_room("Customs raid", "pve", "en", "customs", true);
  create_room("Woods walk", "pvp", "ja", "woods", true);
  create_room("Secret", "pve", "en", "customs", false);
  // Two seats, which the two joins below fill, so this Room is the full one for hideFull and
  // joinable.
  std::string full_id = create_room("Full house", "pve", "ja", "customs", true, 2);
  room_id_ = full_id;
  invite_code_ = hub_.find_room(full_id)->metadata.invite_code;
  join("client-1", "Sniper");
  join("client-2", "Medic");

  // Sorts the names so that the filter checks do not depend on directory order, which is checked
  // separately at the end.
  auto names = [&](const std::string& query) {
    std::vector<std::string> out;
    Json body = body_of(call("GET", "/public-rooms?" + query));
    for (const Json& row : body["rooms"]) out.push_back(row["name"]);
    std::sort(out.begin(), out.end());
    return out;
  };
  using Names = std::vector<std::string>;
  // Preferences rank but do not filter: "Woods walk" matches neither and is still listed. "Secret"
  // is private and stays out.
  EXPECT_EQ(names("preferredMode=pve&preferredLanguage=en"), (Names{"Customs raid", "Full house", "Woods walk"}));
  EXPECT_EQ(names("mode=pve"), (Names{"Customs raid", "Full house"}));
  // Repeated values of one key widen the search, while different keys narrow it: both modes pass,
  // then language=ja drops "Customs raid".
  EXPECT_EQ(names("mode=pve&mode=pvp&language=ja"), (Names{"Full house", "Woods walk"}));
  EXPECT_EQ(names("mapId=woods"), (Names{"Woods walk"}));
  EXPECT_EQ(names("hideFull=true"), (Names{"Customs raid", "Woods walk"}));
  EXPECT_EQ(names("q=WOODS"), (Names{"Woods walk"}));
  EXPECT_EQ(names("q=medic"), (Names{"Full house"}));  // member names count too
  EXPECT_EQ(names("q=w").size(), 3u);                  // one letter is no search

  Json rows = body_of(call("GET", "/public-rooms?q=full"))["rooms"];
  ASSERT_EQ(rows.size(), 1u);
  // Sniper joined first and so leads the Room.
  EXPECT_EQ(rows[0]["leaderDisplayName"], "Sniper");
  EXPECT_EQ(rows[0]["memberCount"], 2);
  EXPECT_EQ(rows[0]["joinable"], false);
  // Preferred mode and language sort first.
  Json sorted = body_of(call("GET", "/public-rooms?preferredMode=pvp&preferredLanguage=ja"))["rooms"];
  EXPECT_EQ(sorted[0]["name"], "Woods walk");
}

TEST_F(HttpApiTest, TestControlsNeedTheSwitchAndALoopbackCaller) {
  std::string id = create_room("Control room", "pve", "en", "customs", false);
  // With the switch off the path answers 404, as an unknown one does.
  EXPECT_EQ(call("POST", "/test/rooms/" + id + "/drop").status, 404);
  options_.test_controls = true;
  EXPECT_EQ(call("POST", "/test/rooms/" + id + "/drop", "", "", false).status, 404);
  room_id_ = id;
  invite_code_ = hub_.find_room(id)->metadata.invite_code;
  auto [connection, member_id] = join("client-1", "Dropper");
  // handle_http closes nothing itself. It returns the drop as an action for the caller to carry
  // out on the socket.
  HttpResponse drop = call("POST", "/test/rooms/" + id + "/drop");
  EXPECT_EQ(drop.status, 200);
  ASSERT_EQ(drop.actions.size(), 1u);
  EXPECT_EQ(drop.actions[0].kind, Action::Kind::kDrop);
  EXPECT_EQ(drop.actions[0].connection, connection);
  EXPECT_EQ(call("POST", "/test/rooms/" + id + "/silence?ms=1000").status, 200);
  EXPECT_EQ(call("POST", "/test/rooms/" + id + "/delay?ms=-1").status, 400);
  EXPECT_EQ(call("POST", "/test/rooms/" + id + "/explode").status, 404);
}

}  // namespace
}  // namespace room

/*
 * Checks read_bridge_message() from three sides: a good call, a token that does not match, and a
 * call that is malformed. The refusal text is compared too, because it shows which check stopped
 * the message.
 */
#include "bridge/bridge_message.h"

#include <gtest/gtest.h>

namespace halvane::shell {
namespace {

using nlohmann::json;

// `token` and `call` are json rather than strings so that a test can also send a wrong type in
// either place.
std::string message(const json& token, const json& call) { return json{{"token", token}, {"call", call}}.dump(); }

TEST(BridgeMessage, ReadsTheCallWhenTheTokenMatches) {
  auto call = read_bridge_message(message("abc123", R"({"command":"open_external_url","args":{"url":"https://x/"}})"),
                                  "abc123");
  ASSERT_TRUE(call) << call.error().message;
  EXPECT_EQ(call.value().command, "open_external_url");
  EXPECT_EQ(call.value().args, json({{"url", "https://x/"}}));
  auto bare = read_bridge_message(message("abc123", R"({"command":"c"})"), "abc123");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare.value().args, json::object());
}

TEST(BridgeMessage, RefusesMessagesWithoutTheWindowsToken) {
  // The call itself is valid, so the token alone can cause the refusals below.
  const std::string call = R"({"command":"open_external_url","args":{}})";
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"wrong token", message("abc124", call)},
      {"prefix of the token", message("abc12", call)},
      {"longer token", message("abc1234", call)},
      {"empty token", message("", call)},
      {"token not a text", message(123, call)},
      {"no token", json{{"call", call}}.dump()},
      // What the page's handler sent before: a bare call.
      {"bare call", call},
  };
  // The near misses differ from "abc123" in the last character or in length only.
  for (const auto& c : cases) {
    auto r = read_bridge_message(c.text, "abc123");
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message, kForeignFrameRefusal) << c.name;
  }
  // An empty window token never matches, not even an empty one sent.
  EXPECT_FALSE(read_bridge_message(message("", call), ""));
}

TEST(BridgeMessage, MalformedCallsAreInvalid) {
  // The first two texts fail on the outer layer, before a token is looked for; the others carry
  // the right token and fail on the call inside.
  for (const std::string& text :
       {std::string("not json"), std::string("[1]"), message("t", "not json"), message("t", R"({"args":{}})"),
        message("t", R"({"command":5})"), message("t", json::object())}) {
    auto r = read_bridge_message(text, "t");
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error().message, kInvalidCommandMessage) << text;
  }
}

}  // namespace
}  // namespace halvane::shell

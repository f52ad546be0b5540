/*
 * Checks the pure steps around a sidecar call: the request line and its size limit, the sidecar's
 * path, the decoding of error output and the choice between reply and failure. The inputs are
 * literals and hand-built endings, so no process is started. Expected texts are compared byte for
 * byte, except for the JSON library's own messages, where a prefix or a phrase is enough.
 */
#include "bridge/local_core.h"

#include <gtest/gtest.h>

namespace halvane::shell {
namespace {

using nlohmann::json;

TEST(LocalCore, RequestLineIsCompactSortedUtf8) {
  json request = json::parse(R"({"zeta": 1, "command": "scan-logs", "Alpha": {"b": [1, 2.5, null], "a": "\u00e9\n"}})");
  auto line = local_core_request_line(request);
  ASSERT_TRUE(line);
  EXPECT_EQ(line.value(),
            "{\"Alpha\":{\"a\":\"\xC3\xA9\\n\",\"b\":[1,2.5,null]},\"command\":\"scan-logs\",\"zeta\":1}\n");
  EXPECT_EQ(local_core_request_line("text").value(), "\"text\"\n");
  EXPECT_EQ(local_core_request_line(42).value(), "42\n");
}

TEST(LocalCore, SizeLimitCountsTheJsonText) {
  // A string of n characters dumps to n + 2 bytes.
  const std::size_t limit = kMaxLocalCoreRequestBytes;
  // With its quotes the text is limit - 1 bytes, and the line feed brings it to exactly the limit.
  // One more character makes the text itself reach the limit, which is refused.
  auto fits = local_core_request_line(json(std::string(limit - 3, 'a')));
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits.value().size(), limit);
  auto over = local_core_request_line(json(std::string(limit - 2, 'a')));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message, "brannock request exceeds 67108864 bytes");
}

TEST(LocalCore, SidecarBesideExecutable) {
  using P = std::filesystem::path;
  using R = Result<P>;
  EXPECT_EQ(resolve_sidecar(R(P("/opt/h/halvane-desktop")), "brannock").value(), P("/opt/h/brannock"));
  EXPECT_EQ(resolve_sidecar(R(P("/opt/h/deps/halvane-desktop")), "brannock").value(), P("/opt/h/brannock"));
  // A bare file name has an empty parent path, so there is no folder to look in.
  EXPECT_EQ(resolve_sidecar(R(P("halvane-desktop")), "brannock").error().message,
            "brannock sidecar is unavailable: current executable path has no parent");
  EXPECT_EQ(resolve_sidecar(fail("gone"), "brannock").error().message, "brannock sidecar is unavailable: gone");
}

TEST(LocalCore, StderrDecodedAndTrimmed) {
  EXPECT_EQ(lossy_utf8_trimmed("  word \n"), "word");
  EXPECT_EQ(lossy_utf8_trimmed(""), "");
  // The leading E3 80 80 is U+3000, white space outside ASCII, and is trimmed; the space before b
  // is inside the text and stays.
  EXPECT_EQ(lossy_utf8_trimmed("\xE3\x80\x80 a\xFF b\t"), "a\xEF\xBF\xBD b");
}

// The rows with a failing exit code carry valid JSON on standard output to show that the exit
// decides first and standard error becomes the message, even when that is empty.
TEST(LocalCore, Answers) {
  struct Case {
    LocalCoreEnding ending;
    bool ok;
    std::string expect;  // the reply as passed on, or the error text (prefix for reader messages)
  } cases[] = {
      {{"{\"ok\":true}\n", "noise", true, 0}, true, "{\"ok\":true}\n"},
      {{" [1] ", "", false, std::nullopt}, true, " [1] "},  // stream ended without a report
      // Keys out of order and number forms stay as the scanner wrote them.
      {{R"({"z":1.0,"a":{"y":1e2,"b":"\u65e5"}})", "", true, 0}, true, R"({"z":1.0,"a":{"y":1e2,"b":"\u65e5"}})"},
      {{"{\"ok\":\"\xFF\"}", "", true, 0}, false, "invalid brannock response: [json.exception.parse_error.101]"},
      {{"{\"ok\":true}", " failed \n", true, 1}, false, "failed"},
      {{"{\"ok\":true}", "", true, 1}, false, ""},
      {{"{\"ok\":true}", "killed", true, std::nullopt}, false, "killed"},
      {{"", "", true, 0}, false, "invalid brannock response: [json.exception.parse_error.101]"},
      {{"{\"ok\":true}\nmore", "", true, 0}, false, "invalid brannock response: [json.exception.parse_error.101]"},
  };
  for (const auto& c : cases) {
    auto r = local_core_answer(c.ending);
    // Stops the test on a mismatch, because the lines below read the value or the error according
    // to c.ok.
    ASSERT_EQ(r.ok(), c.ok) << c.expect;
    if (c.ok) {
      EXPECT_EQ(r.value(), c.expect);
    } else if (c.expect.starts_with("invalid")) {
      EXPECT_TRUE(r.error().message.starts_with(c.expect)) << r.error().message;
    } else {
      EXPECT_EQ(r.error().message, c.expect);
    }
  }
  // Empty and trailing input share the error number 101, so only the wording tells whether the
  // parser wanted more input or less.
  auto empty = local_core_answer({"", "", true, 0});
  EXPECT_NE(empty.error().message.find("unexpected end of input"), std::string::npos) << empty.error().message;
  auto trailing = local_core_answer({"{}\nx", "", true, 0});
  EXPECT_NE(trailing.error().message.find("expected end of input"), std::string::npos) << trailing.error().message;
}

}  // namespace
}  // namespace halvane::shell

/*
 * Checks both halves of the page policy: reading the service origins from JSON and composing the
 * header text from them. Accepted origins are compared in order, refused ones are tried one per
 * document so that no other entry can cause the failure, and the policy is compared as one whole
 * string, so a change to any directive or to their order shows up here.
 */
#include "bridge/page_policy.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace halvane::shell {
namespace {

TEST(PagePolicy, ReadsBareOrigins) {
  // The third entry's trailing slash is dropped in the result, while ports and the ws and wss
  // schemes come back as written.
  auto r = read_service_origins(
      R"({"origins": ["https://maps.example", "wss://room.example:8443", "http://127.0.0.1:8787/", "ws://127.0.0.1:8787"]})");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r.value(), (std::vector<std::string>{"https://maps.example", "wss://room.example:8443",
                                                 "http://127.0.0.1:8787", "ws://127.0.0.1:8787"}));
  // An empty list is valid and yields no origins, not an error.
  auto none = read_service_origins(R"({"origins": []})");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none.value().empty());
}

TEST(PagePolicy, RefusesAnythingButABareOrigin) {
  // Each of these would widen or break the policy if copied into it.
  for (const char* entry :
       {"https://a.example/path", "https://a.example?q", "https://u@a.example", "https://*.example", "*",
        "https:", "'unsafe-inline'", "data:", "https://a.example; script-src *", "https://a.example https://b.example",
        "ftp://a.example", "HTTPS://A.EXAMPLE", "https://a.example:443", "javascript:x"}) {
    // dump() quotes and escapes the entry, so the document stays valid JSON and the refusal comes
    // from the origin check.
    std::string doc = std::string(R"({"origins": [)") + nlohmann::json(entry).dump() + "]}";
    EXPECT_FALSE(read_service_origins(doc)) << entry;
  }
  EXPECT_FALSE(read_service_origins("[]"));
  EXPECT_FALSE(read_service_origins(R"({"origins": [1]})"));
  EXPECT_FALSE(read_service_origins("nope"));
}

TEST(PagePolicy, ContentSecurityPolicy) {
  std::string csp =
      content_security_policy("halvane://app.halvane.invalid", {"https://maps.example", "wss://room.example"});
  // The wss origin appears in connect-src alone, the https one in img-src as well; neither reaches
  // script-src.
  EXPECT_EQ(csp,
            "default-src 'none'; script-src 'self' halvane://app.halvane.invalid; "
            "style-src 'self' halvane://app.halvane.invalid 'unsafe-inline'; "
            "img-src 'self' halvane://app.halvane.invalid data: blob: https://maps.example; "
            "media-src 'self' halvane://app.halvane.invalid data: blob:; "
            "font-src 'self' halvane://app.halvane.invalid data:; "
            "connect-src 'self' halvane://app.halvane.invalid data: blob: https://maps.example wss://room.example; "
            "manifest-src 'self' halvane://app.halvane.invalid; worker-src 'self' halvane://app.halvane.invalid blob:; "
            "frame-src 'none'; child-src 'none'; object-src 'none'; base-uri 'none'; form-action 'none'");
}

}  // namespace
}  // namespace halvane::shell

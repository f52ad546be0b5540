#include "bridge/external_link_gate.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

namespace halvane::shell {
namespace {

ExternalLinkPolicy test_policy(const char* support = R"({"url": "https://support.example/page"})") {
  return ExternalLinkPolicy{{"github.com", "x.com"}, support};
}

TEST(ExternalLinkGate, Cases) {
  struct Case {
    const char* url;
    const char* result;  // opened text, or the error
  } cases[] = {
      {"https://github.com/halvane", "https://github.com/halvane"},
      {"HTTPS://GITHUB.COM/a?q#f", "https://github.com/a?q#f"},
      {"https://github.com:443/a", "https://github.com/a"},
      {"  https://x.com/a b", "https://x.com/a%20b"},
      {"https://github.com:8443/a", "external URL is not allowed"},
      {"https://api.github.com/", "external URL is not allowed"},
      {"http://github.com/", "external URL is not allowed"},
      {"https://user@github.com/", "external URL is not allowed"},
      {"https://:pw@github.com/", "external URL is not allowed"},
      {"https://github.com./", "external URL is not allowed"},
      {"https://support.example/page", "https://support.example/page"},
      {"https://SUPPORT.example/page", "https://support.example/page"},
      {"https://support.example/page/", "external URL is not allowed"},
      {"https://support.example/other", "external URL is not allowed"},
      {"mailto:a@github.com", "invalid external URL"},
      {"not a url", "invalid external URL"},
      {"", "invalid external URL"},
  };
  auto policy = test_policy();
  for (const auto& c : cases) {
    auto r = check_external_url(c.url, policy);
    EXPECT_EQ(r ? r.value() : r.error().message, c.result) << c.url;
  }
}

// A host is refused when it holds a forbidden code point, whether it is
// written so or only appears once decoded or mapped by IDNA; nothing is cut
// at a NUL to leave an allowed host behind.
TEST(ExternalLinkGate, ForbiddenCodePointsInHostsAreRefused) {
  auto policy = test_policy();
  for (const char* url : {"https://x.com%00\u00df.evil.example/path", "https://x.com%00.evil.example/path",
                          "https://x.com%00/path", "https://github.com%2f\u00df.evil.example/",
                          "https://github.com%5c\u00df.evil/", "https://x.com\uff05\uff10\uff10/",
                          "https://x.com%7f\u00df/", "https://x.com%20\u00df/", "https://x.com%3a443\u00df/"}) {
    auto r = check_external_url(url, policy);
    EXPECT_EQ(r ? r.value() : r.error().message, "invalid external URL") << url;
  }
  // International names still pass in their ASCII form, and only when that form is allowed.
  auto idn = ExternalLinkPolicy{{"xn--n3h.example"}, test_policy().support_destination_json};
  auto r = check_external_url("https://%e2%98%83.example/a", idn);
  EXPECT_EQ(r ? r.value() : r.error().message, "https://xn--n3h.example/a");
}

// The shell's list is the web application's list, read from the same file.
TEST(ExternalLinkGate, BuiltinPolicyMatchesWebList) {
  std::ifstream in(HALVANE_EXTERNAL_LINKS_JSON);
  auto web = nlohmann::json::parse(in);
  const auto& p = builtin_external_link_policy();
  std::set<std::string> hosts(web["allowedHosts"].begin(), web["allowedHosts"].end());
  EXPECT_EQ(p.allowed_hosts, hosts);
  EXPECT_EQ(hosts.size(), 8u);
  EXPECT_EQ(nlohmann::json::parse(p.support_destination_json)["url"], web["supportUrl"]);
  for (const auto& host : hosts) {
    EXPECT_TRUE(check_external_url("https://" + host + "/page", p)) << host;
    EXPECT_FALSE(check_external_url("https://sub." + host + "/page", p)) << host;
  }
  EXPECT_TRUE(check_external_url(web["supportUrl"].get<std::string>(), p));
}

}  // namespace
}  // namespace halvane::shell

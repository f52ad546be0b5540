#include "url/url.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>

#ifdef _WIN32
#include "unicode/uidna.h"  // the system's ICU, loaded at run time
#endif

namespace halvane::url {
namespace {

using nlohmann::json;

std::string corpus_path() { return std::string(HALVANE_URL_TESTDATA) + "/url_corpus.json"; }

// Without UTS #46 (a Windows without icu.dll, as under Wine) a host that
// needs it must fail closed; every other case must still come out right.
bool uts46_missing() {
#ifdef _WIN32
  return !halvane_system_icu_available();
#else
  return false;
#endif
}

bool may_need_uts46(std::string_view input) {
  for (std::size_t i = 0; i < input.size(); ++i) {
    auto c = static_cast<unsigned char>(input[i]);
    if (c >= 0x80 || c == '%') return true;
    if (i + 4 <= input.size() && (c | 0x20) == 'x' && (input[i + 1] | 0x20) == 'n' && input.substr(i + 2, 2) == "--") {
      return true;
    }
  }
  return false;
}

bool failed_closed_without_uts46(std::string_view input, std::string_view got) {
  return uts46_missing() && got == "FAIL" && may_need_uts46(input);
}

std::string href_or_fail(std::string_view input) {
  auto u = parse(input);
  return u ? u->href() : "FAIL";
}

TEST(UrlParse, Components) {
  auto u = parse("HTTPS://Us%65r:p@ss@Example.COM:8443/a/./b/../c?q=1#frag");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->scheme, "https");
  EXPECT_EQ(u->username, "Us%65r");
  EXPECT_EQ(u->password, "p%40ss");
  EXPECT_EQ(u->host, "example.com");
  EXPECT_EQ(u->host_kind, HostKind::kDomain);
  ASSERT_TRUE(u->port);
  EXPECT_EQ(*u->port, 8443);
  EXPECT_EQ(u->path, "/a/c");
  EXPECT_EQ(u->query, "q=1");
  EXPECT_EQ(u->fragment, "frag");
  EXPECT_EQ(u->href(), "https://Us%65r:p%40ss@example.com:8443/a/c?q=1#frag");
}

TEST(UrlParse, EmptyQueryAndFragmentArePresent) {
  auto u = parse("https://h/p?#");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->query, "");
  EXPECT_EQ(u->fragment, "");
  auto v = parse("https://h/p");
  ASSERT_TRUE(v);
  EXPECT_FALSE(v->query);
  EXPECT_FALSE(v->fragment);
}

TEST(UrlParse, OriginUsesDefaultPort) {
  auto a = parse("https://example.com/x");
  auto b = parse("https://EXAMPLE.com:443/y");
  auto c = parse("https://example.com:444/");
  auto d = parse("https://[0::1]/");
  auto e = parse("https://[::1]:443/");
  ASSERT_TRUE(a && b && c && d && e);
  EXPECT_EQ(a->origin(), b->origin());
  EXPECT_EQ(a->origin().port, 443);
  EXPECT_NE(a->origin(), c->origin());
  EXPECT_EQ(d->origin(), e->origin());
  EXPECT_EQ(d->host_kind, HostKind::kIpv6);
  EXPECT_EQ(parse("http://h/")->effective_port(), 80);
}

TEST(UrlParse, FailsClosedOutsideSubset) {
  for (const char* input :
       {"ftp://example.com/", "file:///etc/passwd", "mailto:a@b.c", "javascript:alert(1)", "ws://example.com/",
        "/relative", "example.com", "", "https://\xff.com/", "https://a\xc3/"}) {
    EXPECT_FALSE(parse(input)) << input;
  }
}

TEST(UrlParse, Table) {
  // Cases whose exact serialisation the gates depend on.
  struct Case {
    const char* input;
    const char* href;
  } cases[] = {
      {"https://example.com", "https://example.com/"},
      {"https://example.com:443/a", "https://example.com/a"},
      {"https://example.com:8443/", "https://example.com:8443/"},
      {"https://example.com:65536/", "FAIL"},
      {"https://:pass@example.com/", "https://:pass@example.com/"},
      {"https://example.com/releases/%2e%2e/update.json", "https://example.com/update.json"},
      {"https://example.com/a b", "https://example.com/a%20b"},
      {"https://example.com/a^b", "https://example.com/a%5Eb"},
      {"https://LOCALHOST./", "https://localhost./"},
      {"https://0x7f.1/", "https://127.0.0.1/"},
      {"https://[::ffff:127.0.0.1]/", "https://[::ffff:7f00:1]/"},
      {"https://[1:0:0:2::3:0]/", "https://[1::2:0:0:3:0]/"},
      {"https://b\xc3\xbc"
       "cher.example/",
       "https://xn--bcher-kva.example/"},
      {"https://xn--a.com/", "FAIL"},
      // UTS #46 as the standard applies it: symbols and emoji map, hyphens are not checked.
      {"https://%e2%98%83", "https://xn--n3h/"},
      {"https://\u2603/", "https://xn--n3h/"},
      {"http://\U0001F4A9.la/", "http://xn--ls8h.la/"},
      {"https://-a-.example/", "https://-a-.example/"},
      {"https://a\u00ad.example/", "https://a.example/"},
      {"https://\u00ad/", "FAIL"},
      // Forbidden code points, written or revealed by decoding or mapping, before and after IDNA.
      {"https://x.com%00\u00df.evil.example/path", "FAIL"},
      {"http://192%00.1\u00df68.0.1/", "FAIL"},
      {"https://x.com%00/", "FAIL"},
      {"https://a%2fb\u00df/", "FAIL"},
      {"https://\uff05\uff14\uff11.com/", "FAIL"},
      {"https://a\u00df%7f/", "FAIL"},
      {"https://exa%20mple.com/", "FAIL"},
      {"https://@/", "FAIL"},
  };
  for (const auto& c : cases) {
    std::string got = href_or_fail(c.input);
    if (failed_closed_without_uts46(c.input, got)) continue;
    EXPECT_EQ(got, c.href) << c.input;
  }
}

// Runs Node's URL over the corpus and compares every input. Node is the
// oracle; the corpus lists the few places where we differ on purpose.
TEST(UrlParse, MatchesNodeOverCorpus) {
  if (std::system("node --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "node not found";
  const char* script =
      "const c=require(process.argv[1]);"
      "const out=c.inputs.map(i=>{try{return new URL(i).href}catch(e){return null}});"
      "process.stdout.write(JSON.stringify(out));";
  std::string cmd = std::string("node -e '") + script + "' " + corpus_path();
  FILE* pipe = popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, n);
  ASSERT_EQ(pclose(pipe), 0);
  json expected = json::parse(text);
  std::ifstream f(corpus_path());
  json corpus = json::parse(f);
  std::set<std::string> fail_closed(corpus["failClosed"].begin(), corpus["failClosed"].end());
  const json& differs = corpus["nodeDiffers"];
  ASSERT_EQ(expected.size(), corpus["inputs"].size());
  for (size_t i = 0; i < expected.size(); ++i) {
    std::string input = corpus["inputs"][i];
    std::string want = "FAIL";
    if (!expected[i].is_null()) {
      std::string node_href = expected[i];
      bool modelled = node_href.starts_with("http://") || node_href.starts_with("https://");
      if (modelled && !fail_closed.contains(input)) want = node_href;
    }
    if (differs.contains(input)) want = differs[input];
    EXPECT_EQ(href_or_fail(input), want) << "input: " << json(input).dump();
  }
}

// The web-platform-tests URL data, vendored beside this test. Every case is
// checked: against its base when that is an http(s) URL, alone otherwise
// (a base of another scheme cannot turn a reference into an http(s) URL).
TEST(UrlParse, WebPlatformTests) {
  std::ifstream f(std::string(HALVANE_URL_TESTDATA) + "/wpt-urltestdata.json");
  ASSERT_TRUE(f) << "wpt-urltestdata.json is missing from the test data";
  json cases = json::parse(f);
  int checked = 0;
  int failed_closed = 0;
  for (const auto& c : cases) {
    if (!c.is_object()) continue;
    std::string input = c["input"];
    std::optional<Url> base;
    if (c["base"].is_string()) base = parse(c["base"].get<std::string>());
    auto u = base ? parse(input, *base) : parse(input);
    ++checked;
    const bool failure = c.contains("failure") && c["failure"].get<bool>();
    if (failure) {
      EXPECT_FALSE(u) << "should fail: " << json(input).dump() << " got " << u->href();
      continue;
    }
    std::string protocol = c["protocol"];
    if (protocol != "http:" && protocol != "https:") {
      EXPECT_FALSE(u) << "outside the subset: " << json(input).dump();
      continue;
    }
    if (!u && failed_closed_without_uts46(input, "FAIL")) {
      ++failed_closed;
      continue;
    }
    if (!u) {
      ADD_FAILURE() << "refused: " << json(input).dump() << " want " << c["href"];
      continue;
    }
    EXPECT_EQ(u->href(), c["href"].get<std::string>()) << json(input).dump();
    std::string search = u->query && !u->query->empty() ? "?" + *u->query : "";
    std::string hash = u->fragment && !u->fragment->empty() ? "#" + *u->fragment : "";
    EXPECT_EQ(u->username, c["username"].get<std::string>()) << json(input).dump();
    EXPECT_EQ(u->password, c["password"].get<std::string>()) << json(input).dump();
    EXPECT_EQ(u->host, c["hostname"].get<std::string>()) << json(input).dump();
    EXPECT_EQ(u->port ? std::to_string(*u->port) : "", c["port"].get<std::string>()) << json(input).dump();
    EXPECT_EQ(u->path, c["pathname"].get<std::string>()) << json(input).dump();
    EXPECT_EQ(search, c["search"].get<std::string>()) << json(input).dump();
    EXPECT_EQ(hash, c["hash"].get<std::string>()) << json(input).dump();
  }
  EXPECT_GT(checked, 800);
  std::printf("checked %d cases (%d failed closed without UTS #46)\n", checked, failed_closed);
}

}  // namespace
}  // namespace halvane::url

/*
 * Exercises the destination gate from the outside, through the compiled-in list, and with
 * handwritten lists passed to allowed_by_destinations. URLs are built from the configured origin,
 * so the cases follow it when it changes. Most tests are tables whose flag says whether the gate
 * should let the URL through, and the failure message names the case.
 */
#include "standard_update/destination_gate.h"

#include <gtest/gtest.h>

#include "standard_update/policy_config.h"
#include "standard_update/standard_updater.h"

namespace halvane::updater {
namespace {

const std::string kOrigin = HALVANE_UPDATE_ORIGIN;
const std::string kHost = kOrigin.substr(std::string("https://").size());

// The URL is one the gate accepts for a valid kind, so a refusal here comes from the kind alone:
// case and blanks count.
TEST(DestinationGate, KindsAreExact) {
  for (const char* kind : {"Download", "releasenotes", " download", "", "download "}) {
    EXPECT_FALSE(is_allowed_update_destination(kOrigin + "/releases/", kind)) << "'" << kind << "'";
  }
}

// Dot segments are resolved before paths are compared: "/releases/./a" stays under the prefix,
// while "/releases/../update.json" and its "%2e%2e" spelling become "/update.json". In
// "/releases%2Fx" the escape stays as it is, so no slash follows "/releases". A path alone has no
// base to resolve against and fails to parse.
TEST(DestinationGate, PathsUnderReleases) {
  struct Case {
    std::string url;
    bool allowed;
  } cases[] = {
      {kOrigin + "/releases/", true},
      {kOrigin + "/releases/0.2.0/notes.html", true},
      {kOrigin + "/releases/x?y=1", true},
      {kOrigin + "/releases/./a", true},
      {kOrigin + "/releases", false},
      {kOrigin + "/releasesX/", false},
      {kOrigin + "/", false},
      {kOrigin + "/update.json", false},
      {kOrigin + "/releases/../update.json", false},
      {kOrigin + "/releases/%2e%2e/update.json", false},
      {kOrigin + "/Releases/x", false},
      {kOrigin + "/releases%2Fx", false},
      {kOrigin + "/releases/a#", false},
      {kOrigin + "/releases/a#top", false},
      {"/releases/a", false},
  };
  for (const char* kind : {"download", "releaseNotes"}) {
    for (const auto& c : cases) {
      EXPECT_EQ(is_allowed_update_destination(c.url, kind), c.allowed) << kind << " " << c.url;
    }
  }
}

// Scheme case, host case and the default port disappear in parsing, so these spellings share the
// origin. Port 8443 or a trailing dot on the host makes a different origin.
TEST(DestinationGate, OriginSpellings) {
  std::string upper_host = kHost;
  for (char& c : upper_host) c = static_cast<char>(std::toupper(c));
  struct Case {
    std::string url;
    bool allowed;
  } cases[] = {
      {"HTTPS://" + kHost + "/releases/a", true},       {"https://" + upper_host + "/releases/a", true},
      {"https://" + kHost + ":443/releases/a", true},   {"https://" + kHost + ":8443/releases/a", false},
      {"https://" + kHost + "./releases/a", false},     {"http://" + kHost + "/releases/a", false},
      {"https://user@" + kHost + "/releases/a", false}, {"https://:pw@" + kHost + "/releases/a", false},
      {"  https://" + kHost + "/rel\teases/a\n", true},  // the parser drops these
  };
  for (const auto& c : cases) EXPECT_EQ(is_allowed_update_destination(c.url, "download"), c.allowed) << c.url;
  // The gate returns the normalised form, with lower-case scheme and host and without ":443".
  EXPECT_EQ(allowed_update_destination("HTTPS://" + upper_host + ":443/releases/a", "download"),
            kOrigin + "/releases/a");
}

TEST(DestinationGate, SerialisedLengthCounts) {
  const std::string base = kOrigin + "/releases/";
  // Padding brings the URL to exactly 2048 bytes, the largest accepted size; the next check adds
  // one letter.
  std::string at_limit = base + std::string(kMaxDestinationUrlBytes - base.size(), 'a');
  EXPECT_TRUE(is_allowed_update_destination(at_limit, "download"));
  EXPECT_FALSE(is_allowed_update_destination(at_limit + "a", "download"));
  // One space becomes "%20": 2046 given bytes serialise to 2048.
  std::string one_space = base + std::string(kMaxDestinationUrlBytes - 2 - base.size() - 1, 'a');
  one_space.insert(base.size() + 1, " ");
  ASSERT_EQ(one_space.size(), 2046u);
  EXPECT_TRUE(is_allowed_update_destination(one_space, "download"));
  std::string two_spaces = one_space;
  // The second space replaces one letter at the end. The given length stays 2046, but two escapes
  // add four bytes, and 2050 is over the limit.
  two_spaces.insert(base.size() + 3, " ");
  two_spaces.pop_back();
  ASSERT_EQ(two_spaces.size(), 2046u);
  EXPECT_FALSE(is_allowed_update_destination(two_spaces, "download"));
}

TEST(DestinationGate, LoopbackHostsNeverPass) {
  auto list = [](const std::string& prefix) { return "{\"download\":[\"" + prefix + "\"],\"releaseNotes\":[]}"; };
  struct Case {
    const char* host;
    bool loopback;
  } cases[] = {
      {"localhost", true},          {"LOCALHOST.", true},     {"a.localhost", true},
      {"127.0.0.1", true},          {"127.1.2.3", true},      {"[::1]", true},
      {"[::ffff:127.0.0.1]", true}, {"[::127.0.0.1]", false}, {"128.0.0.1", false},
      {"localhost.example", false},
  };
  for (const auto& c : cases) {
    std::string prefix = std::string("https://") + c.host + "/releases/";
    auto u = url::parse(prefix + "a");
    ASSERT_TRUE(u.has_value()) << c.host;
    EXPECT_EQ(is_loopback_host(*u), c.loopback) << c.host;
    // Even a destination list naming the host allows nothing for loopback.
    EXPECT_EQ(allowed_by_destinations(list(prefix), prefix + "a", "download").has_value(), !c.loopback) << c.host;
  }
}

// A host with a NUL or another forbidden code point, written or produced by
// IDNA, is refused; the update origin's name in front of it does not help.
TEST(DestinationGate, ForbiddenCodePointsInHostsAreRefused) {
  for (const char* tail : {"%00\u00df.evil.example", "%00.evil.example", "%00", "%2f\u00df.evil", "%5c\u00df.evil",
                           "\uff05\uff10\uff10", "%7f\u00df", "%20\u00df"}) {
    const std::string url = "https://" + kHost + tail + "/releases/a";
    // Refusal is expected from the parser itself, so the gate never gets a host to compare.
    EXPECT_FALSE(url::parse(url).has_value()) << url;
    for (const char* kind : {"download", "releaseNotes"}) {
      EXPECT_FALSE(is_allowed_update_destination(url, kind)) << kind << " " << url;
    }
  }
  // A destination list whose prefix hides a NUL allows nothing.
  const std::string list = "{\"download\":[\"https://" + kHost + "%00\u00df.x/releases/\"]}";
  EXPECT_FALSE(allowed_by_destinations(list, kOrigin + "/releases/a", "download"));
  EXPECT_FALSE(is_allowed_update_destination("http://192%00.1\u00df68.0.1/releases/a", "download"));
}

// The candidate stays the same and only the list text changes, so each result shows how one form
// of list is read. An unusable prefix or a wrong shape allows nothing, yet a number or null beside
// a good prefix is passed over.
TEST(DestinationGate, DestinationListRules) {
  const std::string good = "\"" + kOrigin + "/releases/\"";
  const std::string candidate = kOrigin + "/releases/a";
  struct Case {
    const char* what;
    std::string text;
    bool allowed;
  } cases[] = {
      {"prefix with query", "{\"download\":[\"" + kOrigin + "/releases/?x\"]}", false},
      {"prefix with empty query", "{\"download\":[\"" + kOrigin + "/releases/?\"]}", false},
      {"prefix with fragment", "{\"download\":[\"" + kOrigin + "/releases/#\"]}", false},
      {"prefix with user", "{\"download\":[\"https://u@" + kHost + "/releases/\"]}", false},
      {"prefix over http", "{\"download\":[\"http://" + kHost + "/releases/\"]}", false},
      {"number before a valid prefix", "{\"download\":[1,null," + good + "]}", true},
      {"trailing slashes removed", "{\"download\":[\"" + kOrigin + "/releases///\"]}", true},
      {"root prefix", "{\"download\":[\"" + kOrigin + "/\"]}", true},
      {"empty list", "{\"download\":[]}", false},
      {"member not a list", "{\"download\":" + good + "}", false},
      {"list instead of object", "[" + good + "]", false},
      {"not JSON", "{\"download\":[" + good, false},
      {"trailing text", "{\"download\":[" + good + "]} x", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(allowed_by_destinations(c.text, candidate, "download").has_value(), c.allowed) << c.what;
  }
}

}  // namespace
}  // namespace halvane::updater

/*
 * Drives the setup hook with a fake folder resolver and a fake window builder, both kept in a
 * harness that counts the resolutions and records each window asked for. The tests cover entries
 * that are skipped, created and refused, and then the failures that come from the resolver and the
 * builder themselves.
 */
#include "bridge/store_profile.h"

#include <gtest/gtest.h>

namespace halvane::shell {
namespace {

struct Harness {
  std::optional<std::filesystem::path> appdata = std::filesystem::path("/home/u/.local/share");
  int resolved = 0;
  std::vector<std::pair<std::string, std::filesystem::path>> created;
  std::optional<std::string> builder_error;

  Result<Ok> run(const std::vector<WindowEntry>& windows) {
    return store_profile_setup(
        windows,
        [this] {
          ++resolved;
          return appdata;
        },
        [this](const WindowEntry& e, const std::filesystem::path& dir) {
          // Recorded before the error is returned, so a failed build still counts as an attempt.
          created.emplace_back(e.label, dir);
          return builder_error;
        });
  }
};

WindowEntry entry(const char* label, bool create, std::optional<std::string> dir) {
  WindowEntry e;
  e.label = label;
  e.create = create;
  e.data_directory = std::move(dir);
  return e;
}

TEST(StoreProfile, DefaultProfileOnlyResolves) {
  Harness h;
  EXPECT_TRUE(h.run({entry("main", true, std::nullopt)}));
  EXPECT_EQ(h.resolved, 1);
  EXPECT_TRUE(h.created.empty());
  Harness none;
  EXPECT_TRUE(none.run({}));
  // The folder is resolved once per entry, so an empty list never asks for it.
  EXPECT_EQ(none.resolved, 0);
}

TEST(StoreProfile, StoreWindowCreatedUnderPackageState) {
  Harness h;
  // Backslashes, a doubled separator, a "." part and a trailing separator all vanish in the
  // comparison; the created path has the constant's spelling.
  auto r = h.run({entry("main", false, "Packages\\Varnel.Halvane_4kq2hbtxr9w1m\\\\LocalState\\.\\WebView\\")});
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_EQ(h.created.size(), 1u);
  EXPECT_EQ(h.created[0].second,
            std::filesystem::path("/home/u/.local/share/Packages/Varnel.Halvane_4kq2hbtxr9w1m/LocalState/WebView"));
}

TEST(StoreProfile, Refusals) {
  constexpr const char* kStore = kStoreWebviewDataDirectory;
  // Each entry breaks one condition: already created by the shell, wrong label, different letter
  // case, no data folder, and a leading separator that makes the path rooted.
  std::vector<WindowEntry> bad[] = {
      {entry("main", true, kStore)},
      {entry("other", false, kStore)},
      {entry("main", false, "packages/Varnel.Halvane_4kq2hbtxr9w1m/LocalState/WebView")},
      {entry("main", false, std::nullopt)},
      {entry("main", false, "/Packages/Varnel.Halvane_4kq2hbtxr9w1m/LocalState/WebView")},
  };
  for (const auto& windows : bad) {
    Harness h;
    auto r = h.run(windows);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Invalid Store profile/window configuration");
    EXPECT_TRUE(h.created.empty());
  }
  Harness relative;
  // The entry itself is valid here, so the refusal comes from the base folder not being absolute.
  relative.appdata = std::filesystem::path("relative/data");
  EXPECT_FALSE(relative.run({entry("main", false, kStore)}));
}

TEST(StoreProfile, UnknownPathEvenForDefaultProfile) {
  Harness h;
  h.appdata.reset();
  // This entry would be skipped, but the folder is resolved first and its failure wins.
  auto r = h.run({entry("main", true, std::nullopt)});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "unknown path");
}

TEST(StoreProfile, BuilderErrorIsTheHookError) {
  Harness h;
  h.builder_error = "window builder failed";
  auto r = h.run({entry("main", false, kStoreWebviewDataDirectory)});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "window builder failed");
}

}  // namespace
}  // namespace halvane::shell

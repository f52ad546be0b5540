/*
 * Pins down the origin match and the refusal texts. The near misses matter most: an origin with no
 * slash after it, a longer host that begins with the right one, and an added port must all fail.
 */
#include "bridge/access_policy.h"

#include <gtest/gtest.h>

namespace halvane::shell {
namespace {

TEST(AccessPolicy, OnlyOwnOriginPages) {
  AccessPolicy p{{"halvane://app.halvane.invalid"}};
  EXPECT_TRUE(is_app_page(p, "halvane://app.halvane.invalid/index.html"));
  EXPECT_TRUE(is_app_page(p, "halvane://app.halvane.invalid/"));
  EXPECT_FALSE(is_app_page(p, "halvane://app.halvane.invalid"));
  EXPECT_FALSE(is_app_page(p, "halvane://app.halvane.invalid.evil/"));
  EXPECT_FALSE(is_app_page(p, "halvane://app.halvane.invalid:81/"));
  EXPECT_FALSE(is_app_page(p, "https://example.com/"));
  EXPECT_FALSE(is_app_page(p, "about:blank"));
  EXPECT_FALSE(is_app_page(p, ""));
}

TEST(AccessPolicy, CommandRefusals) {
  AccessPolicy p{{"halvane://app.halvane.invalid", "http://127.0.0.1:5173"}};
  // An empty result means the command may run, so EXPECT_FALSE here asserts permission.
  EXPECT_FALSE(command_refusal(p, "halvane://app.halvane.invalid/index.html", "open_external_url"));
  EXPECT_FALSE(command_refusal(p, "http://127.0.0.1:5173/", "local_core_request"));
  EXPECT_EQ(command_refusal(p, "halvane://app.halvane.invalid/", "plugin:shell|open"), "shell.open not allowed");
  // The same command passes above; only the page's origin differs.
  EXPECT_TRUE(command_refusal(p, "https://example.com/", "open_external_url"));
}

}  // namespace
}  // namespace halvane::shell

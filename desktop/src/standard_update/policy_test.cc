#include "standard_update/policy.h"

#include <gtest/gtest.h>

namespace halvane::updater {
namespace {

TEST(Policy, CompiledPolicyReads) {
  Policy p = load_policy();
  EXPECT_EQ(p.max_installer_bytes, 26214400u);
  EXPECT_EQ(p.public_key.size(), 152u);
  EXPECT_EQ(p.origin.rfind("https://", 0), 0u);
  EXPECT_NE(p.origin.back(), '/');
  // The compiled-in layout: pretty-printed, two-space indent, final LF.
  std::string_view text = updater_policy_text();
  EXPECT_EQ(text.substr(0, 14), "{\n  \"origin\": ");
  EXPECT_EQ(text.substr(text.size() - 2), "}\n");
}

}  // namespace
}  // namespace halvane::updater

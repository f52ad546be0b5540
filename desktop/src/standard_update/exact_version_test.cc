/*
 * Checks which texts parse as an exact version and that parsed versions compare by number.
 */
#include "standard_update/exact_version.h"

#include <gtest/gtest.h>

namespace halvane::updater {
namespace {

// 18446744073709551615 is the largest 64-bit value and passes; one more is refused by the overflow
// check. The full-width "１" is several bytes in UTF-8, none of them an ASCII digit.
TEST(ExactVersion, AcceptsOnlyCanonicalTriples) {
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      {"1.2.3", true},       {"0.0.0", true},    {"18446744073709551615.0.0", true},
      {"0.1.10", true},      {"1.2", false},     {"1.2.3.4", false},
      {"01.2.3", false},     {"1.02.3", false},  {"1.2.03", false},
      {"1.2.3-rc.1", false}, {"1.2.3+5", false}, {"18446744073709551616.0.0", false},
      {"", false},           {"v1.2.3", false},  {" 1.2.3", false},
      {"1.2.3 ", false},     {"1..3", false},    {"1.2.", false},
      {"+1.2.3", false},     {"1.2.3\n", false}, {"１.2.3", false},
  };
  for (const auto& c : cases) {
    auto v = parse_exact_version(c.text);
    EXPECT_EQ(v.ok(), c.ok) << "'" << c.text << "'";
    if (!v.ok()) {
      EXPECT_EQ(v.error().message, "invalid-version");
    }
  }
}

// One byte over the limit of 64.
TEST(ExactVersion, LengthIsCheckedFirst) { EXPECT_FALSE(parse_exact_version(std::string(65, '1')).ok()); }

TEST(ExactVersion, OrdersNumerically) {
  auto v = [](const char* t) { return parse_exact_version(t).value(); };
  // Compared as text, "1.9.0" would sort after "1.10.0".
  EXPECT_LT(v("1.9.0"), v("1.10.0"));
  EXPECT_LT(v("0.1.9"), v("0.1.10"));
  EXPECT_LT(v("0.9.9"), v("1.0.0"));
  EXPECT_EQ(v("2.0.0"), v("2.0.0"));
  auto big = v("18446744073709551615.0.0");
  EXPECT_EQ(big.major, UINT64_MAX);
}

}  // namespace
}  // namespace halvane::updater

#include "text_rules.h"

#include <gtest/gtest.h>

namespace room {
namespace {

TEST(TextRules, CountsUtf16UnitsAndCodePoints) {
  EXPECT_EQ(Utf16Length("abc"), 3u);
  EXPECT_EQ(Utf16Length("日本"), 2u);
  EXPECT_EQ(Utf16Length("🙂a"), 3u);  // a surrogate pair counts twice
  EXPECT_EQ(CodePointCount("🙂a"), 2u);
  EXPECT_EQ(CutToUtf16("a🙂b", 2), "a");  // never splits the pair
  EXPECT_EQ(CutToUtf16("a🙂b", 3), "a🙂");
}

TEST(TextRules, NamesAndColours) {
  struct Case {
    const char* text;
    bool displayName;
    bool roomName;
  };
  const Case cases[] = {
      {"Ann", true, true},          {" A ", false, false},
      {"🙂a", true, true},          {"a\tb", false, false},
      {"abcdefghijklmnopqrst", true, true},
      {"abcdefghijklmnopqrstu", false, true},
      {"a\x7f" "b", false, false},
      {"0123456789012345678901234567890123456789", false, true},
      {"01234567890123456789012345678901234567890", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidDisplayName(c.text), c.displayName) << c.text;
    EXPECT_EQ(IsValidRoomName(c.text), c.roomName) << c.text;
  }
  EXPECT_TRUE(IsValidColor("#a1B2c3"));
  EXPECT_FALSE(IsValidColor("#a1B2c"));
  EXPECT_FALSE(IsValidColor("a1B2c3f"));
  EXPECT_FALSE(IsValidColor("#a1B2cg"));
}

}  // namespace
}  // namespace room

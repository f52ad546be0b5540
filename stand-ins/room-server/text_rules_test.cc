/*
 * Checks the text rules at their edges: characters that need a surrogate pair, lengths around the
 * upper limits, and control characters inside names.
 */
#include "text_rules.h"

#include <gtest/gtest.h>

namespace room {
namespace {

TEST(TextRules, CountsUtf16UnitsAndCodePoints) {
  EXPECT_EQ(utf16_length("abc"), 3u);
  EXPECT_EQ(utf16_length("日本"), 2u);
  EXPECT_EQ(utf16_length("🙂a"), 3u);  // a surrogate pair counts twice
  EXPECT_EQ(code_point_count("🙂a"), 2u);
  EXPECT_EQ(cut_to_utf16("a🙂b", 2), "a");  // never splits the pair
  EXPECT_EQ(cut_to_utf16("a🙂b", 3), "a🙂");
}

TEST(TextRules, NamesAndColours) {
  struct Case {
    const char* text;
    bool display_name;
    bool room_name;
  };
  // Twenty letters pass both rules and 21 only the room rule; 40 digits still pass as a room name,
  // 41 do not. The \x7f literal is split because the b after it would otherwise be read as part of
  // the hex escape.
  const Case cases[] = {
      {"Ann", true, true},
      {" A ", false, false},
      {"🙂a", true, true},
      {"a\tb", false, false},
      {"abcdefghijklmnopqrst", true, true},
      {"abcdefghijklmnopqrstu", false, true},
      {"a\x7f"
       "b",
       false, false},
      {"0123456789012345678901234567890123456789", false, true},
      {"01234567890123456789012345678901234567890", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_valid_display_name(c.text), c.display_name) << c.text;
    EXPECT_EQ(is_valid_room_name(c.text), c.room_name) << c.text;
  }
  EXPECT_TRUE(is_valid_color("#a1B2c3"));
  EXPECT_FALSE(is_valid_color("#a1B2c"));
  EXPECT_FALSE(is_valid_color("a1B2c3f"));
  EXPECT_FALSE(is_valid_color("#a1B2cg"));
}

}  // namespace
}  // namespace room

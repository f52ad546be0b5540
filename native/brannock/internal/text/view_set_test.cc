/*
 * Checks that the set compares texts by content, embedded zeros and the empty text included, and
 * holds as many as it was sized for.
 */
#include "text/view_set.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace brannock::text {
namespace {

TEST(ViewSet, HoldsEachTextOnce) {
  // The explicit length keeps the bytes after the zero, which a plain literal would lose.
  const std::vector<std::string> texts = {"", "a", "b", "ab", "ba", std::string("a\0b", 3), std::string(64, 'x')};
  ViewSet set(texts.size());
  for (const std::string& t : texts) EXPECT_FALSE(set.contains(t)) << t;
  for (const std::string& t : texts) EXPECT_TRUE(set.insert(t)) << t;
  for (const std::string& t : texts) {
    EXPECT_TRUE(set.contains(t)) << t;
    EXPECT_FALSE(set.insert(std::string(t))) << t;  // equal bytes elsewhere count as the same text
  }
  EXPECT_FALSE(set.contains("c"));
  EXPECT_FALSE(set.contains(std::string_view("a\0", 2)));
}

TEST(ViewSet, FilledToItsSize) {
  std::vector<std::string> keys;
  keys.reserve(4096);
  for (int i = 0; i < 4096; ++i) keys.push_back(std::to_string(i * 7919));
  // 4096 texts get 8192 slots, so the table ends half full.
  ViewSet set(keys.size());
  for (const std::string& k : keys) ASSERT_TRUE(set.insert(k)) << k;
  for (const std::string& k : keys) EXPECT_FALSE(set.insert(k)) << k;
  EXPECT_FALSE(set.contains("-1"));
  // Size 0 still gets 16 slots, and an unused slot must not pass for a stored "".
  ViewSet none(0);
  EXPECT_FALSE(none.contains(""));
  EXPECT_TRUE(none.insert(""));
}

}  // namespace
}  // namespace brannock::text

/*
 * Tests the decoder in three layers: trimming around the text, the strict rules on the raw base64,
 * and the UTF-8 check on the decoded bytes. The first two run tables whose label or text is
 * printed when a case fails.
 */
#include "standard_update/base64_text.h"

#include <gtest/gtest.h>

#include "standard_update/test_support/temp_dir.h"

namespace halvane::updater {
namespace {

TEST(Base64Text, TrimsWhiteSpaceAtBothEndsOnly) {
  // 16 bytes encode to 24 characters ending in "==". The splits at 8 therefore fall between
  // groups, and still fail because 25 characters is no multiple of 4. Surplus padding keeps a
  // valid length of 28 but leaves "=" outside the last group.
  const std::string plain = test::base64("hello, minisign\n");  // ends in "="
  struct Case {
    const char* what;
    std::string text;
    bool ok;
  } cases[] = {
      {"plain", plain, true},
      {"trailing LF", plain + "\n", true},
      {"trailing CRLF", plain + "\r\n", true},
      {"blanks and tabs around", " \t" + plain + " \t", true},
      {"no-break and ideographic spaces", "\xC2\xA0" + plain + "\xE3\x80\x80", true},
      {"line separator and NEL", "\xE2\x80\xA8" + plain + "\xC2\x85", true},
      {"broken over two lines", plain.substr(0, 8) + "\n" + plain.substr(8), false},
      {"blank inside", plain.substr(0, 8) + " " + plain.substr(8), false},
      {"padding stripped", plain.substr(0, plain.find('=')), false},
      {"surplus padding", plain + "====", false},
      {"zero-width space is not White_Space", "\xE2\x80\x8B" + plain, false},
      {"not UTF-8", "\xFF" + plain, false},
  };
  for (const auto& c : cases) {
    auto r = decode_base64_text(c.text);
    EXPECT_EQ(r.ok(), c.ok) << c.what;
    if (r.ok()) {
      EXPECT_EQ(r.value(), "hello, minisign\n") << c.what;
    }
    if (!r.ok()) {
      EXPECT_EQ(r.error().message, "invalid-signature");
    }
  }
}

TEST(Base64Text, StrictAlphabetPaddingAndBits) {
  // Besides unused bits, the table covers lengths that are no multiple of 4, "=" in the wrong
  // place, the URL-safe characters and two padded texts joined together.
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"", true},      {"TWE=", true}, {"TWFu", true},      {"TQ==", true},  {"TR==", false},  // unused bits set
      {"TWF=", false},                                                                         // unused bits set
      {"TQ=", false},  {"TQ", false},  {"T===", false},     {"=TWE", false}, {"TW=E", false},
      {"-_-_", false}, {"++//", true}, {"TQ==TQ==", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_base64_strict(c.text).has_value(), c.ok) << c.text;
  }
}

TEST(Base64Text, DecodedBytesMustBeUtf8) {
  // The base64 itself is valid in these cases, so the refusals come from the check on the decoded
  // bytes; the last one decodes to U+20AC and passes.
  EXPECT_FALSE(decode_base64_text(test::base64("\xC0\xAF")).ok());      // overlong
  EXPECT_FALSE(decode_base64_text(test::base64("\xED\xA0\x80")).ok());  // surrogate
  EXPECT_TRUE(decode_base64_text(test::base64("\xE2\x82\xAC")).ok());
}

}  // namespace
}  // namespace halvane::updater

#include "text/unicode_case.h"

#include <gtest/gtest.h>

namespace brannock::text {
namespace {

// Both systems' mappings must agree on the names the scanner compares.
TEST(ToLower, MapsEachCodePointAndKeepsTheRest) {
  const struct {
    const char* text;
    const char* lower;
  } cases[] = {
      {"", ""},
      {"Logs ABC-xyz_09", "logs abc-xyz_09"},
      {"\xc3\x89T\xc3\x89", "\xc3\xa9t\xc3\xa9"},                // ÉTÉ, two-byte forms
      {"\xd0\x94\xd0\x9e\xd0\x9c", "\xd0\xb4\xd0\xbe\xd0\xbc"},  // ДОМ
      {"\xce\xa3\xce\x91", "\xcf\x83\xce\xb1"},                  // ΣΑ
      {"\xef\xbc\xa1", "\xef\xbd\x81"},                          // fullwidth A, three bytes
      {"\xf0\x90\x90\x80", "\xf0\x90\x90\xa8"},                  // Deseret, beyond the BMP
      {"\xe3\x83\xad\xe3\x82\xb0", "\xe3\x83\xad\xe3\x82\xb0"},  // no case: unchanged
      {"A\xff"
       "B\xc3"
       "C\xe3\x83",
       "a\xff"
       "b\xc3"
       "c\xe3\x83"},               // bad bytes kept as they are
      {"\xc0\xc1Z", "\xc0\xc1z"},  // overlong lead bytes kept
  };
  for (const auto& c : cases) EXPECT_EQ(to_lower(c.text), c.lower) << c.text;
}

}  // namespace
}  // namespace brannock::text

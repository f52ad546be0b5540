/*
 * Lower-cases UTF-8 by decoding each sequence, mapping ASCII here and the rest through
 * system_lower.
 */
#include "text/unicode_case.h"

#include "json/utf8.h"
#include "text/system_case.h"

namespace brannock::text {

std::string to_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t width = utf8::sequence_length(text.substr(i));
    // Only this one byte is copied, so decoding can resume at the next.
    if (width == 0) {
      out += text[i++];
      continue;
    }
    // Kept because decode moves i past the sequence.
    std::size_t at = i;
    std::uint32_t cp = utf8::decode(text, i);
    std::uint32_t lower = cp;
    if (cp < 0x80) {
      if (cp >= 'A' && cp <= 'Z') lower = cp - 'A' + 'a';
    } else {
      lower = system_lower(cp);
    }
    if (lower == cp) {
      out.append(text.substr(at, width));
    } else {
      utf8::append(out, lower);
    }
  }
  return out;
}

}  // namespace brannock::text

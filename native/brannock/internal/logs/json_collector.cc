/*
 * Cuts one brace-balanced object out of text that arrives line by line. Depth, string and escape
 * state carry over between calls, so lines must be fed in order, and they are cleared once an
 * object is returned or abandoned. The UTF-8 check sets how many bytes each step takes.
 */
#include "logs/json_collector.h"

#include "logs/log_types.h"

namespace brannock::logs {

std::size_t utf8_sequence_length(std::string_view text) {
  if (text.empty()) return 0;
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = b(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // A smaller second byte would be an overlong form: E0 80 80 would spell U+0000 in three bytes.
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) lo = 0x90;
    // F4 90 would start beyond U+10FFFF, the last code point.
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  if (b(1) < lo || b(1) > hi) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (b(i) < 0x80 || b(i) > 0xBF) return 0;
  }
  return length;
}

void JsonCollector::reset() {
  active_ = false;
  depth_ = 0;
  in_string_ = false;
  escaped_ = false;
  value_.clear();
}

std::optional<std::string> JsonCollector::add(std::string_view fragment) {
  std::size_t i = 0;
  while (i < fragment.size()) {
    const std::size_t length = utf8_sequence_length(fragment.substr(i));
    // Only single ASCII bytes take part in the structure; anything else is text.
    const char c = length == 1 ? fragment[i] : '\0';
    const std::size_t start = i;
    // An invalid byte still advances by one, so the loop ends and the byte after it is judged
    // afresh.
    i += length == 0 ? 1 : length;
    if (!active_) {
      if (c == '{') {
        active_ = true;
        depth_ = 1;
        value_.assign(1, '{');
      }
      continue;
    }
    if (length == 0) {
      value_.push_back('\xEF');
      value_.push_back('\xBF');
      value_.push_back('\xBD');
    } else {
      value_.append(fragment.data() + start, length);
    }
    // Exactly the limit is still accepted. Past it the rest of this fragment is dropped too, and
    // the next call looks for a new opening brace.
    if (value_.size() > kMaxNotificationBytes) {
      reset();
      return std::nullopt;
    }
    if (in_string_) {
      if (escaped_) {
        escaped_ = false;
      } else if (c == '\\') {
        escaped_ = true;
      } else if (c == '"') {
        in_string_ = false;
      }
      continue;
    }
    if (c == '"') {
      in_string_ = true;
    } else if (c == '{') {
      ++depth_;
    } else if (c == '}' && --depth_ == 0) {
      // Taken out before reset() clears the buffer.
      std::string done = std::move(value_);
      reset();
      return done;
    }
  }
  // Puts back the line end that the caller removed, so the collected text keeps its line breaks.
  if (active_) value_ += '\n';
  return std::nullopt;
}

}  // namespace brannock::logs

#pragma once

// Gathers one JSON object that may be spread over several log lines, by
// counting braces outside strings.

#include <optional>
#include <string>
#include <string_view>

namespace brannock::logs {

class JsonCollector {
 public:
  // Feeds one piece of text (one line without its line end). Returns the whole
  // object when its closing brace arrives; text after that brace is dropped.
  // Invalid UTF-8 bytes are collected as U+FFFD. An object that grows past
  // 262,144 bytes is abandoned.
  std::optional<std::string> add(std::string_view fragment);
  void reset();
  bool active() const { return active_; }

 private:
  bool active_ = false;
  int depth_ = 0;
  bool in_string_ = false;
  bool escaped_ = false;
  std::string value_;
};

// Length of the valid UTF-8 sequence at the start of `text`, or 0 when the
// first byte does not begin one.
std::size_t utf8_sequence_length(std::string_view text);

}  // namespace brannock::logs

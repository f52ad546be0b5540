#pragma once

// The part of RE2's interface the scanner uses, over std::regex, for the
// Windows build (RE2 has no mingw package). The scanner's patterns are plain
// ECMAScript apart from a leading "(?i)" and RE2's "\s" (which, unlike
// ECMAScript's, leaves out the vertical tab); both are translated here.
// Matching is byte-wise, as the scanner asks of RE2 with Latin-1.
//
// std::regex backtracks and recurses once per matched character, so the
// program links with a large stack (see the brannock CMake file); the inputs
// are file names and single log lines.

#include <regex>
#include <string>
#include <string_view>

namespace re2 {

using StringPiece = std::string_view;

class RE2 {
 public:
  enum Anchor { UNANCHORED, ANCHOR_START, ANCHOR_BOTH };

  class Options {
   public:
    enum Encoding { EncodingUTF8, EncodingLatin1 };
    void set_encoding(Encoding) {}  // always byte-wise here
    void set_log_errors(bool) {}
  };

  explicit RE2(const char* pattern, const Options& = Options()) : regex_(translate(pattern)) {}

  static bool PartialMatch(StringPiece text, const RE2& re) {
    std::cmatch m;
    return std::regex_search(text.data(), text.data() + text.size(), m, re.regex_);
  }
  static bool PartialMatch(StringPiece text, const RE2& re, StringPiece* capture) {
    std::cmatch m;
    if (!std::regex_search(text.data(), text.data() + text.size(), m, re.regex_)) return false;
    if (capture != nullptr) *capture = piece(m, 1);
    return true;
  }
  // Matches at the start of *input and moves it past the match.
  static bool Consume(StringPiece* input, const RE2& re, StringPiece* capture) {
    std::cmatch m;
    if (!std::regex_search(input->data(), input->data() + input->size(), m, re.regex_,
                           std::regex_constants::match_continuous)) {
      return false;
    }
    if (capture != nullptr) *capture = piece(m, 1);
    input->remove_prefix(static_cast<std::size_t>(m.length(0)));
    return true;
  }
  bool Match(StringPiece text, std::size_t start, std::size_t end, Anchor anchor, StringPiece* submatch,
             int count) const {
    std::cmatch m;
    const char* first = text.data() + start;
    const char* last = text.data() + end;
    bool found = anchor == ANCHOR_BOTH ? std::regex_match(first, last, m, regex_)
                 : anchor == ANCHOR_START
                     ? std::regex_search(first, last, m, regex_, std::regex_constants::match_continuous)
                     : std::regex_search(first, last, m, regex_);
    if (!found) return false;
    for (int i = 0; i < count; ++i) submatch[i] = piece(m, static_cast<std::size_t>(i));
    return true;
  }

 private:
  static StringPiece piece(const std::cmatch& m, std::size_t i) {
    if (i >= m.size() || !m[i].matched) return StringPiece();
    return StringPiece(m[i].first, static_cast<std::size_t>(m[i].length()));
  }

  static std::regex translate(std::string_view pattern) {
    auto flags = std::regex::ECMAScript | std::regex::optimize;
    if (pattern.substr(0, 4) == "(?i)") {
      flags |= std::regex::icase;
      pattern.remove_prefix(4);
    }
    std::string out;
    bool in_class = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      char c = pattern[i];
      if (c == '\\' && i + 1 < pattern.size()) {
        char next = pattern[++i];
        if (next == 's') {
          out += in_class ? "\\t\\n\\f\\r " : "[\\t\\n\\f\\r ]";
        } else {
          out += c;
          out += next;
        }
        continue;
      }
      if (c == '[' && !in_class) in_class = true;
      else if (c == ']' && in_class) in_class = false;
      out += c;
    }
    return std::regex(out, flags);
  }

  std::regex regex_;
};

}  // namespace re2

using re2::RE2;

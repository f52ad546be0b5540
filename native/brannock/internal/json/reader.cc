/*
 * Decodes JSON by moving one byte position over a borrowed text. peek() picks a kind from the
 * first byte, a reading method then checks the full spelling, and the first fault is kept as a
 * message whose presence marks the reader as failed. The container walkers lean on enter,
 * member_name, after_item and leave for punctuation and depth, and hand the values to callbacks.
 * The typed member layer reads through the same reader but keeps type faults apart, so a walk can
 * go on after one and still meet a syntax fault.
 */
#include "json/reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

#include "json/utf8.h"

namespace brannock::json {

namespace {

// Deep enough for any real request, shallow enough for the stack (also
// under sanitizers, whose frames are much larger).
constexpr int kMaxDepth = 1000;

// Bytes that end a run of string content taken as it is.
constexpr std::array<bool, 256> kStopsString = [] {
  std::array<bool, 256> t{};
  // The counter is an int because an unsigned char would wrap at 255 and never end the loop. Bytes
  // from 0x80 stop the run so that their UTF-8 gets checked; DEL (0x7f) does not, as JSON lets it
  // stand raw.
  for (int c = 0; c < 256; ++c) t[static_cast<std::size_t>(c)] = c < 0x20 || c >= 0x80 || c == '"' || c == '\\';
  return t;
}();

// Bytes a string written as it is cannot hold.
constexpr std::array<bool, 256> kNotPlain = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c) {
    t[static_cast<std::size_t>(c)] = c < 0x20 || c >= 0x7f || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&';
  }
  return t;
}();

}  // namespace

bool Reader::plain_string(std::string& out) {
  std::string_view text;
  // The view is taken first, so `out` keeps its old content when the fast path gives up.
  if (!plain_string(text)) return false;
  out.assign(text);
  return true;
}

bool Reader::plain_string(std::string_view& out) {
  if (failed() || at_end() || current() != '"') return false;
  const char* const data = text_.data();
  const std::size_t size = text_.size();
  std::size_t end = pos_ + 1;
  while (end < size && !kNotPlain[static_cast<unsigned char>(data[end])]) ++end;
  // The bound is tested before the byte is read. Any stop but the closing quote gives up with
  // `pos_` still on the opening quote, so the same string can be read again by string().
  if (end == size || data[end] != '"') return false;
  // For "ab" at position 0, `end` is 3: the view is the 2 bytes from 1, and the reader moves to 4,
  // past the closing quote.
  out = text_.substr(pos_ + 1, end - pos_ - 1);
  pos_ = end + 1;
  return true;
}

bool Reader::written_string(std::string_view& out) {
  if (failed() || at_end() || current() != '"') return false;
  const char* const data = text_.data();
  const std::size_t size = text_.size();
  std::size_t end = pos_ + 1;
  while (true) {
    while (end < size && !kNotPlain[static_cast<unsigned char>(data[end])]) ++end;
    if (end == size) return false;
    const auto c = static_cast<unsigned char>(data[end]);
    if (c == '"') break;
    // The shared table stops at DEL, which is allowed here, so it is stepped over by hand.
    if (c == 0x7f) {
      ++end;
      continue;
    }
    if (c < 0x80) return false;
    const std::size_t width = utf8::sequence_length(text_.substr(end));
    // E2 80 A8 and E2 80 A9 are the UTF-8 forms of U+2028 and U+2029. The width is tested first,
    // so the two bytes after the lead are read only when a three-byte sequence was found.
    if (width == 0 ||
        (width == 3 && c == 0xE2 && static_cast<unsigned char>(data[end + 1]) == 0x80 &&
         (static_cast<unsigned char>(data[end + 2]) == 0xA8 || static_cast<unsigned char>(data[end + 2]) == 0xA9))) {
      return false;
    }
    end += width;
  }
  out = text_.substr(pos_ + 1, end - pos_ - 1);
  pos_ = end + 1;
  return true;
}

void Reader::skip_space() {
  while (!at_end()) {
    const char c = text_[pos_];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
    ++pos_;
  }
}

// Returns false whatever happens, so callers can write `return fault(...)`. The message takes the
// offset and the found byte from `pos_`, which must therefore stand on the offending byte before
// the call: `[1 x` gives byte 3 and 'x'.
bool Reader::fault(std::string_view what) {
  if (!error_.empty()) return false;
  error_ = "invalid JSON at byte " + std::to_string(pos_) + ": " + std::string(what);
  if (at_end()) {
    error_ += " (found the end of input)";
  } else if (current() >= 0x20 && current() < 0x7f) {
    error_ += " (found '";
    error_ += static_cast<char>(current());
    error_ += "')";
  } else {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02x", current());
    error_ += " (found byte ";
    error_ += hex;
    error_ += ")";
  }
  return false;
}

// Moves past white space only and judges by the first byte alone: `txt` is reported as a boolean
// here and faulted when boolean() reads it. After a fault it returns nullopt at once, which is how
// later typed reads stop.
std::optional<Reader::Kind> Reader::peek() {
  if (failed()) return std::nullopt;
  skip_space();
  if (at_end()) {
    fault("expected a value");
    return std::nullopt;
  }
  switch (current()) {
    case '{':
      return Kind::kObject;
    case '[':
      return Kind::kArray;
    case '"':
      return Kind::kString;
    case 't':
    case 'f':
      return Kind::kBool;
    case 'n':
      return Kind::kNull;
    default:
      if (current() == '-' || (current() >= '0' && current() <= '9')) return Kind::kNumber;
      fault("expected a value");
      return std::nullopt;
  }
}

// Advances byte by byte so that a fault points at the first wrong letter: `nul!` is faulted at
// offset 3, not 0. What follows the word is left for the caller's next check.
bool Reader::word(std::string_view w) {
  for (char c : w) {
    if (at_end() || text_[pos_] != c) return fault("expected a value");
    ++pos_;
  }
  return true;
}

bool Reader::null_value() {
  skip_space();
  return word("null");
}

bool Reader::boolean(bool& out) {
  skip_space();
  if (!at_end() && current() == 't') {
    out = true;
    return word("true");
  }
  // Anything that does not start with 't' is tried as `false`, so word() reports the fault for
  // other input; `out` is already set by then.
  out = false;
  return word("false");
}

bool Reader::digits() {
  if (at_end() || current() < '0' || current() > '9') return fault("expected a digit");
  while (!at_end() && current() >= '0' && current() <= '9') ++pos_;
  return true;
}

// Checks the grammar only and returns the spelling, leaving range and conversion to the caller.
bool Reader::number(std::string_view& literal) {
  skip_space();
  const std::size_t start = pos_;
  if (!at_end() && current() == '-') ++pos_;
  if (at_end()) return fault("expected a digit");
  // A leading zero stands alone: of `01` only `0` is taken, and the `1` is then faulted by
  // after_item() or finish().
  if (current() == '0') {
    ++pos_;
  } else if (!digits()) {
    return false;
  }
  if (!at_end() && current() == '.') {
    ++pos_;
    if (!digits()) return false;
  }
  if (!at_end() && (current() == 'e' || current() == 'E')) {
    ++pos_;
    if (!at_end() && (current() == '+' || current() == '-')) ++pos_;
    if (!digits()) return false;
  }
  literal = text_.substr(start, pos_ - start);
  return true;
}

// Expects `pos_` just after the `u`, and leaves it after the fourth digit. Each digit shifts the
// earlier ones up by 16, so `00e9` gives 14 * 16 + 9 = 233.
bool Reader::hex4(std::uint32_t& unit) {
  if (text_.size() - pos_ < 4) {
    // Moving to the end makes the message say that the input ran out, instead of naming a digit
    // that may be fine.
    pos_ = text_.size();
    return fault("expected four hexadecimal digits");
  }
  unit = 0;
  for (int i = 0; i < 4; ++i) {
    const unsigned char c = current();
    std::uint32_t d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10u;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10u;
    else return fault("expected a hexadecimal digit");
    unit = unit * 16 + d;
    ++pos_;
  }
  return true;
}

bool Reader::string(std::string& out) {
  out.clear();
  skip_space();
  if (at_end() || current() != '"') return fault("expected a value");
  ++pos_;
  // Bytes are gathered in runs and appended when an escape, a bad byte or
  // the closing quote ends the run: one append for a plain string.
  const char* const data = text_.data();
  const std::size_t size = text_.size();
  // `run` marks the first byte not yet appended. Each branch that appends something decoded must
  // flush the run before it and restart the run after it, or bytes would be lost or doubled.
  std::size_t run = pos_;
  while (true) {
    while (pos_ < size && !kStopsString[static_cast<unsigned char>(data[pos_])]) ++pos_;
    if (at_end()) return fault("unterminated string");
    const unsigned char c = current();
    if (c == '"') {
      out.append(data + run, pos_ - run);
      ++pos_;
      return true;
    }
    if (c >= 0x80) {
      const std::size_t width = utf8::sequence_length(text_.substr(pos_));
      // Valid sequences stay inside the run and are copied with it, so text that is not ASCII
      // needs no extra append.
      if (width != 0) {
        pos_ += width;
        continue;
      }
      out.append(data + run, pos_ - run);
      utf8::append(out, utf8::kReplacement);
      // Only one byte is passed, so each bad byte gives its own U+FFFD and reading picks up again
      // at the very next byte.
      ++pos_;
      run = pos_;
      continue;
    }
    if (c < 0x20) return fault("control character in string");
    // A backslash.
    out.append(data + run, pos_ - run);
    ++pos_;
    if (at_end()) return fault("unterminated escape");
    switch (text_[pos_]) {
      case '"':
        out += '"';
        ++pos_;
        break;
      case '\\':
        out += '\\';
        ++pos_;
        break;
      case '/':
        out += '/';
        ++pos_;
        break;
      case 'b':
        out += '\b';
        ++pos_;
        break;
      case 'f':
        out += '\f';
        ++pos_;
        break;
      case 'n':
        out += '\n';
        ++pos_;
        break;
      case 'r':
        out += '\r';
        ++pos_;
        break;
      case 't':
        out += '\t';
        ++pos_;
        break;
      case 'u': {
        ++pos_;
        std::uint32_t unit = 0;
        if (!hex4(unit)) return false;
        if (unit >= 0xD800 && unit <= 0xDBFF && text_.size() - pos_ >= 6 && text_[pos_] == '\\' &&
            text_[pos_ + 1] == 'u') {
          // Join a pair; a high half followed by anything else stands alone
          // and the next escape is read on its own.
          const std::size_t save = pos_;
          pos_ += 2;
          std::uint32_t low = 0;
          if (hex4(low) && low >= 0xDC00 && low <= 0xDFFF) {
            utf8::append(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            break;
          }
          error_.clear();
          pos_ = save;
          utf8::append(out, utf8::kReplacement);
          break;
        }
        if (unit >= 0xD800 && unit <= 0xDFFF) unit = utf8::kReplacement;
        utf8::append(out, unit);
        break;
      }
      default:
        return fault("invalid escape");
    }
    run = pos_;
  }
}

// The checks of string() without keeping the text: bytes that are not valid
// UTF-8 are no fault (they read as U+FFFD), so only escapes and control
// characters need a look.
bool Reader::skip_string() {
  ++pos_;  // opening quote
  while (true) {
    while (!at_end()) {
      const unsigned char c = current();
      // The table also marks bytes from 0x80, which need no check here, hence the extra test.
      if (c < 0x80 && kStopsString[c]) break;
      ++pos_;
    }
    if (at_end()) return fault("unterminated string");
    const unsigned char c = current();
    if (c == '"') {
      ++pos_;
      return true;
    }
    if (c < 0x20) return fault("control character in string");
    ++pos_;
    if (at_end()) return fault("unterminated escape");
    switch (text_[pos_]) {
      case '"':
      case '\\':
      case '/':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't':
        ++pos_;
        break;
      case 'u': {
        ++pos_;
        std::uint32_t unit = 0;
        if (!hex4(unit)) return false;
        break;
      }
      default:
        return fault("invalid escape");
    }
  }
}

// Containers recurse through the walkers, so enter() bounds the recursion for skipped values too.
bool Reader::skip() {
  const std::optional<Kind> kind = peek();
  if (!kind) return false;
  switch (*kind) {
    case Kind::kNull:
      return null_value();
    case Kind::kBool: {
      bool b;
      return boolean(b);
    }
    case Kind::kNumber: {
      std::string_view literal;
      return number(literal);
    }
    case Kind::kString:
      return skip_string();
    case Kind::kArray:
      return array([&] { return skip(); });
    case Kind::kObject:
      return object([&](const std::string&) { return skip(); });
  }
  return false;
}

bool Reader::enter(char open) {
  skip_space();
  if (at_end() || text_[pos_] != open) return fault("expected a value");
  // Tested before the bracket is passed, so the fault points at the one that went too deep: 1000
  // open levels are accepted, the next is not.
  if (++depth_ > kMaxDepth) return fault("nesting is too deep");
  ++pos_;
  return true;
}

bool Reader::leave() {
  --depth_;
  return true;
}

// Used for empty containers only, so finding no closing bracket is no fault; the walker goes on to
// its first item.
bool Reader::close_if(char close) {
  skip_space();
  if (!at_end() && text_[pos_] == close) {
    ++pos_;
    return true;
  }
  return false;
}

bool Reader::member_name(std::string& name) {
  skip_space();
  if (at_end() || current() != '"') return fault("expected a member name");
  // string() clears `name` first, so one buffer serves the whole object, and a callback must copy
  // a name it wants to keep past its own call.
  if (!string(name)) return false;
  skip_space();
  if (at_end() || current() != ':') return fault("expected ':'");
  ++pos_;
  skip_space();
  return true;
}

bool Reader::after_item(char close, std::string_view expected, bool& done) {
  // Stops the walk even when a callback returned true despite a fault in the reader.
  if (failed()) return false;
  skip_space();
  if (at_end()) return fault(expected);
  // A comma promises another item. With `[1,]` the item callback runs next, and a peek() there
  // faults on the `]`.
  if (text_[pos_] == ',') {
    ++pos_;
    done = false;
    return true;
  }
  if (text_[pos_] == close) {
    ++pos_;
    done = true;
    return true;
  }
  return fault(expected);
}

bool Reader::finish() {
  if (failed()) return false;
  skip_space();
  if (!at_end()) return fault("unexpected text after the JSON value");
  return true;
}

namespace {

const char* kind_name(Reader::Kind kind) {
  switch (kind) {
    case Reader::Kind::kNull:
      return "null";
    case Reader::Kind::kBool:
      return "a boolean";
    case Reader::Kind::kNumber:
      return "a number";
    case Reader::Kind::kString:
      return "a string";
    case Reader::Kind::kArray:
      return "an array";
    case Reader::Kind::kObject:
      return "an object";
  }
  return "a value";
}

}  // namespace

// Only the first type fault is kept, but the value is skipped each time, because the walker
// expects exactly one value to be consumed. The result is that of the skip, so a wrong type alone
// does not end the walk.
bool MemberReader::mismatch(std::string_view key, std::string_view expected, Reader::Kind found) {
  if (!type_fault_) {
    type_fault_ = halvane::fail("JSON member \"" + std::string(key) + "\" must be " + std::string(expected) +
                                ", found " + kind_name(found));
  }
  return reader_.skip();
}

bool MemberReader::string(std::string_view key, std::string& out) {
  const std::optional<Reader::Kind> kind = reader_.peek();
  if (!kind) return false;
  if (*kind == Reader::Kind::kNull) {
    out.clear();
    return reader_.null_value();
  }
  if (*kind != Reader::Kind::kString) return mismatch(key, "a string", *kind);
  return reader_.string(out);
}

bool MemberReader::int64(std::string_view key, std::int64_t& out) {
  const std::optional<Reader::Kind> kind = reader_.peek();
  if (!kind) return false;
  if (*kind == Reader::Kind::kNull) {
    out = 0;
    return reader_.null_value();
  }
  if (*kind != Reader::Kind::kNumber) return mismatch(key, "an integer", *kind);
  std::string_view literal;
  if (!reader_.number(literal)) return false;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), value);
  const bool integral =
      std::none_of(literal.begin(), literal.end(), [](char c) { return c == '.' || c == 'e' || c == 'E'; });
  // `1.5` and `1e3` fail the character test, and 9223372036854775808 fails with a range error from
  // from_chars.
  if (!integral || ec != std::errc() || end != literal.data() + literal.size()) {
    if (!type_fault_) {
      type_fault_ =
          halvane::fail("JSON member \"" + std::string(key) +
                        "\" must be an integer without fraction or exponent within the signed 64-bit range, found " +
                        std::string(literal));
    }
    // The literal is already consumed, so the walk goes on as after mismatch(), but without a
    // skip, which would swallow what follows. `out` keeps its earlier value.
    return true;
  }
  out = value;
  return true;
}

bool MemberReader::boolean(std::string_view key, bool& out) {
  const std::optional<Reader::Kind> kind = reader_.peek();
  if (!kind) return false;
  if (*kind == Reader::Kind::kNull) {
    out = false;
    return reader_.null_value();
  }
  if (*kind != Reader::Kind::kBool) return mismatch(key, "a boolean", *kind);
  return reader_.boolean(out);
}

bool MemberReader::strings(std::string_view key, std::vector<std::string>& out) {
  out.clear();
  const std::optional<Reader::Kind> kind = reader_.peek();
  if (!kind) return false;
  if (*kind != Reader::Kind::kNull && *kind != Reader::Kind::kArray) {
    return mismatch(key, "an array of strings", *kind);
  }
  bool present = false;
  // A null takes the array() path as well and leaves the list empty. Inside the array a null is a
  // type fault like any other item that is not a string; it is skipped and adds no element.
  return array(key, present, [&] {
    const std::optional<Reader::Kind> item = reader_.peek();
    if (!item) return false;
    if (*item != Reader::Kind::kString) return mismatch(key, "an array of strings", *item);
    return reader_.string(out.emplace_back());
  });
}

std::optional<halvane::Error> MemberReader::fault() const {
  if (reader_.failed()) return halvane::fail(reader_.error());
  return type_fault_;
}

}  // namespace brannock::json

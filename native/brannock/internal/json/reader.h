#pragma once

// A pull reader over one JSON text: the caller walks the values it expects
// and skips the rest, so large requests are decoded straight into records
// without building a value tree first. Syntax follows the reader of json.h
// (same rules, same fault descriptions); the first fault sticks.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "halvane/result.h"

namespace brannock::json {

class Reader {
 public:
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

  explicit Reader(std::string_view text) : text_(text) {}

  // The kind of the next value (white space skipped); nullopt and a fault
  // when no value starts there.
  std::optional<Kind> peek();

  // Each reads one value of its kind; false after a fault.
  bool null_value();
  bool boolean(bool& out);
  bool number(std::string_view& literal);  // the literal text as written
  bool string(std::string& out);           // escapes decoded, bad UTF-8 as U+FFFD
  bool skip();                             // any one value, checked but not kept

  // Walks an object: `member(name)` is called for every member and must
  // read exactly one value; returning false stops the walk (the caller's
  // own reason, or a fault).
  template <class F>
  bool object(F&& member) {
    if (!enter('{')) return false;
    if (close_if('}')) return leave();
    std::string name;
    while (true) {
      if (!member_name(name)) return false;
      if (!member(name)) return false;
      bool done = false;
      if (!after_item('}', "expected ',' or '}'", done)) return false;
      if (done) return leave();
    }
  }

  // Walks an array: `item()` must read exactly one value.
  template <class F>
  bool array(F&& item) {
    if (!enter('[')) return false;
    if (close_if(']')) return leave();
    while (true) {
      skip_space();
      if (!item()) return false;
      bool done = false;
      if (!after_item(']', "expected ',' or ']'", done)) return false;
      if (done) return leave();
    }
  }

  // Only white space is left.
  bool finish();

  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

  // Fast paths for a caller that expects one exact spelling: `literal`
  // takes `expected` when the text continues with exactly it (no white
  // space skipped) and moves nothing otherwise; `rewind` goes back to a
  // position taken before, dropping a fault met since, so the caller can
  // read the same value again the general way.
  bool literal(std::string_view expected) {
    if (failed() || text_.substr(pos_, expected.size()) != expected) return false;
    pos_ += expected.size();
    return true;
  }
  // A string spelt as the writer spells it whatever it holds: printable
  // ASCII but '<', '>' and '&', no escape, no white space before it.
  // Moves nothing and reports nothing otherwise.
  bool plain_string(std::string& out);
  bool plain_string(std::string_view& out);  // the same as a view of the text
  // The same as a view of the text, which may also hold what the writer
  // leaves as it is: DEL and valid UTF-8 but U+2028 and U+2029.
  bool written_string(std::string_view& out);
  void rewind(std::size_t position) {
    pos_ = position;
    error_.clear();
  }

  // Where the reader stands (bytes from the start).
  std::size_t position() const { return pos_; }
  std::string_view text() const { return text_; }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  unsigned char current() const { return static_cast<unsigned char>(text_[pos_]); }
  void skip_space();
  bool fault(std::string_view what);
  bool enter(char open);
  bool leave();
  bool close_if(char close);
  bool member_name(std::string& name);
  bool after_item(char close, std::string_view expected, bool& done);
  bool word(std::string_view w);
  bool digits();
  bool hex4(std::uint32_t& unit);
  bool skip_string();

  std::string_view text_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  std::string error_;
};

// Typed reads of member values by the lenient rules of requests: null reads
// as the empty value, a value of another type is remembered as the request's
// fault and skipped, so a later syntax fault still takes precedence.
class MemberReader {
 public:
  explicit MemberReader(Reader& reader) : reader_(reader) {}

  bool string(std::string_view key, std::string& out);
  bool int64(std::string_view key, std::int64_t& out);
  bool boolean(std::string_view key, bool& out);
  bool strings(std::string_view key, std::vector<std::string>& out);

  // An object or null; `member(name)` as for Reader::object. `present` tells
  // which of the two it was. `what` names the value in the type fault.
  template <class F>
  bool object(std::string_view what, bool& present, F&& member) {
    present = false;
    const std::optional<Reader::Kind> kind = reader_.peek();
    if (!kind) return false;
    if (*kind == Reader::Kind::kNull) return reader_.null_value();
    if (*kind != Reader::Kind::kObject) return mismatch(what, "an object", *kind);
    present = true;
    return reader_.object(std::forward<F>(member));
  }
  // An array or null; `item()` as for Reader::array.
  template <class F>
  bool array(std::string_view what, bool& present, F&& item) {
    present = false;
    const std::optional<Reader::Kind> kind = reader_.peek();
    if (!kind) return false;
    if (*kind == Reader::Kind::kNull) return reader_.null_value();
    if (*kind != Reader::Kind::kArray) return mismatch(what, "an array", *kind);
    present = true;
    return reader_.array(std::forward<F>(item));
  }

  // The request's fault: the reader's syntax fault first, else the first type fault.
  std::optional<halvane::Error> fault() const;
  const std::optional<halvane::Error>& type_fault() const { return type_fault_; }

  Reader& reader() { return reader_; }
  // Records a type fault of the value about to be read and skips it.
  bool mismatch(std::string_view key, std::string_view expected, Reader::Kind found);

 private:
  Reader& reader_;
  std::optional<halvane::Error> type_fault_;
};

}  // namespace brannock::json

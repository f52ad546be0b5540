#pragma once

// The scanner's JSON: a small value tree, a strict reader with lenient member
// lookup, and the compact writer of the replies.
//
// Reading: one value and only white space after it; invalid UTF-8 and lone
// surrogates inside strings become U+FFFD; objects keep every member in input
// order (duplicates included) so lookups can apply "the later match wins".
// Writing: compact, one line; records keep their member order, tables (made by
// Value::table) are written with keys in ascending byte order.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "halvane/result.h"
#include "json/spliced.h"

namespace brannock::json {

class Value;
using Array = std::vector<Value>;
using Member = std::pair<std::string, Value>;

class Value {
 public:
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject, kEncoded };

  Value() = default;  // null
  Value(std::nullptr_t) {}
  Value(bool b) : kind_(Kind::kBool), bool_(b) {}
  Value(int v) : Value(static_cast<std::int64_t>(v)) {}
  Value(std::int64_t v) : kind_(Kind::kNumber), number_(NumberForm::kInt), int_(v) {}
  Value(double v) : kind_(Kind::kNumber), number_(NumberForm::kDouble), double_(v) {}
  Value(std::string s) : kind_(Kind::kString), string_(std::move(s)) {}
  Value(std::string_view s) : Value(std::string(s)) {}
  Value(const char* s) : Value(std::string(s)) {}
  Value(Array items);

  // An object written with its members in the order they are added.
  static Value object();
  // An object written with its keys in ascending byte order (a key-value table).
  static Value table();
  static Value table(std::map<std::string, Value> entries);
  static Value array() { return Value(Array{}); }
  // A number kept as the literal text the reader saw (must be valid JSON).
  static Value number_literal(std::string literal);
  // A value already written as JSON text (by the writing rules), kept verbatim:
  // large replies are written straight from their records.
  static Value encoded(std::string json_text);
  static Value encoded(Spliced json_text);
  // An object holding exactly these members (duplicates kept), in this order.
  static Value object_from_members(std::vector<Member> members);

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::kNull; }
  bool is_bool() const { return kind_ == Kind::kBool; }
  bool is_number() const { return kind_ == Kind::kNumber; }
  bool is_string() const { return kind_ == Kind::kString; }
  bool is_array() const { return kind_ == Kind::kArray; }
  bool is_object() const { return kind_ == Kind::kObject; }

  bool as_bool() const { return bool_; }
  const std::string& as_string() const { return string_; }
  const Spliced& as_encoded() const { return *encoded_; }
  const Array& as_array() const { return items_; }
  Array& as_array() { return items_; }
  // Members in input or insertion order, duplicates kept.
  const std::vector<Member>& members() const { return members_; }
  bool sorted_keys() const { return sorted_; }

  // Number access. as_int64 succeeds only for an integer written without
  // fraction or exponent that fits in 64 signed bits (or one built as an int).
  std::optional<std::int64_t> as_int64() const;
  // Any number as a double; nullopt when it does not fit (overflow).
  std::optional<double> as_double() const;
  // The literal text of a read number, or its canonical form when built.
  std::string number_text() const;

  // Lenient member lookup: the last member whose name equals `key` without
  // regard to case (simple case folding), or nullptr. `key` must be ASCII.
  const Value* find(std::string_view key) const;

  // Appends to an object or a table (a table sorts on writing; a later set of
  // the same key replaces the earlier one).
  Value& set(std::string key, Value value);
  // Appends to an array.
  Value& push(Value value);

 private:
  enum class NumberForm { kInt, kDouble, kLiteral };

  Kind kind_ = Kind::kNull;
  bool bool_ = false;
  NumberForm number_ = NumberForm::kInt;
  std::int64_t int_ = 0;
  double double_ = 0;
  std::string string_;  // string text, or a number's literal
  std::shared_ptr<const Spliced> encoded_;
  Array items_;
  std::vector<Member> members_;
  bool sorted_ = false;
};

// Reads one JSON text. Fails with a description naming the byte offset.
halvane::Result<Value> parse(std::string_view text);

// Reads the first JSON value of `text` and ignores whatever follows it (the
// launcher's settings file is read this way). Leading white space is skipped.
halvane::Result<Value> parse_prefix(std::string_view text);

// Compact one-line form by the reply's writing rules.
std::string write(const Value& value);
void write_to(std::string& out, const Value& value);
// A JSON string literal with the reply's escapes.
void write_string(std::string& out, std::string_view text);
// The reply's number form for a double (finite values only).
std::string format_double(double value);

// Typed member reads for decoding requests. An absent or null member gives
// the empty value; of several matching members the last counts, and any of
// them holding the wrong type fails with a description.
halvane::Result<std::string> string_member(const Value& object, std::string_view key);
halvane::Result<bool> bool_member(const Value& object, std::string_view key);
halvane::Result<std::int64_t> int64_member(const Value& object, std::string_view key);
halvane::Result<std::vector<std::string>> string_array_member(const Value& object, std::string_view key);
// nullptr when absent or null; fails when present with another type.
halvane::Result<const Value*> object_member(const Value& object, std::string_view key);
halvane::Result<const Value*> array_member(const Value& object, std::string_view key);

// True when the member name folds to the ASCII key (simple case folding).
bool key_matches(std::string_view name, std::string_view ascii_key);

}  // namespace brannock::json

/*
 * Turns JSON text into a tree of Value nodes and back, and answers typed lookups of object
 * members. Text enters through parse or parse_prefix; build then pulls tokens from one Reader and
 * calls itself for nested arrays and objects, so the first failure ends the whole read. Numbers
 * that were read stay literal text until as_int64 or as_double converts them, so writing them back
 * loses no digits. In the other direction write_to walks the tree and appends to a single string.
 * The typed member readers share last_checked, which tests the matching members before one of them
 * is used.
 */
#include "json/json.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "json/reader.h"
#include "json/utf8.h"

namespace brannock::json {

namespace {

// Reads one value of any kind, using the peeked kind to choose the reader call. False means the
// read failed, and document then takes the description from the reader. Except for null, `out` is
// assigned only once the read has succeeded, so a half-filled container is not handed back.
bool build(Reader& reader, Value& out) {
  const std::optional<Reader::Kind> kind = reader.peek();
  if (!kind) return false;
  switch (*kind) {
    case Reader::Kind::kNull:
      out = Value();
      return reader.null_value();
    case Reader::Kind::kBool: {
      bool b = false;
      if (!reader.boolean(b)) return false;
      out = Value(b);
      return true;
    }
    case Reader::Kind::kNumber: {
      std::string_view literal;
      if (!reader.number(literal)) return false;
      // Copies the literal, so the tree does not depend on the input text staying alive.
      out = Value::number_literal(std::string(literal));
      return true;
    }
    case Reader::Kind::kString: {
      std::string text;
      if (!reader.string(text)) return false;
      out = Value(std::move(text));
      return true;
    }
    case Reader::Kind::kArray: {
      Array items;
      // Each element is built directly in its new slot. The reference from emplace_back would go
      // stale when `items` grows, but build is done with it before the next element is added, and
      // nested elements go into a vector of their own.
      if (!reader.array([&] { return build(reader, items.emplace_back()); })) return false;
      out = Value(std::move(items));
      return true;
    }
    case Reader::Kind::kObject: {
      std::vector<Member> members;
      // Names are appended without a search for an equal one, so {"a":1,"a":2} yields two members
      // and the lookups decide which counts.
      const bool ok = reader.object(
          [&](const std::string& name) { return build(reader, members.emplace_back(name, Value()).second); });
      if (!ok) return false;
      out = Value::object_from_members(std::move(members));
      return true;
    }
  }
  return false;
}

halvane::Result<Value> document(std::string_view text, bool allow_trailing) {
  Reader reader(text);
  Value value;
  // The order matters: finish runs only after a complete value, so the error reported is that of
  // the first failure. With allow_trailing it is not called at all, and the rest of the text is
  // not looked at.
  if (!build(reader, value) || (!allow_trailing && !reader.finish())) return halvane::fail(reader.error());
  return value;
}

// The phrases carry their article because type_error puts them straight after "found".
const char* kind_name(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::kNull:
      return "null";
    case Value::Kind::kBool:
      return "a boolean";
    case Value::Kind::kNumber:
      return "a number";
    case Value::Kind::kString:
      return "a string";
    case Value::Kind::kArray:
      return "an array";
    case Value::Kind::kObject:
      return "an object";
    case Value::Kind::kEncoded:
      return "a value";
  }
  return "a value";
}

// For {"n":"5"} read as an integer the message is: JSON member "n" must be an integer, found a
// string.
halvane::Error type_error(std::string_view key, std::string_view expected, const Value& found) {
  return halvane::fail("JSON member \"" + std::string(key) + "\" must be " + std::string(expected) + ", found " +
                       kind_name(found));
}

}  // namespace

Value::Value(Array items) : kind_(Kind::kArray), items_(std::move(items)) {}

Value Value::object() {
  Value v;
  v.kind_ = Kind::kObject;
  return v;
}

Value Value::object_from_members(std::vector<Member> members) {
  Value v = object();
  v.members_ = std::move(members);
  return v;
}

Value Value::encoded(std::string json_text) { return encoded(Spliced(std::move(json_text))); }

Value Value::encoded(Spliced json_text) {
  Value v;
  v.kind_ = Kind::kEncoded;
  // The text is held through a shared pointer to const, so copying the Value shares it instead of
  // duplicating a large reply. Only this kind sets the pointer, which as_encoded dereferences
  // unchecked.
  v.encoded_ = std::make_shared<const Spliced>(std::move(json_text));
  return v;
}

// A table is an ordinary object with a flag. Members stay in insertion order in memory, and
// write_to sorts them on output.
Value Value::table() {
  Value v = object();
  v.sorted_ = true;
  return v;
}

Value Value::table(std::map<std::string, Value> entries) {
  Value v = table();
  // Map keys are already unique, so members are appended directly, without the linear search that
  // set makes for each key. The key is const inside a map and has to be copied; the value can be
  // moved.
  for (auto& entry : entries) v.members_.emplace_back(entry.first, std::move(entry.second));
  return v;
}

// The literal shares string_ with string values; kind_ tells the two uses apart. Nothing is
// validated here, and number_text later writes the text unchanged.
Value Value::number_literal(std::string literal) {
  Value v;
  v.kind_ = Kind::kNumber;
  v.number_ = NumberForm::kLiteral;
  v.string_ = std::move(literal);
  return v;
}

// Answers by the way the number is written, not by its value: 1.0 and 1e3 are refused, and so is a
// Value built from a double, even a whole one.
std::optional<std::int64_t> Value::as_int64() const {
  if (kind_ != Kind::kNumber) return std::nullopt;
  if (number_ == NumberForm::kInt) return int_;
  if (number_ == NumberForm::kDouble) return std::nullopt;
  if (string_.find_first_of(".eE") != std::string::npos) return std::nullopt;
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(string_.data(), string_.data() + string_.size(), v);
  // An error code covers overflow, such as 9223372036854775808, and the end test makes sure that
  // the whole literal was consumed.
  if (ec != std::errc() || end != string_.data() + string_.size()) return std::nullopt;
  return v;
}

std::optional<double> Value::as_double() const {
  if (kind_ != Kind::kNumber) return std::nullopt;
  // Integers beyond 2^53 in magnitude may be rounded here, so callers that need exact ones should
  // try as_int64 first.
  if (number_ == NumberForm::kInt) return static_cast<double>(int_);
  if (number_ == NumberForm::kDouble) return double_;
  // strtod sets errno only on failure, so an old value has to be cleared first.
  errno = 0;
  char* end = nullptr;
  double d = std::strtod(string_.c_str(), &end);
  if (end != string_.c_str() + string_.size()) return std::nullopt;
  // ERANGE is also reported for underflow, where the tiny or zero result is acceptable. Only an
  // infinite result, as from 1e999, counts as not fitting.
  if (errno == ERANGE && std::isinf(d)) return std::nullopt;
  return d;
}

// Meaningful for numbers only. A Value of another kind has the default integer form and would give
// "0".
std::string Value::number_text() const {
  if (number_ == NumberForm::kLiteral) return string_;
  if (number_ == NumberForm::kInt) return std::to_string(int_);
  return format_double(double_);
}

const Value* Value::find(std::string_view key) const {
  if (kind_ != Kind::kObject) return nullptr;
  // Walking backwards makes the first hit the last match. The pointer refers into members_, so
  // adding a member to this object may invalidate it.
  for (auto it = members_.rbegin(); it != members_.rend(); ++it) {
    if (key_matches(it->first, key)) return &it->second;
  }
  return nullptr;
}

Value& Value::set(std::string key, Value value) {
  // A default-constructed Value turns into an object on its first set; push does the same for
  // arrays.
  if (kind_ == Kind::kNull) *this = object();
  for (auto& member : members_) {
    // Names are compared exactly here, unlike in find, so "a" and "A" can both be present. A
    // replaced value keeps the member's original position in the output.
    if (member.first == key) {
      member.second = std::move(value);
      return *this;
    }
  }
  members_.emplace_back(std::move(key), std::move(value));
  return *this;
}

Value& Value::push(Value value) {
  if (kind_ == Kind::kNull) *this = array();
  items_.push_back(std::move(value));
  return *this;
}

// Walks both names together, folding ASCII letters to lower case. `i` counts bytes of `name` and
// may advance by two or three for one key character, so the two lengths need not be equal.
bool key_matches(std::string_view name, std::string_view ascii_key) {
  if (name == ascii_key) return true;  // the usual spelling
  std::size_t i = 0;
  for (char k : ascii_key) {
    if (i >= name.size()) return false;
    char lower_k = (k >= 'A' && k <= 'Z') ? static_cast<char>(k - 'A' + 'a') : k;
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x80) {
      char lower_c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
      if (lower_c != lower_k) return false;
      ++i;
      continue;
    }
    // The only non-ASCII characters whose simple case folding is ASCII:
    // U+017F LATIN SMALL LETTER LONG S and U+212A KELVIN SIGN.
    if (lower_k == 's' && name.substr(i, 2) == "\xC5\xBF") {
      i += 2;
      continue;
    }
    if (lower_k == 'k' && name.substr(i, 3) == "\xE2\x84\xAA") {
      i += 3;
      continue;
    }
    return false;
  }
  // Leftover bytes mean that the name is longer than the key: "mapid " does not match "mapId".
  return i == name.size();
}

halvane::Result<Value> parse(std::string_view text) { return document(text, false); }

halvane::Result<Value> parse_prefix(std::string_view text) { return document(text, true); }

namespace {

// Bytes that end a run written as it is: controls, quote, backslash, the
// three HTML-sensitive characters and every byte of a multi-byte sequence.
constexpr std::array<bool, 256> kStopsRun = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c) {
    // Indexes are unsigned byte values; a lookup must convert its char first, since a negative one
    // would fall outside the table.
    t[static_cast<std::size_t>(c)] = c < 0x20 || c >= 0x80 || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&';
  }
  return t;
}();

}  // namespace

void write_string(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t run = 0;  // start of the bytes not yet written
  std::size_t i = 0;
  while (true) {
    while (i < size && !kStopsRun[static_cast<unsigned char>(data[i])]) ++i;
    if (i == size) break;
    const auto c = static_cast<unsigned char>(data[i]);
    if (c >= 0x80) {
      // A width of zero marks bytes that do not start a valid UTF-8 sequence.
      const std::size_t width = utf8::sequence_length(text.substr(i));
      // Valid sequences stay in the run, except the two line separators.
      if (width != 0 &&
          !(width == 3 && c == 0xE2 && static_cast<unsigned char>(data[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(data[i + 2]) == 0xA8 || static_cast<unsigned char>(data[i + 2]) == 0xA9))) {
        i += width;
        continue;
      }
      out.append(data + run, i - run);
      if (width == 0) {
        out += "\\ufffd";
        ++i;
      } else {
        out += static_cast<unsigned char>(data[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
        i += 3;
      }
      run = i;
      continue;
    }
    out.append(data + run, i - run);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '<':
        out += "\\u003c";
        break;
      case '>':
        out += "\\u003e";
        break;
      case '&':
        out += "\\u0026";
        break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
    ++i;
    run = i;
  }
  // Flushes the tail after the last escape, or the entire text when nothing needed one.
  out.append(data + run, size - run);
  out += '"';
}

std::string format_double(double value) {
  // JSON has no notation for NaN or infinity.
  if (!std::isfinite(value)) return "null";
  // The shortest digits that read back as the same double, then laid out in
  // plain or exponent form (plain pads with zeros, it never adds digits).
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  // to_chars does not terminate its output; the copy into a string supplies the NUL that atoi
  // relies on below.
  std::string sci(buf, ec == std::errc() ? end : buf);
  bool negative = !sci.empty() && sci[0] == '-';
  std::size_t e = sci.find('e');
  std::string mantissa = sci.substr(negative ? 1 : 0, e - (negative ? 1 : 0));
  int exponent = std::atoi(sci.c_str() + e + 1);
  // Digits without the point, so 65.5, which arrives as 6.55e+01, gives "655" with exponent 1.
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits += c;
  }
  double magnitude = std::fabs(value);
  std::string out = negative ? "-" : "";
  // Zero is excluded because it lies below the lower bound but must print as 0 or -0. The bounds
  // themselves fall on different sides: 1e-6 is plain, 1e21 has an exponent.
  if (magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21)) {
    out += digits.substr(0, 1);
    if (digits.size() > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += exponent < 0 ? '-' : '+';
    // Printing the exponent as an integer drops the leading zero of to_chars: 1e-07 becomes 1e-7.
    out += std::to_string(exponent < 0 ? -exponent : exponent);
    return out;
  }
  auto point = static_cast<long>(exponent) + 1;  // digits before the decimal point
  auto count = static_cast<long>(digits.size());
  // Three layouts by the position of the point. For 0.000001 it is -5, so five zeros precede the
  // digit; for 1e20 it is 21 with one digit, so twenty zeros follow; for 65.5 it is 2, which
  // splits "655" into 65 and 5.
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (point >= count) {
    out += digits;
    out.append(static_cast<std::size_t>(point - count), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

void write_to(std::string& out, const Value& value) {
  switch (value.kind()) {
    case Value::Kind::kNull:
      out += "null";
      return;
    case Value::Kind::kBool:
      out += value.as_bool() ? "true" : "false";
      return;
    case Value::Kind::kNumber:
      out += value.number_text();
      return;
    case Value::Kind::kString:
      write_string(out, value.as_string());
      return;
    case Value::Kind::kEncoded:
      // The pieces go out as they are, without escaping or checking, so they must already form one
      // valid value together.
      for (std::string_view piece : value.as_encoded().pieces()) out += piece;
      return;
    case Value::Kind::kArray: {
      out += '[';
      bool first = true;
      for (const Value& item : value.as_array()) {
        if (!first) out += ',';
        first = false;
        write_to(out, item);
      }
      out += ']';
      return;
    }
    case Value::Kind::kObject: {
      // Pointers are sorted instead of members, so the tree stays untouched and no value is
      // copied. A stable sort keeps duplicates of a name in their order, so the later one still
      // comes last.
      std::vector<const Member*> order;
      order.reserve(value.members().size());
      for (const Member& m : value.members()) order.push_back(&m);
      if (value.sorted_keys()) {
        // std::string compares as unsigned bytes, which is the byte order wanted.
        std::stable_sort(order.begin(), order.end(),
                         [](const Member* a, const Member* b) { return a->first < b->first; });
      }
      out += '{';
      bool first = true;
      for (const Member* m : order) {
        if (!first) out += ',';
        first = false;
        write_string(out, m->first);
        out += ':';
        write_to(out, m->second);
      }
      out += '}';
      return;
    }
  }
}

std::string write(const Value& value) {
  std::string out;
  write_to(out, value);
  return out;
}

namespace {

// Every member that matches `key` must pass `check`, not only the one that
// counts: a wrongly typed value fails the request wherever it stands. The last
// match counts; nullptr when there is none.
template <class Check>
halvane::Result<const Value*> last_checked(const Value& object, std::string_view key, Check check) {
  const Value* found = nullptr;
  // A value that is not an object is treated as having no such member, not as an error.
  if (!object.is_object()) return found;
  for (const Member& m : object.members()) {
    if (!key_matches(m.first, key)) continue;
    // Null skips the type check but still becomes the current match: {"n":5,"N":null} read for "n"
    // gives the empty value, not 5.
    if (!m.second.is_null()) {
      if (std::optional<halvane::Error> bad = check(m.second)) return *bad;
    }
    found = &m.second;
  }
  return found;
}

}  // namespace

halvane::Result<std::string> string_member(const Value& object, std::string_view key) {
  halvane::Result<const Value*> v = last_checked(object, key, [&](const Value& m) -> std::optional<halvane::Error> {
    if (!m.is_string()) return type_error(key, "a string", m);
    return std::nullopt;
  });
  if (!v.ok()) return v.error();
  // Absent and null are deliberately indistinguishable to the caller.
  if (*v == nullptr || (*v)->is_null()) return std::string();
  return (*v)->as_string();
}

halvane::Result<bool> bool_member(const Value& object, std::string_view key) {
  halvane::Result<const Value*> v = last_checked(object, key, [&](const Value& m) -> std::optional<halvane::Error> {
    if (!m.is_bool()) return type_error(key, "a boolean", m);
    return std::nullopt;
  });
  if (!v.ok()) return v.error();
  return *v != nullptr && (*v)->is_bool() && (*v)->as_bool();
}

halvane::Result<std::int64_t> int64_member(const Value& object, std::string_view key) {
  halvane::Result<const Value*> v = last_checked(object, key, [&](const Value& m) -> std::optional<halvane::Error> {
    if (!m.is_number()) return type_error(key, "an integer", m);
    // A separate message for numbers of the wrong form; it quotes the number as written, since its
    // type alone would not explain the refusal.
    if (!m.as_int64()) {
      return halvane::fail("JSON member \"" + std::string(key) +
                           "\" must be an integer without fraction or exponent within the signed 64-bit range, found " +
                           m.number_text());
    }
    return std::nullopt;
  });
  if (!v.ok()) return v.error();
  if (*v == nullptr || (*v)->is_null()) return std::int64_t{0};
  // The dereference holds because any non-null match has passed the as_int64 test in the check
  // above.
  return *(*v)->as_int64();
}

halvane::Result<std::vector<std::string>> string_array_member(const Value& object, std::string_view key) {
  halvane::Result<const Value*> v = last_checked(object, key, [&](const Value& m) -> std::optional<halvane::Error> {
    if (!m.is_array()) return type_error(key, "an array of strings", m);
    for (const Value& item : m.as_array()) {
      // Passes the item, not the array, so the message names the kind of the offending element.
      if (!item.is_string()) return type_error(key, "an array of strings", item);
    }
    return std::nullopt;
  });
  if (!v.ok()) return v.error();
  std::vector<std::string> out;
  if (*v == nullptr || (*v)->is_null()) return out;
  for (const Value& item : (*v)->as_array()) out.push_back(item.as_string());
  return out;
}

// The returned pointer refers into `object`, so it must not outlive that value or be kept across
// changes to its members.
halvane::Result<const Value*> object_member(const Value& object, std::string_view key) {
  halvane::Result<const Value*> v = last_checked(object, key, [&](const Value& m) -> std::optional<halvane::Error> {
    if (!m.is_object()) return type_error(key, "an object", m);
    return std::nullopt;
  });
  if (!v.ok()) return v.error();
  if (*v == nullptr || (*v)->is_null()) return static_cast<const Value*>(nullptr);
  return *v;
}

halvane::Result<const Value*> array_member(const Value& object, std::string_view key) {
  halvane::Result<const Value*> v = last_checked(object, key, [&](const Value& m) -> std::optional<halvane::Error> {
    if (!m.is_array()) return type_error(key, "an array", m);
    return std::nullopt;
  });
  if (!v.ok()) return v.error();
  if (*v == nullptr || (*v)->is_null()) return static_cast<const Value*>(nullptr);
  return *v;
}

}  // namespace brannock::json

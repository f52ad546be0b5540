/*
 * Reads small JSON records strictly into structs and writes two of them back as JSON. Each
 * deserialize function lists its fields with a name, a kind and a pointer into a local struct;
 * read_record() runs the parser, whose events RecordReader checks and stores straight through
 * those pointers. The first problem stops the parse and becomes the diagnostic, and the partly
 * filled struct is dropped. The order of a field list is also the order of the values in the array
 * form.
 */
#include "standard_update_records/records.h"

#include <array>
#include <exception>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

namespace halvane::updater {
namespace {

using nlohmann::json;

enum class Kind { kText, kU32, kU64 };

// Just the pointer that fits kind is set, which is why the lists below pass nullptr for the ones
// before it. The target must outlive the parse.
struct Field {
  const char* name;
  Kind kind;
  std::string* text = nullptr;
  std::uint32_t* u32 = nullptr;
  std::uint64_t* u64 = nullptr;
};

// SAX reader for one flat record: an object with exactly the record's keys,
// each once, or an array of its values in declared order. Everything the
// generic reader would accept beyond that (duplicates, extra keys, nesting,
// signed or fractional numbers) is refused here.
class RecordReader final : public nlohmann::json_sax<json> {
 public:
  // seen_ takes its size from the member fields_, not from the parameter, which has been moved
  // from by then. This relies on fields_ being declared before seen_.
  RecordReader(const char* record, std::vector<Field> fields)
      : record_(record), fields_(std::move(fields)), seen_(fields_.size(), false) {}

  const std::string& diagnostic() const { return diagnostic_; }

  bool null() override { return scalar_mismatch("null"); }
  bool boolean(bool) override { return scalar_mismatch("a boolean"); }
  bool number_integer(number_integer_t) override { return scalar_mismatch("a negative number"); }
  // The parser also reports whole numbers too large for 64 bits here, so 18446744073709551616 is
  // refused like 1.5 or 1e2.
  bool number_float(number_float_t, const string_t&) override {
    return scalar_mismatch("a number that is not an unsigned integer in range");
  }
  bool binary(binary_t&) override { return scalar_mismatch("binary data"); }

  bool number_unsigned(number_unsigned_t value) override {
    Field* f = target();
    if (f == nullptr) return false;
    if (f->kind == Kind::kText) return fail_value(*f, "a number");
    if (f->kind == Kind::kU32) {
      // 4294967295 still fits; 4294967296 is refused instead of being cut down to 0 by the cast.
      if (value > std::numeric_limits<std::uint32_t>::max()) return fail_value(*f, "a number out of range");
      *f->u32 = static_cast<std::uint32_t>(value);
    } else {
      *f->u64 = value;
    }
    return filled();
  }

  bool string(string_t& value) override {
    Field* f = target();
    if (f == nullptr) return false;
    if (f->kind != Kind::kText) return fail_value(*f, "a string");
    *f->text = value;
    return filled();
  }

  bool start_object(std::size_t) override {
    // depth_ is only ever 0 or 1: a second opening bracket inside the record is refused, so no
    // level below the first needs tracking.
    if (depth_ != 0) return nested();
    depth_ = 1;
    form_ = Form::kObject;
    return true;
  }

  bool key(string_t& name) override {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (name == fields_[i].name) {
        // A field counts as seen once its value has been stored, so the second occurrence of a key
        // is caught before it can overwrite the first value.
        if (seen_[i]) return fail(std::string("duplicate field `") + fields_[i].name + "`");
        // Remembers which field the next value belongs to; target() uses this index in the object
        // form.
        pending_ = i;
        return true;
      }
    }
    std::string expected;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      expected += (i == 0 ? "`" : ", `") + std::string(fields_[i].name) + "`";
    }
    return fail("unknown field `" + name + "`, expected one of " + expected);
  }

  bool end_object() override {
    // Missing fields are reported in declared order, so with several absent the first in the list
    // is named.
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (!seen_[i]) return fail(std::string("missing field `") + fields_[i].name + "`");
    }
    depth_ = 0;
    done_ = true;
    return true;
  }

  bool start_array(std::size_t) override {
    if (depth_ != 0) return nested();
    depth_ = 1;
    form_ = Form::kArray;
    return true;
  }

  bool end_array() override {
    // Catches arrays that are too short, the empty one included; a surplus value has already been
    // refused in target().
    if (next_index_ != fields_.size()) return wrong_length();
    depth_ = 0;
    done_ = true;
    return true;
  }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
    // Keeps an earlier, more specific message if there is one.
    if (diagnostic_.empty()) {
      diagnostic_ = std::string(record_) + ": " + ex.what() + " at byte " + std::to_string(position);
    }
    return false;
  }

  bool complete() const { return done_; }

 private:
  enum class Form { kNone, kObject, kArray };

  // Finds the field for the arriving value, or records the failure and returns nullptr. A bare
  // value such as 5 at the top level ends here with depth_ at 0, and an array value past the last
  // field is a wrong length.
  Field* target() {
    if (depth_ == 0) {
      fail(std::string("expected ") + record_);
      return nullptr;
    }
    if (form_ == Form::kObject) return &fields_[pending_];
    if (next_index_ >= fields_.size()) {
      wrong_length();
      return nullptr;
    }
    return &fields_[next_index_];
  }

  // Call it only after the value has been stored: it marks the object field as seen or moves on to
  // the next array position.
  bool filled() {
    if (form_ == Form::kObject) {
      seen_[pending_] = true;
    } else {
      ++next_index_;
    }
    return true;
  }

  bool scalar_mismatch(const char* found) {
    // Asking for the target first lets a misplaced value be reported as such, not as a wrong type.
    Field* f = target();
    if (f == nullptr) return false;
    return fail_value(*f, found);
  }

  bool nested() {
    Field* f = target();
    if (f == nullptr) return false;
    return fail_value(*f, "a nested value");
  }

  // A number given for origin yields "struct Policy: field `origin`: expected a string, found a
  // number".
  bool fail_value(const Field& f, const char* found) {
    const char* want = f.kind == Kind::kText  ? "a string"
                       : f.kind == Kind::kU32 ? "an unsigned 32-bit integer"
                                              : "an unsigned 64-bit integer";
    return fail(std::string("field `") + f.name + "`: expected " + want + ", found " + found);
  }

  bool wrong_length() {
    return fail(std::string(record_) + " with " + std::to_string(fields_.size()) +
                " elements: wrong number of elements");
  }

  // Returns false so that callbacks can return its result directly, which makes the parser stop.
  bool fail(std::string message) {
    if (diagnostic_.empty()) diagnostic_ = std::string(record_) + ": " + std::move(message);
    return false;
  }

  const char* record_;
  std::vector<Field> fields_;
  std::vector<bool> seen_;
  Form form_ = Form::kNone;
  int depth_ = 0;
  std::size_t pending_ = 0;
  std::size_t next_index_ = 0;
  bool done_ = false;
  std::string diagnostic_;
};

// Returns an empty text on success, otherwise the diagnostic.
std::string read_record(std::string_view text, const char* record, std::vector<Field> fields) {
  // The generic reader skips a byte-order mark; a record must not start with one.
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB &&
      static_cast<unsigned char>(text[2]) == 0xBF) {
    return std::string(record) + ": byte-order mark before the value";
  }
  RecordReader reader(record, std::move(fields));
  bool ok = false;
  try {
    // The last argument makes the parser demand the end of input after the value, so text
    // following a complete record is an error.
    ok = json::sax_parse(text.begin(), text.end(), &reader, json::input_format_t::json, true);
  } catch (const std::exception& e) {
    return std::string(record) + ": " + e.what();
  }
  // Both are needed: complete() is already true when trailing text makes the parse fail.
  if (ok && reader.complete()) return {};
  return reader.diagnostic().empty() ? std::string(record) + ": unreadable" : reader.diagnostic();
}

// Invalid UTF-8 is replaced by U+FFFD; with the default handler dump() would throw. Other
// non-ASCII characters are written as they are.
std::string json_text(const std::string& s) { return json(s).dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

// Checks names, count, kinds and number ranges, not what the texts say. Both an object with the
// three keys and an array such as ["o","k",5] are accepted.
Result<Policy> deserialize_policy(std::string_view text) {
  Policy p;
  std::string err = read_record(text, "struct Policy",
                                {{"origin", Kind::kText, &p.origin},
                                 {"publicKey", Kind::kText, &p.public_key},
                                 {"maxInstallerBytes", Kind::kU64, nullptr, nullptr, &p.max_installer_bytes}});
  if (!err.empty()) return fail(err);
  return p;
}

Result<Descriptor> deserialize_descriptor(std::string_view bytes) {
  Descriptor d;
  std::string err = read_record(bytes, "struct Descriptor",
                                {{"version", Kind::kText, &d.version},
                                 {"protocolMajor", Kind::kU32, nullptr, &d.protocol_major},
                                 {"url", Kind::kText, &d.url},
                                 {"bytes", Kind::kU64, nullptr, nullptr, &d.bytes},
                                 {"sha256", Kind::kText, &d.sha256}});
  if (!err.empty()) return fail(err);
  return d;
}

// Built by hand to keep the keys in the order that deserialize_descriptor() lists them; a json
// object would sort them by name and put bytes first.
std::string descriptor_to_json(const Descriptor& d) {
  return "{\"version\":" + json_text(d.version) + ",\"protocolMajor\":" + std::to_string(d.protocol_major) +
         ",\"url\":" + json_text(d.url) + ",\"bytes\":" + std::to_string(d.bytes) +
         ",\"sha256\":" + json_text(d.sha256) + "}";
}

std::string progress_to_json(const UpdateProgress& p) {
  // The cast makes percent print as a number, as in {"percent":42}.
  return "{\"percent\":" + std::to_string(static_cast<unsigned>(p.percent)) + "}";
}

}  // namespace halvane::updater

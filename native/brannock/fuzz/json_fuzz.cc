// libFuzzer target of the JSON readers: no input may crash them, whatever the
// tree reader accepts must write out and read back to the same text, and the
// pull reader must accept and refuse what the tree reader does, with the same
// fault description, its fast string paths reading what its general one does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/json.h"
#include "json/reader.h"

namespace {

using brannock::json::Reader;

bool walk(Reader& r) {
  const std::optional<Reader::Kind> kind = r.peek();
  if (!kind) return false;
  switch (*kind) {
    case Reader::Kind::kNull:
      return r.null_value();
    case Reader::Kind::kBool: {
      bool b = false;
      return r.boolean(b);
    }
    case Reader::Kind::kNumber: {
      std::string_view literal;
      return r.number(literal);
    }
    case Reader::Kind::kString: {
      const std::size_t start = r.position();
      std::string_view fast;
      const bool written = r.written_string(fast);
      r.rewind(start);
      std::string general;
      if (!r.string(general)) return false;
      if (written && general != fast) std::abort();
      return true;
    }
    case Reader::Kind::kArray:
      return r.array([&] { return walk(r); });
    case Reader::Kind::kObject:
      return r.object([&](const std::string&) { return walk(r); });
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = brannock::json::parse(text);
  if (value.ok()) {
    std::string once = brannock::json::write(*value);
    auto again = brannock::json::parse(once);
    if (!again.ok() || brannock::json::write(*again) != once) std::abort();
  }
  (void)brannock::json::parse_prefix(text);

  Reader pull(text);
  const bool pulled = walk(pull) && pull.finish();
  if (pulled != value.ok()) std::abort();
  if (!pulled && pull.error() != value.error().message) std::abort();
  Reader skipping(text);
  if ((skipping.skip() && skipping.finish()) != value.ok()) std::abort();
  return 0;
}

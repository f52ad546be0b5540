// libFuzzer entry: no input may crash the reader, and whatever it accepts
// must write out and read back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/json/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = brannock::json::parse(text);
  if (value.ok()) {
    std::string once = brannock::json::write(*value);
    auto again = brannock::json::parse(once);
    if (!again.ok() || brannock::json::write(*again) != once) std::abort();
  }
  (void)brannock::json::parse_prefix(text);
  return 0;
}

// libFuzzer target of the updater's policy reader: no input may crash it.
#include <string_view>

#include "standard_update_records/records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)halvane::updater::deserialize_policy(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}

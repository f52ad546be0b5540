// libFuzzer target of the update descriptor readers: no input may crash
// them, a descriptor read writes out and reads back to itself, and one that
// passes the checks is read the same by the plain reader.
#include <cstdlib>
#include <string_view>

#include "standard_update/policy.h"
#include "standard_update/validate_descriptor.h"
#include "standard_update_records/records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace halvane;
  using namespace halvane::updater;
  static const Policy kPolicy = load_policy();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Result<Descriptor> read = deserialize_descriptor(bytes);
  if (read) {
    const Result<Descriptor> again = deserialize_descriptor(descriptor_to_json(read.value()));
    if (!again || !(again.value() == read.value())) std::abort();
  }
  const std::string_view version = read ? std::string_view(read.value().version) : std::string_view("1.2.3");
  const std::uint32_t major = read ? read.value().protocol_major : 1;
  const Result<Descriptor> valid = validate_descriptor(bytes, version, major, "1.0.0", kPolicy);
  if (valid && (!read || !(valid.value() == read.value()))) std::abort();
  return 0;
}

// libFuzzer target of screenshot names: recognition and the pose a name
// carries; no input may crash them, a pose read is finite with a unit
// forward, and only recognised names carry one.
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "screenshot/screenshot_name.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brannock::screenshot;
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const bool recognised = is_screenshot_name(name);
  const auto pose = parse_screenshot_name(name);
  if (!pose) return 0;
  if (!recognised) std::abort();
  for (double v : {pose->x, pose->y, pose->z, pose->forward.x, pose->forward.z}) {
    if (!std::isfinite(v)) std::abort();
  }
  if (std::abs(std::hypot(pose->forward.x, pose->forward.z) - 1.0) > 1e-9) std::abort();
  return 0;
}

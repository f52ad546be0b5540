#pragma once

// Screenshot file names: recognition, the position and rotation they carry.

#include <cstdint>
#include <string>
#include <string_view>

#include "halvane/result.h"

namespace brannock::screenshot {

// True when the name matches the game's screenshot pattern (date, bracketed
// time, optional "_" payload, one or more " (n)" groups, ".png" in any case).
bool is_screenshot_name(std::string_view name);

// Lower-case hex SHA-256 of "name|mtime_ns|size".
std::string content_key(std::string_view name, std::int64_t mtime_ns, std::int64_t size);

struct Forward {
  double x = 0;
  double z = 0;
};

struct WorldPose {
  double x = 0, y = 0, z = 0;
  Forward forward;
};

// The world position and horizontal facing carried by a screenshot name.
halvane::Result<WorldPose> parse_screenshot_name(std::string_view name);

// World +z rotated by the quaternion, projected on the ground plane, unit length.
halvane::Result<Forward> horizontal_forward_from_quaternion(double qx, double qy, double qz, double qw);

}  // namespace brannock::screenshot

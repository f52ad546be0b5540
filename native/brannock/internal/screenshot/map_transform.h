#pragma once

// The one statement of how a world position lands on each map, in percent.

#include <optional>
#include <string_view>
#include <utility>

#include "halvane/result.h"
#include "screenshot/screenshot_name.h"

namespace brannock::screenshot {

struct MapTransform {
  double rotation_degrees;
  double x1, z1, x2, z2;  // two opposite world corners
};

// The verified transform of a map id (exact match), or nullopt.
std::optional<MapTransform> verified_map_transform(std::string_view map_id);

// (x cos t - z sin t, x sin t + z cos t), t = degrees in radians.
std::pair<double, double> rotate_point(double x, double z, double degrees);

struct MapCoordinate {
  double x = 0, y = 0, z = 0;
};

struct MapDirection {
  double x = 0, z = 0, yaw_degrees = 0;
};

halvane::Result<MapCoordinate> normalize_world_coordinate(std::string_view map_id, double world_x, double world_z);
halvane::Result<MapDirection> normalize_map_direction(std::string_view map_id, Forward forward);

}  // namespace brannock::screenshot

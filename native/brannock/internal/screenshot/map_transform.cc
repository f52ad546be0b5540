/*
 * Turns world positions and facings into map percentages and map directions. A map id picks a
 * rotation and two opposite world corners from a fixed table. A position is rotated together with
 * the corners and placed within the box they span, while a direction needs the rotation alone. An
 * id that is not in the table fails both.
 */
#include "screenshot/map_transform.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace brannock::screenshot {

namespace {

struct Entry {
  std::string_view id;
  MapTransform transform;
};

// Must stay equal to the rotation and world corners of the web app's map manifests.
constexpr Entry kVerifiedMapTransforms[] = {
    {"customs", {180, 698, -307, -372, 237}},           {"factory", {90, 77, -64.5, -65.5, 67.4}},
    {"icebreaker", {180, 77, -64.5, -65.5, 67.4}},      {"woods", {180, 646, -914, -761, 442}},
    {"shoreline", {180, 504, -415, -1056, 618}},        {"interchange", {180, 598, -442, -433, 426}},
    {"laboratory", {270, -80, -477, -287, -193}},       {"labyrinth", {270, -52, -37, 53, 76}},
    {"reserve", {180, 289, -293, -303, 244}},           {"lighthouse", {180, 515, -998, -545, 725}},
    {"streets-of-tarkov", {180, 323, -295, -280, 532}}, {"ground-zero", {180, 249, -124, -99, 364}},
    {"terminal", {180, 463, -580, -433, 475}},
};

}  // namespace

std::optional<MapTransform> verified_map_transform(std::string_view map_id) {
  for (const Entry& e : kVerifiedMapTransforms) {
    if (e.id == map_id) return e.transform;
  }
  return std::nullopt;
}

// Positive angles turn +x towards +z: (1, 0) by 90 degrees gives about (0, 1).
std::pair<double, double> rotate_point(double x, double z, double degrees) {
  // Computed for every angle, right angles included, so results match the
  // other implementations of this mapping to the last digit.
  double theta = std::numbers::pi * degrees / 180;
  double c = std::cos(theta);
  double s = std::sin(theta);
  return {x * c - z * s, x * s + z * c};
}

halvane::Result<MapCoordinate> normalize_world_coordinate(std::string_view map_id, double world_x, double world_z) {
  auto t = verified_map_transform(map_id);
  if (!t) return halvane::fail("verified map transform is unavailable");
  // A rotation can move the minimum or maximum to another corner, so all four are rotated before
  // the box is taken. For customs, 180 degrees turns x from -372..698 into about -698..372, and z
  // from -307..237 into about -237..307.
  const std::pair<double, double> corners[4] = {
      rotate_point(t->x1, t->z1, t->rotation_degrees), rotate_point(t->x1, t->z2, t->rotation_degrees),
      rotate_point(t->x2, t->z1, t->rotation_degrees), rotate_point(t->x2, t->z2, t->rotation_degrees)};
  double min_x = corners[0].first, max_x = corners[0].first;
  double min_z = corners[0].second, max_z = corners[0].second;
  for (const auto& [cx, cz] : corners) {
    min_x = std::min(min_x, cx);
    max_x = std::max(max_x, cx);
    min_z = std::min(min_z, cz);
    max_z = std::max(max_z, cz);
  }
  auto [rx, rz] = rotate_point(world_x, world_z, t->rotation_degrees);
  double u = (rx - min_x) / (max_x - min_x);
  // Measured down from the largest z, so v grows as the rotated z falls. On customs, world (163,
  // -35) rotates to about (-163, 35), which gives u = 535/1070 and v = 272/544, the middle of the
  // map.
  double v = (max_z - rz) / (max_z - min_z);
  // Must come before the range test: comparisons with NaN are false, so NaN would pass it. The
  // range itself includes the edges 0 and 1.
  if (!std::isfinite(u) || !std::isfinite(v)) return halvane::fail("map coordinate transform failed");
  if (u < 0 || u > 1 || v < 0 || v > 1) return halvane::fail("screenshot coordinate is outside the selected Map");
  return MapCoordinate{100 * u, 100 * v, 0};
}

halvane::Result<MapDirection> normalize_map_direction(std::string_view map_id, Forward forward) {
  auto t = verified_map_transform(map_id);
  if (!t) return halvane::fail("verified map transform is unavailable");
  auto [rx, rz] = rotate_point(forward.x, forward.z, t->rotation_degrees);
  double length = std::hypot(rx, rz);
  double x = rx / length;
  double z = rz / length;
  // With x as the first argument the angle runs from +z towards +x: +z gives 0 and +x gives 90.
  // Adding 360 before fmod brings negative angles into range, so -90 becomes 270.
  double yaw = std::fmod(std::atan2(x, z) * 180 / std::numbers::pi + 360, 360);
  return MapDirection{x, z, yaw};
}

}  // namespace brannock::screenshot

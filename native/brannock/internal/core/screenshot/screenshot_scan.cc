/*
 * Turns a folder of screenshots into at most one new map position, read from the name of the
 * newest one. The folder is listed, filtered by name and sorted by time, and the last candidate is
 * then weighed against the baseline key, the settle delay and an age limit before its name is
 * parsed. No state is kept between calls: progress lives in the baseline key that comes in as an
 * argument and goes out in the result.
 */
#include "core/screenshot/screenshot_scan.h"

#include <algorithm>

#include "core/fs/windows_path.h"
#include "core/screenshot/screenshot_name.h"
#include "core/screenshot/validate_directory.h"
#include "core/time/utc_text.h"

namespace brannock::screenshot {

Result<std::vector<Candidate>> recognized_screenshot_candidates(const fs::FileSystem& files,
                                                              std::string_view folder) {
  auto root = validate_directory(files, folder);
  if (!root.ok()) return root.error();
  auto entries = files.list(*root);
  if (!entries.ok()) return fail(std::string(kFolderNotAccessible));
  std::vector<Candidate> out;
  for (const fs::DirEntry& entry : *entries) {
    // Without a status there is no time to sort by and no size for the key, so such entries are
    // passed over instead of failing the scan.
    if (!entry.status_ok || entry.status.is_directory) continue;
    if (!is_screenshot_name(entry.name)) continue;
    Candidate c;
    c.name = entry.name;
    c.path = winpath::join(*root, entry.name);
    c.mtime_ns = entry.status.mtime_ns;
    c.size = entry.status.size;
    c.key = content_key(c.name, c.mtime_ns, c.size);
    out.push_back(std::move(c));
  }
  // Oldest first, with equal times ordered by name, so the result does not depend on listing
  // order. scan_screenshots relies on the newest being at the back.
  std::sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) {
    if (a.mtime_ns != b.mtime_ns) return a.mtime_ns < b.mtime_ns;
    return a.name < b.name;
  });
  return out;
}

namespace {

std::optional<ScreenshotPosition> derive_position(const fs::FileSystem& files, const Candidate& newest,
                                                  std::string_view map_id) {
  // Looks at the path again because the screenshot may have been removed since the folder was
  // listed.
  auto status = files.stat(newest.path);
  if (!status.ok() || status->is_directory) return std::nullopt;
  auto pose = parse_screenshot_name(newest.name);
  if (!pose.ok()) return std::nullopt;
  auto coordinate = normalize_world_coordinate(map_id, pose->x, pose->z);
  if (!coordinate.ok()) return std::nullopt;
  auto direction = normalize_map_direction(map_id, pose->forward);
  if (!direction.ok()) return std::nullopt;
  return ScreenshotPosition{std::string(map_id), *coordinate, *direction,
                            timetext::utc_text(newest.mtime_ns), newest.key};
}

}  // namespace

Result<ScanResult> scan_screenshots(const fs::FileSystem& files, const platform::Clock& clock,
                                   std::string_view folder, std::string_view map_id,
                                   std::string_view baseline_key, std::int64_t settle_delay_ns) {
  auto listed = recognized_screenshot_candidates(files, folder);
  if (!listed.ok()) return listed.error();
  const std::vector<Candidate>& candidates = *listed;
  ScanResult result;
  result.recognized_count = static_cast<std::int64_t>(candidates.size());
  if (candidates.empty()) {
    // An empty folder gets the kEmptyBaseline marker instead of an empty key. Otherwise the first
    // screenshot to arrive later would be taken for a first scan below and yield no position.
    result.baseline_key = baseline_key.empty() ? std::string(kEmptyBaseline) : std::string(baseline_key);
    return result;
  }
  const Candidate& newest = candidates.back();
  // A first scan just adopts the newest screenshot, so one taken earlier is not reported as a new
  // position.
  if (baseline_key.empty() || newest.key == baseline_key) {
    result.baseline_key = newest.key;
    return result;
  }
  std::int64_t now = clock.now_ns();
  // Too fresh, or stamped later than the clock: the old baseline is handed back so that a later
  // scan meets the same screenshot again. With a delay of 500 ms, one that is 200 ms old waits.
  // The first test also keeps the subtraction from going negative.
  if (newest.mtime_ns > now || now - newest.mtime_ns < settle_delay_ns) {
    result.baseline_key = std::string(baseline_key);
    return result;
  }
  // From here the baseline moves on even if no position comes out, so a name that cannot be parsed
  // is not tried again on the next scan.
  result.baseline_key = newest.key;
  bool baseline_listed = std::any_of(candidates.begin(), candidates.end(),
                                     [&](const Candidate& c) { return c.key == baseline_key; });
  // When the baseline screenshot is gone from the list, the newest one left may be an old one that
  // deletion brought to the back, so past the age limit it gives no position. The empty-folder
  // marker is exempt, as it never matches a listed screenshot.
  if (!baseline_listed && baseline_key != kEmptyBaseline &&
      now - newest.mtime_ns > kLostBaselineFreshness_ns) {
    return result;
  }
  result.position = derive_position(files, newest, map_id);
  return result;
}

json::Value to_json(const ScanResult& result) {
  json::Value data = json::Value::object();
  data.set("baselineKey", result.baseline_key);
  data.set("recognizedCount", result.recognized_count);
  // Without a position the member is left out altogether, not written as null.
  if (result.position) {
    const ScreenshotPosition& p = *result.position;
    json::Value coordinate = json::Value::object();
    coordinate.set("x", p.coordinate.x).set("y", p.coordinate.y).set("z", p.coordinate.z);
    json::Value direction = json::Value::object();
    direction.set("x", p.direction.x).set("z", p.direction.z).set("yawDegrees", p.direction.yaw_degrees);
    json::Value position = json::Value::object();
    position.set("mapId", p.map_id)
        .set("coordinate", std::move(coordinate))
        .set("direction", std::move(direction))
        .set("updatedAt", p.updated_at)
        .set("eventKey", p.event_key);
    data.set("position", std::move(position));
  }
  return data;
}

}  // namespace brannock::screenshot

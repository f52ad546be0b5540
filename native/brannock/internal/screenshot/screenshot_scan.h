#pragma once

// "scan-screenshots": the newest settled screenshot becomes the player's
// position, once; the caller carries the baseline key between calls.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fs/file_system.h"
#include "halvane/result.h"
#include "json/json.h"
#include "platform/clock.h"
#include "screenshot/map_transform.h"

namespace brannock::screenshot {

inline constexpr std::string_view kEmptyBaseline = "__empty__";

// A baseline that is not in the folder any more (the file was deleted) leaves
// us unable to tell whether the newest file left is newer than it. A newest
// file older than this is taken as one seen before: it moves the baseline but
// yields no position.
inline constexpr std::int64_t kLostBaselineFreshnessNs = 120'000'000'000;

// A recognised screenshot as listed; its path and content key are made
// only for the one a reply names.
struct Candidate {
  std::string name;
  std::int64_t mtime_ns = 0;
  std::int64_t size = 0;
};

// Recognised screenshots directly in the folder, oldest first (equal times by name).
halvane::Result<std::vector<Candidate>> recognized_screenshot_candidates(const fs::FileSystem& files,
                                                                         std::string_view folder);

struct ScreenshotPosition {
  std::string map_id;
  MapCoordinate coordinate;
  MapDirection direction;
  std::string updated_at;
  std::string event_key;
};

struct ScanResult {
  std::string baseline_key;
  std::int64_t recognized_count = 0;
  std::optional<ScreenshotPosition> position;
};

halvane::Result<ScanResult> scan_screenshots(const fs::FileSystem& files, const platform::Clock& clock,
                                             std::string_view folder, std::string_view map_id,
                                             std::string_view baseline_key, std::int64_t settle_delay_ns);

json::Value to_json(const ScanResult& result);

}  // namespace brannock::screenshot

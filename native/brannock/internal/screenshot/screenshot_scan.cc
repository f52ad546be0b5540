#include "screenshot/screenshot_scan.h"

#include <algorithm>

#include "fs/windows_path.h"
#include "screenshot/screenshot_name.h"
#include "screenshot/validate_directory.h"
#include "time/utc_text.h"

namespace brannock::screenshot {

namespace {

// The recognised screenshots of a folder as listed, in listing order, their
// names side by side in one text: a folder of thousands costs no allocation
// per name.
class Listing {
 public:
  struct Entry {
    std::size_t offset = 0;
    std::size_t length = 0;
    std::int64_t mtime_ns = 0;
    std::int64_t size = 0;
  };

  void add(std::string_view name, const fs::FileStatus& status) {
    entries_.push_back(Entry{names_.size(), name.size(), status.mtime_ns, status.size});
    names_.append(name);
  }
  std::string_view name(const Entry& e) const { return std::string_view(names_).substr(e.offset, e.length); }
  const std::vector<Entry>& entries() const { return entries_; }

  // The listing's order of age: by time, equal times by name in byte order.
  bool older(const Entry& a, const Entry& b) const {
    if (a.mtime_ns != b.mtime_ns) return a.mtime_ns < b.mtime_ns;
    return name(a) < name(b);
  }

 private:
  std::string names_;
  std::vector<Entry> entries_;
};

struct ListedFolder {
  std::string root;  // the folder's cleaned path
  Listing listing;
};

halvane::Result<ListedFolder> list_recognized(const fs::FileSystem& files, std::string_view folder) {
  auto root = validate_directory(files, folder);
  if (!root.ok()) return root.error();
  ListedFolder out{std::move(*root), {}};
  halvane::Status listed =
      files.list_files(out.root, is_screenshot_name,
                       [&](std::string_view name, const fs::FileStatus& status) { out.listing.add(name, status); });
  if (!listed.ok()) return halvane::fail(std::string(kFolderNotAccessible));
  return out;
}

}  // namespace

halvane::Result<std::vector<Candidate>> recognized_screenshot_candidates(const fs::FileSystem& files,
                                                                         std::string_view folder) {
  auto listed = list_recognized(files, folder);
  if (!listed.ok()) return listed.error();
  const Listing& listing = listed->listing;
  std::vector<Listing::Entry> entries = listing.entries();
  std::sort(entries.begin(), entries.end(),
            [&](const Listing::Entry& a, const Listing::Entry& b) { return listing.older(a, b); });
  std::vector<Candidate> out;
  out.reserve(entries.size());
  for (const Listing::Entry& e : entries) out.push_back(Candidate{std::string(listing.name(e)), e.mtime_ns, e.size});
  return out;
}

namespace {

std::optional<ScreenshotPosition> derive_position(const fs::FileSystem& files, std::string_view root,
                                                  std::string_view name, std::int64_t mtime_ns, std::string key,
                                                  std::string_view map_id) {
  auto status = files.stat(winpath::join(root, name));
  if (!status.ok() || status->is_directory) return std::nullopt;
  auto pose = parse_screenshot_name(name);
  if (!pose.ok()) return std::nullopt;
  auto coordinate = normalize_world_coordinate(map_id, pose->x, pose->z);
  if (!coordinate.ok()) return std::nullopt;
  auto direction = normalize_map_direction(map_id, pose->forward);
  if (!direction.ok()) return std::nullopt;
  return ScreenshotPosition{std::string(map_id), *coordinate, *direction, timetext::utc_text(mtime_ns), std::move(key)};
}

// The newest recognised screenshot of a folder and how many there are, from
// one pass that keeps nothing else: a folder of thousands costs no memory or
// copying per name.
struct Newest {
  std::string root;  // the folder's cleaned path
  std::int64_t count = 0;
  std::string name;
  std::int64_t mtime_ns = 0;
  std::int64_t size = 0;
};

halvane::Result<Newest> newest_recognized(const fs::FileSystem& files, std::string_view folder) {
  auto root = validate_directory(files, folder);
  if (!root.ok()) return root.error();
  Newest out;
  out.root = std::move(*root);
  halvane::Status listed =
      files.list_files(out.root, is_screenshot_name, [&](std::string_view name, const fs::FileStatus& status) {
        // The listing's order of age: by time, equal times by name in byte order.
        if (out.count++ == 0 || status.mtime_ns > out.mtime_ns ||
            (status.mtime_ns == out.mtime_ns && name > std::string_view(out.name))) {
          out.name.assign(name);
          out.mtime_ns = status.mtime_ns;
          out.size = status.size;
        }
      });
  if (!listed.ok()) return halvane::fail(std::string(kFolderNotAccessible));
  return out;
}

// Whether a recognised screenshot of the folder has this content key. Only a
// baseline that is no longer the newest asks, so the folder is listed again
// rather than kept from the first pass; a folder gone meanwhile has none.
bool has_key(const fs::FileSystem& files, const std::string& root, std::string_view key) {
  bool found = false;
  halvane::Status listed =
      files.list_files(root, is_screenshot_name, [&](std::string_view name, const fs::FileStatus& status) {
        if (!found && content_key(name, status.mtime_ns, status.size) == key) found = true;
      });
  return listed.ok() && found;
}

}  // namespace

halvane::Result<ScanResult> scan_screenshots(const fs::FileSystem& files, const platform::Clock& clock,
                                             std::string_view folder, std::string_view map_id,
                                             std::string_view baseline_key, std::int64_t settle_delay_ns) {
  auto listed = newest_recognized(files, folder);
  if (!listed.ok()) return listed.error();
  const Newest& newest = *listed;
  ScanResult result;
  result.recognized_count = newest.count;
  if (newest.count == 0) {
    result.baseline_key = baseline_key.empty() ? std::string(kEmptyBaseline) : std::string(baseline_key);
    return result;
  }
  std::string newest_key = content_key(newest.name, newest.mtime_ns, newest.size);
  if (baseline_key.empty() || newest_key == baseline_key) {
    result.baseline_key = std::move(newest_key);
    return result;
  }
  std::int64_t now = clock.now_ns();
  if (newest.mtime_ns > now || now - newest.mtime_ns < settle_delay_ns) {
    result.baseline_key = std::string(baseline_key);
    return result;
  }
  result.baseline_key = newest_key;
  if (baseline_key != kEmptyBaseline && now - newest.mtime_ns > kLostBaselineFreshnessNs &&
      !has_key(files, newest.root, baseline_key)) {
    return result;
  }
  result.position = derive_position(files, newest.root, newest.name, newest.mtime_ns, std::move(newest_key), map_id);
  return result;
}

json::Value to_json(const ScanResult& result) {
  json::Value data = json::Value::object();
  data.set("baselineKey", result.baseline_key);
  data.set("recognizedCount", result.recognized_count);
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

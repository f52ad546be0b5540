/*
 * Runs a folder's file collection on a background thread and hands the result to a scan that asks
 * for the same folder. The thread publishes its result under the lock, wakes a waiting `take`,
 * then stays parked until the destructor releases it. The folder to start with is guessed from the
 * tail of the raw request text.
 */
#include "logs/collection_ahead.h"

#include <system_error>
#include <utility>

#include "json/reader.h"

namespace brannock::logs {

CollectionAhead::CollectionAhead(const fs::FileSystem& fs, std::string folder) : folder_(std::move(folder)) {
  try {
    thread_ = std::thread([this, &fs] {
      // The walk runs without the lock, which is held only to publish. `fs` is captured by
      // reference and must outlive this object.
      halvane::Result<CollectedLogFiles> collected = collect_log_files(fs, folder_, {});
      std::unique_lock<std::mutex> held(lock_);
      collected_ = std::move(collected);
      done_ = true;
      changed_.notify_all();
      changed_.wait(held, [this] { return ending_; });
    });
  } catch (const std::system_error&) {
    // Collected when the scan asks for it, as without this.
  }
}

CollectionAhead::~CollectionAhead() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> held(lock_);
    // Set under the lock so the thread cannot miss it between testing and waiting. If the walk is
    // still running, the thread finds it set and ends without parking.
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

// Blocks until the walk is done. The pointer stays valid while this object lives. `taken_` is read
// before locking, so calls must come from one thread.
const halvane::Result<CollectedLogFiles>* CollectionAhead::take(std::string_view folder) {
  if (!thread_.joinable() || folder != folder_ || taken_) return nullptr;
  std::unique_lock<std::mutex> held(lock_);
  changed_.wait(held, [this] { return done_; });
  taken_ = true;
  return &*collected_;
}

std::optional<std::string> folder_near_end(std::string_view request) {
  // After the folder come only the targeted paths and the family switch.
  constexpr std::size_t kTail = std::size_t{64} * 1024;
  const std::string_view tail = request.substr(request.size() > kTail ? request.size() - kTail : 0);
  constexpr std::string_view kFolder = "\"folder\":";
  const std::size_t at = tail.rfind(kFolder);
  if (at == std::string_view::npos) return std::nullopt;
  json::Reader folder_value(tail.substr(at + kFolder.size()));
  std::string folder;
  if (!folder_value.string(folder)) return std::nullopt;
  const std::string_view rest = tail.substr(at + kFolder.size() + folder_value.position());
  constexpr std::string_view kTargets = "\"relativePaths\":";
  const std::size_t targets = rest.find(kTargets);
  if (targets != std::string_view::npos) {
    json::Reader paths(rest.substr(targets + kTargets.size()));
    std::size_t count = 0;
    // Null or an empty array means the whole folder; a listed path, or a value of another kind,
    // gives no guess.
    const bool read = paths.peek() == json::Reader::Kind::kNull ? paths.null_value() : paths.array([&] {
      ++count;
      return paths.skip();
    });
    if (!read || count != 0) return std::nullopt;
  }
  return folder;
}

}  // namespace brannock::logs

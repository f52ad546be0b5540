/*
 * Stores an installer through a background thread and gives it its final name only once it is
 * complete. append() queues copies of the chunks under mu_, and run() takes them out in order,
 * hashes them and writes them to the part file. finish() joins the thread before it reads the
 * digest, length and error flag, which therefore need no lock, and commit() renames the file. The
 * calls go open(), append(), finish(), commit(); destruction without a commit removes the part.
 */
#include "standard_update_cache/pending_installer.h"
#include "standard_update_cache/pending_file.h"
#include "standard_update_records/error_codes.h"

namespace halvane::updater {
namespace {

constexpr std::uint64_t kWriteBackBytes = 4u << 20;

}  // namespace

// The thread starts inside the initializer list and uses the other members at once, so thread_
// must stay the last one declared. Only the paths are copied from the lock; the caller has to keep
// the lock itself held.
PendingInstallerWriter::PendingInstallerWriter(const OperationLock& lock, int fd)
    : part_(pending_file::path_text(lock.cache_dir() / "pending.part")),
      exe_(pending_file::path_text(lock.cache_dir() / "pending.exe")), dir_(pending_file::path_text(lock.cache_dir())),
      fd_(fd), thread_([this] { run(); }) {}

PendingInstallerWriter::~PendingInstallerWriter() {
  stop_thread();
  if (!committed_) discard();
}

void PendingInstallerWriter::append(std::string_view chunk) {
  if (chunk.empty()) return;
  {
    std::lock_guard<std::mutex> held(mu_);
    queue_.emplace_back(chunk);
  }
  ready_.notify_one();
}

// Hashes and writes whatever has arrived, in order. After a failed write it
// keeps hashing, so the caller can still tell a bad download from a bad disk.
void PendingInstallerWriter::run() {
  std::deque<std::string> batch;
  for (;;) {
    {
      std::unique_lock<std::mutex> held(mu_);
      ready_.wait(held, [this] { return !queue_.empty() || closing_; });
      // An empty queue here means closing_ is set. Chunks queued before closing are thus still
      // processed before the thread ends.
      if (queue_.empty()) return;
      // The swap keeps the mutex only for a moment, so append() does not wait for the disk.
      batch.swap(queue_);
    }
    for (const auto& chunk : batch) {
      digest_.update(chunk.data(), chunk.size());
      length_ += chunk.size();
      if (!write_failed_ && !pending_file::write_all(fd_, chunk)) write_failed_ = true;
    }
    batch.clear();
    // With chunks of 3 MiB and 2 MiB in separate batches, the first stays below the 4 MiB limit;
    // the second brings the total to 5 MiB and starts write-back for all 5.
    if (!write_failed_ && length_ - flushed_ >= kWriteBackBytes) {
      pending_file::start_write_back(fd_, flushed_, length_ - flushed_);
      flushed_ = length_;
    }
  }
}

// Can be called again: after the join the thread is no longer joinable, so the destructor may
// follow finish(). Setting closing_ under the mutex keeps the wake-up from being lost.
void PendingInstallerWriter::stop_thread() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> held(mu_);
    closing_ = true;
  }
  ready_.notify_one();
  thread_.join();
}

void PendingInstallerWriter::discard() {
  if (fd_ >= 0) pending_file::close(fd_);
  fd_ = -1;
  pending_file::remove(part_);
}

// Call it once: a second call finds fd_ at -1 and resets stored_ to false, so commit() would then
// fail.
PendingInstallerWriter::Written PendingInstallerWriter::finish() {
  stop_thread();
  Written w;
  w.length = length_;
  w.sha256 = digest_.hex();
  bool ok = fd_ >= 0 && !write_failed_ && pending_file::flush(fd_);
  if (fd_ >= 0 && !pending_file::close(fd_)) ok = false;
  fd_ = -1;
  stored_ = ok;
  w.stored = ok;
  return w;
}

Status PendingInstallerWriter::commit() {
  if (!stored_ || !pending_file::replace(part_, exe_)) {
    discard();
    return fail(code::kCache);
  }
  committed_ = true;
  // Make the rename itself durable; the installer is complete either way.
  pending_file::sync_folder(dir_);
  return Ok{};
}

Status store_pending_installer(const OperationLock& lock, std::string_view installer) {
  auto writer = PendingInstallerWriter::open(lock);
  // On the early returns below, the writer's destructor removes the part.
  if (!writer) return writer.error();
  writer.value()->append(installer);
  if (!writer.value()->finish().stored) return fail(code::kCache);
  return writer.value()->commit();
}

}  // namespace halvane::updater

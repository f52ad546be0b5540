#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "error_codes.h"
#include "pending_installer.h"

namespace halvane::updater {
namespace {

bool write_all(int fd, std::string_view data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

constexpr std::uint64_t kWriteBackBytes = 4u << 20;

}  // namespace

Result<std::unique_ptr<PendingInstallerWriter>> PendingInstallerWriter::open(const OperationLock& lock) {
  using Opened = Result<std::unique_ptr<PendingInstallerWriter>>;
  const auto part = lock.cache_dir() / "pending.part";
  // Executable by the owner: the install step starts this very file.
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0700);
  // No sharing while it is written (advisory on Linux).
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fchmod(fd, 0700) != 0) {
    if (fd >= 0) ::close(fd);
    ::unlink(part.c_str());
    return Opened::failure(code::kCache);
  }
  return Opened(std::unique_ptr<PendingInstallerWriter>(new PendingInstallerWriter(lock, fd)));
}

PendingInstallerWriter::PendingInstallerWriter(const OperationLock& lock, int fd)
    : part_((lock.cache_dir() / "pending.part").string()),
      exe_((lock.cache_dir() / "pending.exe").string()),
      dir_(lock.cache_dir().string()),
      fd_(fd),
      thread_([this] { run(); }) {}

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
      if (queue_.empty()) return;
      batch.swap(queue_);
    }
    for (const auto& chunk : batch) {
      digest_.update(chunk.data(), chunk.size());
      length_ += chunk.size();
      if (!write_failed_ && !write_all(fd_, chunk)) write_failed_ = true;
    }
    batch.clear();
    // Start the write-back of what is complete, so the final flush has
    // little left to do.
    if (!write_failed_ && length_ - flushed_ >= kWriteBackBytes) {
      ::sync_file_range(fd_, static_cast<off_t>(flushed_), static_cast<off_t>(length_ - flushed_),
                        SYNC_FILE_RANGE_WRITE);
      flushed_ = length_;
    }
  }
}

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
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  ::unlink(part_.c_str());
}

PendingInstallerWriter::Written PendingInstallerWriter::finish() {
  stop_thread();
  Written w;
  w.length = length_;
  w.sha256 = digest_.hex();
  bool ok = fd_ >= 0 && !write_failed_ && ::fsync(fd_) == 0;
  if (fd_ >= 0 && ::close(fd_) != 0) ok = false;
  fd_ = -1;
  stored_ = ok;
  w.stored = ok;
  return w;
}

Status PendingInstallerWriter::commit() {
  if (!stored_ || std::rename(part_.c_str(), exe_.c_str()) != 0) {
    discard();
    return failed(code::kCache);
  }
  committed_ = true;
  // Make the rename itself durable; the installer is complete either way.
  int dir = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return success();
}

Status store_pending_installer(const OperationLock& lock, std::string_view installer) {
  auto writer = PendingInstallerWriter::open(lock);
  if (!writer) return failed(writer.error());
  writer.value()->append(installer);
  if (!writer.value()->finish().stored) return failed(code::kCache);
  return writer.value()->commit();
}

}  // namespace halvane::updater

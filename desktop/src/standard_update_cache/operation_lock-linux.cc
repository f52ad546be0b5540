#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "error_codes.h"
#include "operation_lock.h"

namespace halvane::updater {

OperationLock::OperationLock(OperationLock&& other) noexcept
    : cache_dir_(std::move(other.cache_dir_)), lock_fd_(other.lock_fd_) {
  other.lock_fd_ = -1;
}

OperationLock& OperationLock::operator=(OperationLock&& other) noexcept {
  if (this != &other) {
    if (lock_fd_ >= 0) ::close(lock_fd_);
    cache_dir_ = std::move(other.cache_dir_);
    lock_fd_ = other.lock_fd_;
    other.lock_fd_ = -1;
  }
  return *this;
}

OperationLock::~OperationLock() {
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

Result<OperationLock> acquire_operation_lock(const std::filesystem::path& cache_dir) {
  auto cache_failure = [] { return Result<OperationLock>::failure(code::kCache); };
  std::error_code ec;
  std::filesystem::create_directories(cache_dir, ec);
  if (ec || !std::filesystem::is_directory(cache_dir, ec)) return cache_failure();

  const auto lock_path = cache_dir / "operation.lock";
  int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return cache_failure();
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    int err = errno;
    if (err == EINTR) continue;
    ::close(fd);
    if (err == EWOULDBLOCK) return Result<OperationLock>::failure(code::kOtherUpdate);
    return cache_failure();
  }
  OperationLock lock(cache_dir, fd);

  // A "pending.part" can only be left by a run that died while storing.
  const auto part = cache_dir / "pending.part";
  if (::unlink(part.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR) {
    return cache_failure();  // `lock` closes the handle on the way out
  }
  return lock;
}

}  // namespace halvane::updater

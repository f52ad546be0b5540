/*
 * Takes the cache folder's lock and ties it to an object that closes it on destruction. Acquiring
 * goes in a fixed order: make the folder, lock, then clear the leftover part file. Moves hand the
 * descriptor on, and -1 marks an object that holds nothing.
 */
#include "standard_update_cache/operation_lock.h"

#include <system_error>

#include "standard_update_cache/lock_file.h"
#include "standard_update_records/error_codes.h"

namespace halvane::updater {

OperationLock::OperationLock(OperationLock&& other) noexcept
    : cache_dir_(std::move(other.cache_dir_)), lock_fd_(other.lock_fd_) {
  // Without this both objects would close the same descriptor.
  other.lock_fd_ = -1;
}

OperationLock& OperationLock::operator=(OperationLock&& other) noexcept {
  if (this != &other) {
    // The lock held so far is given up before the other is taken over.
    if (lock_fd_ >= 0) lock_file::close(lock_fd_);
    cache_dir_ = std::move(other.cache_dir_);
    lock_fd_ = other.lock_fd_;
    other.lock_fd_ = -1;
  }
  return *this;
}

OperationLock::~OperationLock() {
  if (lock_fd_ >= 0) lock_file::close(lock_fd_);
}

Result<OperationLock> acquire_operation_lock(const std::filesystem::path& cache_dir) {
  auto cache_failure = [] { return fail(code::kCache); };
  std::error_code ec;
  std::filesystem::create_directories(cache_dir, ec);
  if (ec || !std::filesystem::is_directory(cache_dir, ec)) return cache_failure();

  auto fd = lock_file::open_held(cache_dir / "operation.lock");
  if (!fd.ok()) return fd.error();
  OperationLock lock(cache_dir, fd.value());

  // A "pending.part" can only be left by a run that died while storing.
  if (!lock_file::remove_if_present(cache_dir / "pending.part")) {
    return cache_failure();  // `lock` closes the handle on the way out
  }
  return lock;
}

}  // namespace halvane::updater

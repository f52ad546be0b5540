// The cross-process lock of the update cache folder ("operation.lock").
#pragma once

#include <filesystem>
#include <string_view>

#include "halvane/result.h"

namespace halvane::updater {

// Holds "operation.lock" open so that no other opener can hold it (an
// exclusive flock on Linux, a file opened without sharing on Windows).
// Dropping it closes the file, which frees the lock; the file stays. The
// handle is not inherited, so an installer started while the lock is held
// does not keep it.
class OperationLock {
 public:
  OperationLock(std::filesystem::path cache_dir, int lock_fd) : cache_dir_(std::move(cache_dir)), lock_fd_(lock_fd) {}
  OperationLock(OperationLock&& other) noexcept;
  OperationLock& operator=(OperationLock&& other) noexcept;
  OperationLock(const OperationLock&) = delete;
  OperationLock& operator=(const OperationLock&) = delete;
  ~OperationLock();

  const std::filesystem::path& cache_dir() const { return cache_dir_; }
  int lock_fd() const { return lock_fd_; }

 private:
  std::filesystem::path cache_dir_;
  int lock_fd_ = -1;
};

// Creates the folder, takes the lock and removes a leftover "pending.part".
// "other-update" when another open handle holds the lock, else "cache".
Result<OperationLock> acquire_operation_lock(const std::filesystem::path& cache_dir);

}  // namespace halvane::updater

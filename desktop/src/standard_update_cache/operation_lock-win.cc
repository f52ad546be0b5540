#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <system_error>

#include "cache_files-win.h"
#include "error_codes.h"
#include "operation_lock.h"

namespace halvane::updater {

// The lock is "operation.lock" opened with no sharing at all: a second open
// anywhere fails with a sharing violation until this handle closes. The
// handle is not inheritable, so an installer started meanwhile does not keep
// it; it is carried as a C runtime descriptor to keep the class's shape.

OperationLock::OperationLock(OperationLock&& other) noexcept
    : cache_dir_(std::move(other.cache_dir_)), lock_fd_(other.lock_fd_) {
  other.lock_fd_ = -1;
}

OperationLock& OperationLock::operator=(OperationLock&& other) noexcept {
  if (this != &other) {
    if (lock_fd_ >= 0) ::_close(lock_fd_);
    cache_dir_ = std::move(other.cache_dir_);
    lock_fd_ = other.lock_fd_;
    other.lock_fd_ = -1;
  }
  return *this;
}

OperationLock::~OperationLock() {
  if (lock_fd_ >= 0) ::_close(lock_fd_);
}

Result<OperationLock> acquire_operation_lock(const std::filesystem::path& cache_dir) {
  auto cache_failure = [] { return Result<OperationLock>::failure(code::kCache); };
  std::error_code ec;
  std::filesystem::create_directories(cache_dir, ec);
  if (ec || !std::filesystem::is_directory(cache_dir, ec)) return cache_failure();

  const auto lock_path = cache_dir / "operation.lock";
  HANDLE h = CreateFileW(lock_path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD err = GetLastError();
    if (err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION) {
      return Result<OperationLock>::failure(code::kOtherUpdate);
    }
    return cache_failure();
  }
  int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR);
  if (fd < 0) {
    CloseHandle(h);
    return cache_failure();
  }
  OperationLock lock(cache_dir, fd);

  // A "pending.part" can only be left by a run that died while storing.
  const auto part = cache_dir / "pending.part";
  DWORD err = delete_cache_file(part.c_str());
  if (err != ERROR_SUCCESS && !is_absent_error(err)) return cache_failure();
  return lock;
}

}  // namespace halvane::updater

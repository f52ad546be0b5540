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

}  // namespace

Status store_pending_installer(const OperationLock& lock, std::string_view installer) {
  const auto part = lock.cache_dir() / "pending.part";
  const auto exe = lock.cache_dir() / "pending.exe";
  // Executable by the owner: the install step starts this very file.
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0700);
  bool ok = fd >= 0;
  // No sharing while it is written (advisory on Linux).
  ok = ok && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ok = ok && ::fchmod(fd, 0700) == 0;
  ok = ok && write_all(fd, installer);
  ok = ok && ::fsync(fd) == 0;
  if (fd >= 0) {
    if (::close(fd) != 0) ok = false;
    fd = -1;
  }
  ok = ok && std::rename(part.c_str(), exe.c_str()) == 0;
  if (!ok) {
    ::unlink(part.c_str());
    return failed(code::kCache);
  }
  // Make the rename itself durable; the installer is complete either way.
  int dir = ::open(lock.cache_dir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return success();
}

}  // namespace halvane::updater

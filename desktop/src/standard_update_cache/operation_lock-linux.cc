/*
 * Implements the lock file with flock on Linux: the lock belongs to the open file, not to the
 * file's existence, so a file left behind by an earlier run can be locked again.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "standard_update_cache/lock_file.h"
#include "standard_update_records/error_codes.h"

namespace halvane::updater::lock_file {

// An exclusive flock is the Linux form of a file opened without sharing.
Result<int> open_held(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return fail(code::kCache);
  for (;;) {
    // Does not wait: a lock held elsewhere is answered at once with EWOULDBLOCK.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    // Saved first, because the close below may change errno.
    int err = errno;
    if (err == EINTR) continue;
    ::close(fd);
    return fail(err == EWOULDBLOCK ? code::kOtherUpdate : code::kCache);
  }
}

void close(int fd) { ::close(fd); }

bool remove_if_present(const std::filesystem::path& path) {
  // ENOTDIR means a parent in the path is no folder, so the file cannot exist either.
  return ::unlink(path.c_str()) == 0 || errno == ENOENT || errno == ENOTDIR;
}

}  // namespace halvane::updater::lock_file

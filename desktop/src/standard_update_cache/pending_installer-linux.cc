/*
 * Carries out the file steps of the pending-installer writer with POSIX and Linux calls, and opens
 * the part file it fills. The writer's thread feeds the descriptor through write_all() and
 * start_write_back(); flush(), close(), replace() and sync_folder() follow in that order, so the
 * bytes are on disk before the final name points at them.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "standard_update_cache/pending_file.h"
#include "standard_update_cache/pending_installer.h"
#include "standard_update_records/error_codes.h"

namespace halvane::updater {

namespace pending_file {

std::string path_text(const std::filesystem::path& p) { return p.string(); }

bool write_all(int fd, std::string_view data) {
  std::size_t done = 0;
  while (done < data.size()) {
    // A write may take only part of the data: if 4 of 10 bytes go out, done becomes 4 and the next
    // call offers the other 6. An interrupted call is simply repeated.
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void start_write_back(int fd, std::uint64_t from, std::uint64_t length) {
  ::sync_file_range(fd, static_cast<off_t>(from), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
}

bool flush(int fd) { return ::fsync(fd) == 0; }
bool close(int fd) { return ::close(fd) == 0; }
bool replace(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }
void remove(const std::string& path) { ::unlink(path.c_str()); }

void sync_folder(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace pending_file

// The mode given to open() is narrowed by the umask and ignored for an existing file, hence the
// fchmod(). O_NOFOLLOW makes a symbolic link at this name fail instead of being written through.
Result<std::unique_ptr<PendingInstallerWriter>> PendingInstallerWriter::open(const OperationLock& lock) {
  using Opened = Result<std::unique_ptr<PendingInstallerWriter>>;
  const auto part = lock.cache_dir() / "pending.part";
  // Executable by the owner: the install step starts this very file.
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0700);
  // No sharing while it is written (advisory on Linux).
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fchmod(fd, 0700) != 0) {
    if (fd >= 0) ::close(fd);
    ::unlink(part.c_str());
    return fail(code::kCache);
  }
  return Opened(std::unique_ptr<PendingInstallerWriter>(new PendingInstallerWriter(lock, fd)));
}

}  // namespace halvane::updater

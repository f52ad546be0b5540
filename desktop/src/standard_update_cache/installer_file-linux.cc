/*
 * Gives the installer check its file access on Linux through plain descriptors, with failures
 * turned into -1 or an empty optional.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "standard_update_cache/installer_read.h"

namespace halvane::updater::installer_read {

int open(const std::filesystem::path& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }
void close(int fd) { ::close(fd); }

std::optional<std::uint64_t> file_size(int fd) {
  struct stat st {};
  // A folder can be opened read-only on Linux, so the type is tested here.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

std::optional<std::size_t> read(int fd, unsigned char* buffer, std::size_t size) {
  for (;;) {
    ssize_t n = ::read(fd, buffer, size);
    // May be fewer bytes than asked for; only 0 means the end.
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::nullopt;  // an interrupted call read nothing
  }
}

}  // namespace halvane::updater::installer_read

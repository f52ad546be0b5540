#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "digest.h"
#include "installer_match.h"

namespace halvane::updater {

bool cached_installer_matches(const std::filesystem::path& path, const Descriptor& descriptor) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool match = file_matches_descriptor(fd, descriptor.bytes, descriptor.sha256);
  ::close(fd);
  return match;
}

bool file_matches_descriptor(int fd, std::uint64_t bytes, std::string_view sha256) {
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (static_cast<std::uint64_t>(st.st_size) != bytes) return false;
  Sha256 digest;
  std::vector<unsigned char> buffer(HASH_CHUNK_BYTES);
  std::uint64_t total = 0;
  for (;;) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;  // an interrupted call read nothing
      return false;
    }
    if (n == 0) break;
    auto got = static_cast<std::uint64_t>(n);
    if (got > bytes - total) return false;  // grew since the size was taken
    digest.update(buffer.data(), static_cast<std::size_t>(n));
    total += got;
  }
  if (total != bytes) return false;
  return digest.hex() == sha256;
}

}  // namespace halvane::updater

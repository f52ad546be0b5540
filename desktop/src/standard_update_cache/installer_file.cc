/*
 * Decides whether a file is the installer a Descriptor describes, by size first and then by
 * SHA-256. The path form opens the file and hands the descriptor to the open-file form, which
 * leaves closing to its caller.
 */
#include <vector>

#include "standard_update_cache/digest.h"
#include "standard_update_cache/installer_match.h"
#include "standard_update_cache/installer_read.h"

namespace halvane::updater {

bool cached_installer_matches(const std::filesystem::path& path, const Descriptor& descriptor) {
  int fd = installer_read::open(path);
  if (fd < 0) return false;
  bool match = file_matches_descriptor(fd, descriptor.bytes, descriptor.sha256);
  installer_read::close(fd);
  return match;
}

bool file_matches_descriptor(int fd, std::uint64_t bytes, std::string_view sha256) {
  auto size = installer_read::file_size(fd);
  // A wrong size is settled without reading the content.
  if (!size || *size != bytes) return false;
  Sha256 digest;
  std::vector<unsigned char> buffer(kHashChunkBytes);
  std::uint64_t total = 0;
  for (;;) {
    auto n = installer_read::read(fd, buffer.data(), buffer.size());
    if (!n) return false;
    if (*n == 0) break;
    auto got = static_cast<std::uint64_t>(*n);
    // `total` cannot exceed `bytes`, so the subtraction does not wrap.
    if (got > bytes - total) return false;  // grew since the size was taken
    digest.update(buffer.data(), *n);
    total += got;
  }
  // Catches a file that ended early, after its size was taken.
  if (total != bytes) return false;
  return digest.hex() == sha256;
}

}  // namespace halvane::updater

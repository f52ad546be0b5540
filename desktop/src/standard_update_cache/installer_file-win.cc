#include <windows.h>
#include <io.h>

#include <vector>

#include "digest.h"
#include "installer_match.h"

namespace halvane::updater {

// Opened with every kind of sharing: the check only reads, and must neither
// fail because someone else has the file open nor keep anyone out.
bool cached_installer_matches(const std::filesystem::path& path, const Descriptor& descriptor) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
  if (fd < 0) {
    CloseHandle(h);
    return false;
  }
  bool match = file_matches_descriptor(fd, descriptor.bytes, descriptor.sha256);
  ::_close(fd);
  return match;
}

// `fd` is a C runtime descriptor over the file's handle, as the install
// platform hands it out; all reading goes through the handle itself.
bool file_matches_descriptor(int fd, std::uint64_t bytes, std::string_view sha256) {
  auto h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if (size != bytes) return false;
  Sha256 digest;
  std::vector<unsigned char> buffer(HASH_CHUNK_BYTES);
  std::uint64_t total = 0;
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(h, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr)) return false;
    if (n == 0) break;
    if (n > bytes - total) return false;  // grew since the size was taken
    digest.update(buffer.data(), n);
    total += n;
  }
  if (total != bytes) return false;
  return digest.hex() == sha256;
}

}  // namespace halvane::updater

#include <windows.h>
#include <io.h>

#include "standard_update_cache/installer_read.h"

namespace halvane::updater::installer_read {
namespace {

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

}  // namespace

// Opened with every kind of sharing: the check only reads, and must neither
// fail because someone else has the file open nor keep anyone out.
int open(const std::filesystem::path& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return -1;
  int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
  if (fd < 0) CloseHandle(h);
  return fd;
}

void close(int fd) { ::_close(fd); }

// `fd` is a C runtime descriptor over the file's handle, as the install
// platform hands it out; all reading goes through the handle itself.
std::optional<std::uint64_t> file_size(int fd) {
  HANDLE h = handle_of(fd);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::nullopt;
  }
  return (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

std::optional<std::size_t> read(int fd, unsigned char* buffer, std::size_t size) {
  DWORD n = 0;
  if (!ReadFile(handle_of(fd), buffer, static_cast<DWORD>(size), &n, nullptr)) return std::nullopt;
  return static_cast<std::size_t>(n);
}

}  // namespace halvane::updater::installer_read

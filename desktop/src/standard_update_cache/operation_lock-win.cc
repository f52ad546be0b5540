#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include "standard_update_cache/cache_files-win.h"
#include "standard_update_cache/lock_file.h"
#include "standard_update_records/error_codes.h"

namespace halvane::updater::lock_file {

// The lock is the file opened with no sharing at all: a second open anywhere
// fails with a sharing violation until this handle closes. The handle is not
// inheritable, so an installer started meanwhile does not keep it; it is
// carried as a C runtime descriptor to keep the lock's shape.
Result<int> open_held(const std::filesystem::path& path) {
  HANDLE h =
      CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD err = GetLastError();
    bool held = err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION;
    return fail(held ? code::kOtherUpdate : code::kCache);
  }
  int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR);
  if (fd < 0) {
    CloseHandle(h);
    return fail(code::kCache);
  }
  return fd;
}

void close(int fd) { ::_close(fd); }

bool remove_if_present(const std::filesystem::path& path) {
  DWORD err = delete_cache_file(path.c_str());
  return err == ERROR_SUCCESS || is_absent_error(err);
}

}  // namespace halvane::updater::lock_file

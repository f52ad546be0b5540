/*
 * Asks Windows for the running executable's path, enlarging the buffer until it fits.
 */
#include <windows.h>

#include "bridge/local_core_runner.h"
#include "common/wide_text-win.h"

namespace halvane::shell {

Result<std::filesystem::path> current_executable() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return fail(windows_error_text(GetLastError()));
    if (n < path.size()) {
      path.resize(n);
      return std::filesystem::path(path);
    }
    // A return equal to the buffer size means the path was cut; sizes go 260, 520, 1040.
    path.resize(path.size() * 2);
  }
}

}  // namespace halvane::shell

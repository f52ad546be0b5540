/*
 * Finds the running executable by reading the /proc/self/exe link; a failed read becomes an error
 * result.
 */
#include <system_error>

#include "bridge/child_process.h"
#include "bridge/local_core_runner.h"

namespace halvane::shell {

Result<std::filesystem::path> current_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail(os_error_text(ec.value()));
  return path;
}

}  // namespace halvane::shell

/*
 * Launches the prepared installer and then asks the app to exit. The checks run in a fixed order,
 * and the first to fail returns its code with the app still running. The installer is opened once;
 * the same descriptor is hashed and then passed to the launch, which ties what is started to what
 * was verified. The platform layer is a parameter, so the sequence itself makes no direct process
 * or file-opening calls.
 */
#include "standard_update/install.h"

#include <unistd.h>

#include "standard_update/base64_text.h"
#include "standard_update/installer_command.h"
#include "standard_update_cache/installer_match.h"
#include "standard_update_cache/operation_lock.h"
#include "standard_update_records/error_codes.h"

namespace halvane::updater {
namespace {

CommandAnswer answer_code(const char* code) { return CommandAnswer{false, {}, code}; }

// Sole owner of a descriptor, closed on every return path; a negative one is allowed and left
// alone. Copying is deleted because two owners would close the same number twice.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

Status ensure_no_other_instance(InstallPlatform& platform) {
  auto processes = platform.list_processes();
  if (!processes) return fail(code::kOtherInstance);
  const long self = platform.own_pid();
  for (const auto& p : *processes) {
    // The running program carries this name itself, so its own pid has to be skipped or the check
    // would always fail.
    if (p.pid != self && equals_ignoring_ascii_case(p.name, kDesktopExecutableName)) {
      return fail(code::kOtherInstance);
    }
  }
  return Ok{};
}

CommandAnswer install_standard_update_on(StandardUpdater& updater, UpdaterApp& app, std::string_view version,
                                         InstallPlatform& platform) {
  // Declaration order is the taking order; unwinding gives everything back
  // in reverse: installer file, operation lock, permit.
  auto permit = updater.prepared_update.try_take();
  if (!permit) return answer_code(code::kBusy);
  // A reference into what the permit guards, so it is valid only while the permit is held, which
  // is until this function returns.
  const std::optional<PreparedUpdate>& prepared = **permit;
  if (!prepared || prepared->descriptor.version != version) return answer_code(code::kNotPrepared);

  const auto cache_dir = prepared->installer_path.parent_path();
  // A bare file name has an empty parent path, which would leave no folder to lock.
  if (cache_dir.empty()) return answer_code(code::kCache);
  auto lock = acquire_operation_lock(cache_dir);
  if (!lock) return CommandAnswer{false, {}, lock.error().message};

  if (!ensure_no_other_instance(platform)) return answer_code(code::kOtherInstance);

  OpenFile installer(platform.open_installer(prepared->installer_path.string()));
  if (installer.fd() < 0) return answer_code(code::kCache);
  // Reads through the open descriptor, not the path, so swapping the file at that path cannot
  // change what is hashed.
  if (!file_matches_descriptor(installer.fd(), prepared->descriptor.bytes, prepared->descriptor.sha256)) {
    return answer_code(code::kInvalidHash);
  }

  auto exe = platform.executable_path();
  if (!exe) return answer_code(code::kInstall);
  auto location = split_executable_path(*exe);
  // The match is exact here, unlike the process check, which ignores case: a renamed executable
  // does not get to install.
  if (!location || !is_well_formed_utf8(location->file_name) || location->file_name != kDesktopExecutableName) {
    return answer_code(code::kInstall);
  }
  // The folder becomes an installer argument, so it is vetted before anything is started.
  if (!is_well_formed_utf8(location->folder) || !is_usable_program_folder(location->folder)) {
    return answer_code(code::kInstall);
  }

  if (!platform.start_installer(installer.fd(), prepared->installer_path.string(),
                                installer_arguments(location->folder))) {
    return answer_code(code::kInstall);
  }
  // Reached only after a successful start; a failed one must leave the app running.
  app.request_exit(0);
  return CommandAnswer{true, "null", {}};
}

CommandAnswer install_standard_update(StandardUpdater& updater, UpdaterApp& app, std::string_view version) {
#ifdef _WIN32
  return install_standard_update_on(updater, app, version, windows_install_platform());
#else
  return install_standard_update_on(updater, app, version, linux_install_platform());
#endif
}

}  // namespace halvane::updater

// What the operation lock needs of the system's files: one form per system,
// so the lock's ownership and the order of its steps are written once.
#pragma once

#include <filesystem>

#include "halvane/result.h"

namespace halvane::updater::lock_file {

// Opens (creating) `path` so that no other opener anywhere can hold it at the
// same time; the handle is not inherited by started programs. Fails with
// "other-update" when someone else holds it, else "cache".
Result<int> open_held(const std::filesystem::path& path);
void close(int fd);
// Deletes the file at `path`; true when it is gone or was never there.
bool remove_if_present(const std::filesystem::path& path);

}  // namespace halvane::updater::lock_file

// Stores a verified installer as "pending.exe" without ever exposing a
// partial file under that name.
#pragma once

#include <string_view>

#include "operation_lock.h"
#include "common/result.h"

namespace halvane::updater {

// Writes "pending.part", flushes it and renames it over "pending.exe".
// Any failure removes "pending.part" and answers "cache".
Status store_pending_installer(const OperationLock& lock, std::string_view installer);

}  // namespace halvane::updater

// The download step of a preparation: descriptor, signature, installer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "standard_update/cancel_signal.h"
#include "standard_update/standard_updater.h"
#include "standard_update_cache/operation_lock.h"
#include "standard_update_records/records.h"

namespace halvane::updater {

struct DownloadOutcome {
  // Set on success; otherwise `code` holds the UpdateErrorCode, or
  // `abandoned` tells that the cancel signal ended the run at a wait.
  std::optional<Descriptor> descriptor;
  std::string code;
  bool abandoned = false;
};

// `prepared_slot` is written only on success, under the caller's permit.
// `cancel` is polled at every network wait (the caller's race).
DownloadOutcome download_standard_update(const UpdaterOptions& options, std::string_view requested_version,
                                         std::uint32_t requested_protocol_major, const UpdaterApp& app,
                                         const OperationLock& lock, const ProgressSink& progress,
                                         std::optional<PreparedUpdate>& prepared_slot, CancelSignal* cancel);

// floor(received * 100 / total), lowered to 99; total is at least 1.
std::uint8_t download_percent(std::uint64_t received, std::uint64_t total);

}  // namespace halvane::updater

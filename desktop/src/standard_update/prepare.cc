// prepare_standard_update: arguments, permit, cache lock, reuse or download
// raced against the attempt's cancel signal.
#include <memory>

#include "standard_update/download.h"
#include "standard_update/exact_version.h"
#include "standard_update/standard_updater.h"
#include "standard_update_cache/installer_match.h"
#include "standard_update_cache/operation_lock.h"
#include "standard_update_records/error_codes.h"

namespace halvane::updater {
namespace {

CommandAnswer answer_code(std::string code) { return CommandAnswer{false, {}, std::move(code)}; }

// Compares only what was asked for, with the version as exact text. Whether the file on disk is
// still intact is a separate check by the caller.
std::optional<PreparedUpdate> prepared_update_matches(const std::optional<PreparedUpdate>& prepared,
                                                      std::string_view version, std::uint32_t protocol_major) {
  if (prepared && prepared->descriptor.version == version && prepared->descriptor.protocol_major == protocol_major) {
    return prepared;
  }
  return std::nullopt;
}

// Clears `current` when the preparation leaves the race, on every path.
class Registration {
 public:
  // Starts inactive, so that a return before the attempt is registered leaves `current` untouched.
  explicit Registration(AttemptsLock& attempts) : attempts_(attempts) {}
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;
  ~Registration() {
    if (!active_) return;
    // A destructor cannot report an unavailable lock, so that case is passed over here; finish()
    // is the path that reports it.
    if (auto held = attempts_.lock()) (*held)->current.reset();
  }
  void activate() { active_ = true; }
  // Explicit unregistration; false when the lock is poisoned.
  bool finish() {
    // Cleared before locking, so the destructor does not try again even when the lock fails.
    active_ = false;
    auto held = attempts_.lock();
    if (!held) return false;
    (*held)->current.reset();
    return true;
  }

 private:
  AttemptsLock& attempts_;
  bool active_ = false;
};

}  // namespace

CommandAnswer prepare_standard_update(StandardUpdater& updater, UpdaterApp& app, std::string_view version,
                                      std::uint32_t protocol_major, std::string_view attempt,
                                      const ProgressSink& progress) {
  if (attempt.empty() || attempt.size() > kMaxAttemptBytes) return answer_code(code::kInvalidAttempt);
  auto requested = parse_exact_version(version);
  if (!requested) return answer_code(requested.error().message);
  auto running = parse_exact_version(app.version());
  if (!running) return answer_code(running.error().message);
  // Strictly newer: with 1.4.0 running, a request for 1.4.0 is refused as well.
  if (!(requested.value() > running.value())) return answer_code(code::kNotNewer);

  // Held to the end; locals below are destroyed first, so the release order
  // is: cancel signal, lock file, permit.
  auto permit = updater.prepared_update.try_take();
  if (!permit) return answer_code(code::kBusy);

  auto data_dir = app.local_data_dir();
  if (!data_dir) return answer_code(code::kCache);
  // The permit keeps out other work on this updater; the lock file also keeps out other processes
  // that use the same cache.
  auto lock = acquire_operation_lock(*data_dir / "standard-update");
  if (!lock) return answer_code(lock.error().message);

  // Refers into the permit's slot, so it may be used only while `permit` is alive. The download
  // gets the same reference.
  std::optional<PreparedUpdate>& slot = **permit;
  if (auto reuse = prepared_update_matches(slot, version, protocol_major)) {
    // The file may have changed or vanished since it was prepared, so it is checked again; a
    // mismatch falls through to a new download. A reuse answers before registration, without
    // regard to an earlier cancel.
    if (cached_installer_matches(reuse->installer_path, reuse->descriptor)) {
      return CommandAnswer{true, descriptor_to_json(reuse->descriptor), {}};
    }
  }

  // Shared with the `current` entry, so the signal stays valid for whichever side holds it longer.
  auto signal = std::make_shared<CancelSignal>();
  Registration registration(updater.attempts);
  {
    // Looking for an earlier cancel and registering happen under one lock. A cancel that takes the
    // same lock therefore comes either before, and is found in `cancelled`, or after, and finds
    // the signal in `current`.
    auto held = updater.attempts.lock();
    if (!held) return answer_code(code::kUnavailable);
    if ((*held)->cancelled && *(*held)->cancelled == attempt) return answer_code(code::kCancelled);
    (*held)->current = RunningAttempt{std::string(attempt), signal};
    registration.activate();
  }

  DownloadOutcome outcome;
  if (signal->fired()) {
    outcome.abandoned = true;  // cancelled between registration and the race
  } else {
    outcome = download_standard_update(updater.options, version, protocol_major, app, lock.value(), progress, slot,
                                       signal.get());
  }

  CommandAnswer answer;
  // Tested first, so an abandoned attempt answers as cancelled whatever else the outcome holds.
  if (outcome.abandoned) {
    answer = answer_code(code::kCancelled);
  } else if (outcome.descriptor) {
    answer = CommandAnswer{true, descriptor_to_json(*outcome.descriptor), {}};
  } else {
    answer = answer_code(outcome.code);
  }
  // Unregisters before answering; if the lock is unavailable, that replaces even a successful
  // answer.
  if (!registration.finish()) answer = answer_code(code::kUnavailable);
  return answer;
}

}  // namespace halvane::updater

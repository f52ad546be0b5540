// The standard updater of halvane-desktop: the shared in-memory state and the
// three update commands the shell dispatches.
//
// The shell creates one StandardUpdater at start-up and keeps it until the
// program ends. prepare and install block their calling thread (network,
// hashing, file writes), so the shell runs them on worker threads; cancel and
// the destination gate are quick and may run on the event-loop thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "standard_update/cancel_signal.h"
#include "standard_update/updater_options.h"
#include "standard_update_records/records.h"

namespace halvane::updater {

inline constexpr std::size_t kMaxAttemptBytes = 64;

struct PreparedUpdate {
  Descriptor descriptor;
  std::filesystem::path installer_path;  // cache folder / "pending.exe"
};

struct RunningAttempt {
  std::string attempt;
  std::shared_ptr<CancelSignal> cancel_signal;
};

struct AttemptState {
  std::optional<RunningAttempt> current;
  std::optional<std::string> cancelled;  // most recent accepted cancel
};

// One permit over the optional PreparedUpdate. Only ever tried: a held permit
// means another update operation runs and the caller answers "busy". The
// guard may be released on another thread than the one that took it.
class PreparedUpdateLock {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept;
    Guard& operator=(Guard&&) = delete;
    ~Guard();
    std::optional<PreparedUpdate>& operator*() const { return lock_->slot_; }
    std::optional<PreparedUpdate>* operator->() const { return &lock_->slot_; }

   private:
    friend class PreparedUpdateLock;
    explicit Guard(PreparedUpdateLock* lock) : lock_(lock) {}
    PreparedUpdateLock* lock_;
  };

  std::optional<Guard> try_take();

 private:
  std::atomic<bool> held_{false};
  std::optional<PreparedUpdate> slot_;
};

// A plain lock over the AttemptState that is poisoned for good when a holder
// unwinds by an exception while holding it.
class AttemptsLock {
 public:
  class Held {
   public:
    Held(Held&&) noexcept = default;
    ~Held();
    AttemptState& operator*() const { return owner_->state_; }
    AttemptState* operator->() const { return &owner_->state_; }

   private:
    friend class AttemptsLock;
    Held(AttemptsLock* owner, std::unique_lock<std::mutex> lock);
    AttemptsLock* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_at_entry_;
  };

  // Waits for the lock; nullopt (lock already released) when it is poisoned.
  std::optional<Held> lock();
  bool poisoned() const { return poisoned_.load(); }

 private:
  std::mutex mu_;
  std::atomic<bool> poisoned_{false};
  AttemptState state_;
};

struct StandardUpdater {
  StandardUpdater() = default;
  explicit StandardUpdater(UpdaterOptions o) : options(std::move(o)) {}

  // Set by the owner before the first command; the commands only read it.
  UpdaterOptions options;
  PreparedUpdateLock prepared_update;
  AttemptsLock attempts;
};

// The application handle as the updater needs it.
class UpdaterApp {
 public:
  virtual ~UpdaterApp() = default;
  // The configured version in canonical semantic-version form ("0.1.9").
  virtual std::string version() const = 0;
  // The application's local data folder; nullopt when it cannot be resolved.
  virtual std::optional<std::filesystem::path> local_data_dir() const = 0;
  // Asks the application to exit with `code`; must not block on the caller.
  virtual void request_exit(int code) = 0;
};

// Receives each UpdateProgress message as compact JSON ({"percent":n});
// answers false when the message could not be delivered (ignored).
using ProgressSink = std::function<bool(const std::string& message_json)>;

// A command's answer: on success `json` is the result (the Descriptor JSON for
// prepare, "null" for install); on failure `code` is the UpdateErrorCode text.
struct CommandAnswer {
  bool ok = false;
  std::string json;
  std::string code;
};

// prepare_standard_update. Blocks until the preparation ends; a matching
// cancel_attempt from any thread ends it at once with "cancelled".
CommandAnswer prepare_standard_update(StandardUpdater& updater, UpdaterApp& app, std::string_view version,
                                      std::uint32_t protocol_major, std::string_view attempt,
                                      const ProgressSink& progress);

// install_standard_update. On success the installer runs, app.request_exit(0)
// has been called and the answer is {ok, "null"}.
CommandAnswer install_standard_update(StandardUpdater& updater, UpdaterApp& app, std::string_view version);

// cancel_standard_update's whole work; the command answers null afterwards.
void cancel_attempt(StandardUpdater& updater, std::string_view attempt);

// The gate of open_update_url. The second form answers the URL as the gate
// checked it (the parsed URL's serialisation), which is what must be opened.
bool is_allowed_update_destination(std::string_view url, std::string_view kind);
std::optional<std::string> allowed_update_destination(std::string_view url, std::string_view kind);

}  // namespace halvane::updater

/*
 * Implements the permit over the prepared update, the lock that poisons itself, and the cancel
 * that uses that lock. The permit is one atomic flag which a live Guard clears on destruction; a
 * moved-from Guard holds null and clears nothing. cancel_attempt signals the running attempt only
 * on a match, but records any accepted identifier.
 */
#include "standard_update/standard_updater.h"

#include <exception>

namespace halvane::updater {

PreparedUpdateLock::Guard::Guard(Guard&& other) noexcept : lock_(other.lock_) { other.lock_ = nullptr; }

PreparedUpdateLock::Guard::~Guard() {
  if (lock_ != nullptr) lock_->held_.store(false, std::memory_order_release);
}

std::optional<PreparedUpdateLock::Guard> PreparedUpdateLock::try_take() {
  bool expected = false;
  if (!held_.compare_exchange_strong(expected, true, std::memory_order_acquire)) {
    return std::nullopt;
  }
  return Guard(this);
}

AttemptsLock::Held::Held(AttemptsLock* owner, std::unique_lock<std::mutex> lock)
    : owner_(owner), lock_(std::move(lock)), exceptions_at_entry_(std::uncaught_exceptions()) {}

AttemptsLock::Held::~Held() {
  // A holder that unwinds may have left the state half-changed.
  if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_entry_) {
    // The lock_ member is destroyed after this body, so the mutex is still held here and the next
    // waiter in lock() sees the flag.
    owner_->poisoned_.store(true);
  }
}

std::optional<AttemptsLock::Held> AttemptsLock::lock() {
  std::unique_lock<std::mutex> lock(mu_);
  if (poisoned_.load()) return std::nullopt;
  return Held(this, std::move(lock));
}

void cancel_attempt(StandardUpdater& updater, std::string_view attempt) {
  if (attempt.empty() || attempt.size() > kMaxAttemptBytes) return;
  auto held = updater.attempts.lock();
  if (!held) return;
  AttemptState& state = **held;
  if (state.current && state.current->attempt == attempt) {
    state.current->cancel_signal->notify();
  }
  state.cancelled = std::string(attempt);
}

}  // namespace halvane::updater

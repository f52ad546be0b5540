/*
 * Hands out queued outcomes one per call and asks the system for more only when none are left.
 */
#include "platform/queued_watch.h"

#include <chrono>

namespace brannock::platform {

WaitOutcome QueuedWatch::wait(std::int64_t deadline_ns) {
  // A batch may queue nothing, so the time left is computed afresh each round and empty batches
  // cannot stretch the deadline. With 1 ns left the system is asked to wait 1 ms. Outcomes already
  // queued are returned even after the deadline.
  while (pending_.empty()) {
    std::int64_t left = deadline_ns - monotonic_now_ns();
    if (left <= 0) return WaitOutcome{};
    // Round up so the wait never ends a little before the deadline.
    if (auto ended = wait_for_batch((left + 999'999) / 1'000'000)) return *ended;
  }
  WaitOutcome o = std::move(pending_.front());
  pending_.pop_front();
  return o;
}

std::int64_t QueuedWatch::monotonic_now_ns() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

WaitOutcome QueuedWatch::error_outcome(std::string text) {
  WaitOutcome o;
  o.kind = WaitOutcome::Kind::kError;
  o.error = std::move(text);
  return o;
}

WaitOutcome QueuedWatch::closed_outcome() {
  WaitOutcome o;
  o.kind = WaitOutcome::Kind::kEventsClosed;
  return o;
}

}  // namespace brannock::platform

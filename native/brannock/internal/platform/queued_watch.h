// What a folder watch does alike on every system: the deadline, and the
// batch of events the system reports at once handed out one per wait. Each
// system's watch says only how to wait for a batch and read it.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace brannock::platform {

class QueuedWatch : public FolderWatch {
 public:
  WaitOutcome wait(std::int64_t deadline_ns) final;
  std::int64_t monotonic_now_ns() const final;

 protected:
  // Waits up to `timeout_ms` for the system to report and queues what it
  // reported; an outcome given back (an error, the events closed) ends the wait.
  virtual std::optional<WaitOutcome> wait_for_batch(std::int64_t timeout_ms) = 0;
  void queue(WaitOutcome outcome) { pending_.push_back(std::move(outcome)); }

  static WaitOutcome error_outcome(std::string text);
  static WaitOutcome closed_outcome();

 private:
  std::deque<WaitOutcome> pending_;
};

}  // namespace brannock::platform

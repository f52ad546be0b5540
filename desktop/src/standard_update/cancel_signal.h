// One-shot cancel notification shared between the registered attempt and the
// running preparation. A notify with nobody waiting is kept as a pending
// wake-up, so a cancel that lands before the download waits is not lost.
#pragma once

#include <functional>
#include <mutex>

namespace halvane::updater {

class CancelSignal {
 public:
  // Never blocks for longer than the waker takes (curl_multi_wakeup).
  void notify();
  bool fired() const;

  // Called on notify while installed; the network wait installs one so that
  // a cancel interrupts a stalled connection at once.
  void set_waker(std::function<void()> waker);
  void clear_waker();

 private:
  mutable std::mutex mu_;
  bool fired_ = false;
  std::function<void()> waker_;
};

}  // namespace halvane::updater

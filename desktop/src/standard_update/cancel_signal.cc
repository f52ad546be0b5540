/*
 * Keeps a sticky cancel flag and one replaceable callback under a single mutex; notify runs the
 * callback while holding it, so none is still running once clear_waker returns.
 */
#include "standard_update/cancel_signal.h"

#include <utility>

namespace halvane::updater {

void CancelSignal::notify() {
  std::lock_guard<std::mutex> lock(mu_);
  fired_ = true;
  if (waker_) waker_();
}

bool CancelSignal::fired() const {
  std::lock_guard<std::mutex> lock(mu_);
  return fired_;
}

void CancelSignal::set_waker(std::function<void()> waker) {
  std::lock_guard<std::mutex> lock(mu_);
  waker_ = std::move(waker);
}

void CancelSignal::clear_waker() {
  std::lock_guard<std::mutex> lock(mu_);
  waker_ = nullptr;
}

}  // namespace halvane::updater

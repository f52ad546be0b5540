#include "bridge/main_queue.h"

#include <utility>

namespace halvane::shell {

MainQueue::MainQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

void MainQueue::bind_to_this_thread() { main_ = std::this_thread::get_id(); }

bool MainQueue::on_main_thread() const { return std::this_thread::get_id() == main_.load(); }

void MainQueue::post(std::function<void()> task) {
  if (on_main_thread()) return task();
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    wake = !std::exchange(woken_, true);
  }
  // Outside the lock: the loop's own locks are never taken under ours.
  if (wake) wake_();
}

void MainQueue::drain() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(tasks_);
    woken_ = false;
  }
  for (auto& task : batch) {
    task();
    task = nullptr;  // its captures go here, on the main thread
  }
}

std::size_t MainQueue::queued() const {
  std::lock_guard lock(mutex_);
  return tasks_.size();
}

}  // namespace halvane::shell

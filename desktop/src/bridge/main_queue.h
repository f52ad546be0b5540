// Tasks handed to the thread that runs the window (the main thread). The
// hand-off goes through a std::mutex, not through the main loop's own
// locks: those live in GLib, where ThreadSanitizer sees no order, so every
// task's captures would look raced. The loop is only woken, once per batch.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace halvane::shell {

class MainQueue {
 public:
  // `wake` asks the main loop to call drain() soon; it is called from any
  // thread, only when the queue goes from empty to non-empty.
  explicit MainQueue(std::function<void()> wake);
  MainQueue(const MainQueue&) = delete;
  MainQueue& operator=(const MainQueue&) = delete;

  // The calling thread becomes the main thread.
  void bind_to_this_thread();
  bool on_main_thread() const;

  // Any thread. On the main thread the task runs at once; elsewhere it is
  // queued and runs, and is destroyed, on the main thread.
  void post(std::function<void()> task);
  // Main thread: runs the tasks queued so far, oldest first. Tasks posted
  // meanwhile wait for the next wake.
  void drain();
  std::size_t queued() const;

 private:
  std::function<void()> wake_;
  std::atomic<std::thread::id> main_{};
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool woken_ = false;  // a drain is asked for and has not yet taken the tasks
};

}  // namespace halvane::shell

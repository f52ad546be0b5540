#pragma once

// Threads that stand ready for a wide walk. Starting a thread costs more
// than much of the walk it would share, so the program starts them while
// the request is still arriving, and they wait, parked, until a walk hands
// them its work.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace brannock::fs {

class WalkThreads {
 public:
  // Starts `count` threads without waiting for them: thread i starts
  // threads 2i and 2i + 1, since one thread starting them all would start
  // the last ones late. Where the system refuses one, its starter stands in
  // for the threads it would have started.
  explicit WalkThreads(std::size_t count);
  ~WalkThreads();
  WalkThreads(const WalkThreads&) = delete;
  WalkThreads& operator=(const WalkThreads&) = delete;

  // Runs `job` on every thread, once each, those still starting included;
  // false, and nothing run, while another caller's job holds them. `job`
  // must stay alive until finish().
  bool begin(const std::function<void()>& job);
  // Returns once every thread has ended the job begun; the threads then
  // stand ready for the next.
  void finish();

 private:
  // Thread i: starts its two, then serves for itself and any it could not start.
  void run(std::size_t i);
  void serve(std::size_t weight);
  std::size_t below(std::size_t i) const;  // thread i and the threads it starts, at any depth

  std::vector<std::thread> threads_;  // thread i (from 1) in slot i - 1, written once by its starter
  std::size_t serving_ = 0;           // threads that take part in a job, stand-ins counted
  std::mutex lock_;
  std::condition_variable work_;  // a job begun, or the end
  std::condition_variable done_;  // the last thread done with a job
  // Under `lock_`:
  bool held_ = false;
  std::uint64_t round_ = 0;  // moves on with every job
  bool ending_ = false;
  std::size_t busy_ = 0;
  const std::function<void()>* job_ = nullptr;
};

}  // namespace brannock::fs

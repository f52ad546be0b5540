/*
 * Runs one job at a time on a fixed set of threads that start each other as a binary tree and then
 * park. begin() publishes a job by raising round_, each serve() loop runs it and takes its weight
 * off busy_, and finish() waits for zero before another begin() can succeed. A job begun needs its
 * finish() before the object is destroyed.
 */
#include "fs/walk_threads.h"

#include <algorithm>
#include <system_error>

namespace brannock::fs {

WalkThreads::WalkThreads(std::size_t count) : threads_(count) {
  if (count == 0) return;
  try {
    threads_[0] = std::thread([this] { run(1); });
  } catch (const std::system_error&) {
    return;  // no threads: a walk does its work alone
  }
  serving_ = count;
}

WalkThreads::~WalkThreads() {
  {
    std::lock_guard<std::mutex> held(lock_);
    ending_ = true;
  }
  work_.notify_all();
  // In order: a thread's starter is joined before it, so its slot is written.
  for (std::thread& t : threads_) {
    if (t.joinable()) t.join();
  }
}

// Adds up the tree level by level: with 12 threads, below(3) counts 3, then 6 and 7, then 12,
// giving 4.
std::size_t WalkThreads::below(std::size_t i) const {
  const std::size_t n = threads_.size();
  std::size_t count = 0;
  for (std::size_t first = i, last = i; first <= n; first = 2 * first, last = 2 * last + 1) {
    count += std::min(last, n) - first + 1;
  }
  return count;
}

void WalkThreads::run(std::size_t i) {
  std::size_t weight = 1;
  for (const std::size_t next : {2 * i, 2 * i + 1}) {
    if (next > threads_.size()) break;
    try {
      threads_[next - 1] = std::thread([this, next] { run(next); });
    } catch (const std::system_error&) {
      // The refused thread's whole subtree will not start, so this thread answers for it in busy_;
      // otherwise finish() would wait forever.
      weight += below(next);
    }
  }
  serve(weight);
}

bool WalkThreads::begin(const std::function<void()>& job) {
  {
    std::lock_guard<std::mutex> held(lock_);
    if (held_) return false;
    held_ = true;
    job_ = &job;
    busy_ = serving_;
    ++round_;
  }
  work_.notify_all();
  return true;
}

void WalkThreads::finish() {
  std::unique_lock<std::mutex> held(lock_);
  done_.wait(held, [this] { return busy_ == 0; });
  held_ = false;
}

void WalkThreads::serve(std::size_t weight) {
  // round_ starts at zero too, so a thread that gets here after the first begin() still sees that
  // job as new.
  std::uint64_t seen = 0;
  while (true) {
    const std::function<void()>* job = nullptr;
    {
      std::unique_lock<std::mutex> held(lock_);
      work_.wait(held, [&] { return ending_ || round_ != seen; });
      if (ending_) return;
      seen = round_;
      job = job_;
    }
    (*job)();
    std::lock_guard<std::mutex> held(lock_);
    busy_ -= weight;
    if (busy_ == 0) done_.notify_all();
  }
}

}  // namespace brannock::fs

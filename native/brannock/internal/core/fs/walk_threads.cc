/*
 * Keeps a set of threads that run one job together, round after round. begin publishes the job and
 * wakes them; finish waits until busy_ falls to zero and frees the set for the next holder. finish
 * belongs only after a begin that returned true, and the job must live until it returns. The
 * threads start each other as a binary tree, thread i starting 2i and 2i + 1.
 */
#include "core/fs/walk_threads.h"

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
  ending_.store(true, std::memory_order_relaxed);
  round_.fetch_add(1, std::memory_order_release);
  round_.notify_all();
  // In order: a thread's starter is joined before it, so its slot is written.
  for (std::thread& t : threads_) {
    if (t.joinable()) t.join();
  }
}

// Size of the subtree under i, counted level by level. With 10 threads and i = 2: one (2), two (4
// and 5), three (8 to 10), so 6.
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
      // This thread also answers for the subtree that will not start, or busy_ would never reach
      // zero.
      weight += below(next);
    }
  }
  serve(weight);
}

bool WalkThreads::begin(const std::function<void()>& job) {
  if (held_.exchange(true, std::memory_order_acquire)) return false;
  job_ = &job;
  // job_ and busy_ are written before the release on round_, so a woken thread sees both.
  busy_.store(serving_, std::memory_order_relaxed);
  round_.fetch_add(1, std::memory_order_release);
  round_.notify_all();
  return true;
}

void WalkThreads::finish() {
  for (std::size_t left = busy_.load(std::memory_order_acquire); left != 0;
       left = busy_.load(std::memory_order_acquire)) {
    busy_.wait(left, std::memory_order_acquire);
  }
  held_.store(false, std::memory_order_release);
}

void WalkThreads::serve(std::size_t weight) {
  std::uint32_t seen = 0;
  while (true) {
    round_.wait(seen, std::memory_order_acquire);
    seen = round_.load(std::memory_order_acquire);
    if (ending_.load(std::memory_order_relaxed)) return;
    (*job_)();
    if (busy_.fetch_sub(weight, std::memory_order_acq_rel) == weight) busy_.notify_all();
  }
}

}  // namespace brannock::fs

#include "bridge/main_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace halvane::shell {
namespace {

// A stand-in main loop: a thread that drains the queue each time it is woken.
class Loop {
 public:
  Loop() : queue_([this] { wake(); }), thread_([this] { run(); }) { bound_.get_future().get(); }
  ~Loop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_cv_.notify_one();
    thread_.join();
  }
  MainQueue& queue() { return queue_; }
  std::thread::id id() const { return thread_.get_id(); }
  int wakes() const { return wakes_; }
  // Runs `task` through the queue and waits for it.
  void sync(std::function<void()> task) {
    std::promise<void> done;
    queue_.post([&] {
      task();
      done.set_value();
    });
    done.get_future().get();
  }

 private:
  void wake() {
    ++wakes_;
    std::lock_guard lock(mutex_);
    ++pending_;
    wake_cv_.notify_one();
  }
  void run() {
    // The loop's thread binds itself, as the window's does at start.
    queue_.bind_to_this_thread();
    bound_.set_value();
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_cv_.wait(lock, [this] { return stopping_ || pending_ > 0; });
      if (pending_ == 0) return;
      --pending_;
      lock.unlock();
      queue_.drain();
      lock.lock();
    }
  }
  MainQueue queue_;
  std::mutex mutex_;
  std::condition_variable wake_cv_;
  std::promise<void> bound_;
  int pending_ = 0;
  std::atomic<int> wakes_{0};
  bool stopping_ = false;
  std::thread thread_;
};

// Notes the thread its copy is destroyed on.
struct Capture {
  std::thread::id main;
  std::atomic<int>* off_main;
  bool live = true;
  Capture(std::thread::id m, std::atomic<int>* o) : main(m), off_main(o) {}
  Capture(const Capture& c) = default;
  Capture(Capture&& c) noexcept : main(c.main), off_main(c.off_main) { c.live = false; }
  ~Capture() {
    if (live && std::this_thread::get_id() != main) ++*off_main;
  }
};

// Producers post while the loop drains: every task runs once, on the loop's
// thread, in its producer's order; what the tasks carry is written by the
// producer, read and freed by the loop with only the queue between them.
TEST(MainQueue, TasksFromManyThreadsRunAndDieOnTheMainThread) {
  constexpr int kProducers = 8, kTasks = 3000;
  Loop loop;
  std::vector<std::vector<int>> seen(kProducers);  // the loop's alone
  std::atomic<int> off_main{0}, ran_off_main{0};
  std::vector<std::thread> producers;
  producers.reserve(kProducers);
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kTasks; ++i) {
        auto payload = std::make_unique<std::vector<int>>(4, i);
        loop.queue().post([&, p, payload = std::shared_ptr<std::vector<int>>(std::move(payload)),
                           capture = Capture(loop.id(), &off_main)] {
          if (std::this_thread::get_id() != loop.id()) ++ran_off_main;
          seen[p].push_back((*payload)[3]);
        });
      }
    });
  }
  for (auto& t : producers) t.join();
  loop.sync([] {});
  EXPECT_EQ(ran_off_main, 0);
  EXPECT_EQ(off_main, 0);
  loop.sync([&] {
    for (int p = 0; p < kProducers; ++p) {
      ASSERT_EQ(seen[p].size(), static_cast<std::size_t>(kTasks));
      for (int i = 0; i < kTasks; ++i) ASSERT_EQ(seen[p][i], i) << "producer " << p;
    }
  });
}

// On the main thread a task runs before post returns, nested ones too; a
// task posted from elsewhere while a batch runs is not lost: it wakes the
// loop again.
TEST(MainQueue, OnTheMainThreadAtOnceAndLatePostsWakeAgain) {
  Loop loop;
  loop.sync([&] {
    std::vector<int> order;
    loop.queue().post([&] {
      order.push_back(1);
      loop.queue().post([&] { order.push_back(2); });
      order.push_back(3);
    });
    order.push_back(4);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(loop.queue().queued(), 0u);
  });

  std::promise<void> late;
  const int before = loop.wakes();
  loop.sync([&] {
    // The batch is taken: this post, from another thread, lands in an empty
    // queue and must ask for a drain of its own.
    std::thread([&] { loop.queue().post([&] { late.set_value(); }); }).join();
  });
  // A lost wake leaves the task queued for ever: fail rather than hang.
  ASSERT_EQ(late.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_GE(loop.wakes(), before + 2);
}

// Nothing drains until the loop is woken: a batch waits whole, one wake for
// all of it.
TEST(MainQueue, OneWakePerBatch) {
  int wakes = 0;
  MainQueue queue([&] { ++wakes; });
  queue.bind_to_this_thread();
  int ran = 0;
  std::thread([&] {
    for (int i = 0; i < 5; ++i) queue.post([&] { ++ran; });
  }).join();
  EXPECT_EQ(wakes, 1);
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(queue.queued(), 5u);
  queue.drain();
  EXPECT_EQ(ran, 5);
  std::thread([&] { queue.post([&] { ++ran; }); }).join();
  EXPECT_EQ(wakes, 2);
  queue.drain();
  EXPECT_EQ(ran, 6);
}

}  // namespace
}  // namespace halvane::shell

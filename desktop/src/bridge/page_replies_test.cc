#include "bridge/page_replies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace halvane::shell {
namespace {

// A stand-in for the window's main loop: one thread running posted tasks.
class MainLoop {
 public:
  MainLoop() : thread_([this] { run(); }) {}
  ~MainLoop() { stop(); }

  MainThreadPost poster() {
    return [this](std::function<void()> task) {
      if (std::this_thread::get_id() == id()) return task();
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
      wake_.notify_one();
    };
  }
  // Runs `task` on the loop and waits for it.
  void sync(std::function<void()> task) {
    std::promise<void> done;
    poster()([&] {
      task();
      done.set_value();
    });
    done.get_future().get();
  }
  std::thread::id id() const { return thread_.get_id(); }
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      wake_.notify_one();
    }
    if (thread_.joinable()) thread_.join();
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      task = nullptr;  // its captures go on this thread too
      lock.lock();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::thread thread_;
};

// Records on which thread it was answered and released.
struct Ledger {
  std::atomic<int> answered{0}, released{0}, answered_off_main{0}, released_off_main{0};
};

class ProbeReply final : public PageReply {
 public:
  ProbeReply(Ledger& ledger, std::thread::id main) : ledger_(ledger), main_(main) {}
  ~ProbeReply() override {
    ++ledger_.released;
    if (std::this_thread::get_id() != main_) ++ledger_.released_off_main;
  }
  void answer(const Reply&) override {
    ++ledger_.answered;
    if (std::this_thread::get_id() != main_) ++ledger_.answered_off_main;
  }

 private:
  Ledger& ledger_;
  std::thread::id main_;
};

// Makes the set on the loop and holds `n` probes in it.
std::vector<Responder> hold_probes(MainLoop& loop, Ledger& ledger, std::unique_ptr<PageReplies>& replies, int n) {
  std::vector<Responder> responders;
  loop.sync([&] {
    replies = std::make_unique<PageReplies>(loop.poster());
    for (int i = 0; i < n; ++i) responders.push_back(replies->hold(std::make_unique<ProbeReply>(ledger, loop.id())));
  });
  return responders;
}

// Ends the set on the loop, nothing left open in it.
void end_on_main(MainLoop& loop, std::unique_ptr<PageReplies>& replies) {
  loop.sync([&] {
    EXPECT_EQ(replies->open(), 0u);
    replies.reset();
  });
}

// Workers answer in a shuffled order; some keep a copy of their responder
// past the answer, some drop it before the main thread has run the answer,
// some answer twice. Every reply is answered once and nothing of the
// engine's is answered or released off the main thread.
TEST(PageReplies, RacingAnswersStayOnTheMainThread) {
  constexpr int kReplies = 2000, kWorkers = 12;
  MainLoop loop;
  Ledger ledger;
  std::unique_ptr<PageReplies> replies;
  std::vector<Responder> responders = hold_probes(loop, ledger, replies, kReplies);
  std::shuffle(responders.begin(), responders.end(), std::mt19937(7));
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    std::vector<Responder> mine;
    for (int i = w; i < kReplies; i += kWorkers) mine.push_back(std::move(responders[i]));
    workers.emplace_back([mine = std::move(mine), w]() mutable {
      std::vector<Responder> kept;
      for (std::size_t i = 0; i < mine.size(); ++i) {
        Responder r = std::move(mine[i]);
        r(Reply::success(static_cast<int>(i)));
        if ((i + w) % 3 == 0) r(Reply::failure("second answer"));
        if ((i + w) % 2 == 0) kept.push_back(std::move(r));
      }
    });
  }
  for (auto& t : workers) t.join();
  responders.clear();
  end_on_main(loop, replies);
  EXPECT_EQ(ledger.answered, kReplies);
  EXPECT_EQ(ledger.released, kReplies);
  EXPECT_EQ(ledger.answered_off_main, 0);
  EXPECT_EQ(ledger.released_off_main, 0);
}

// The page goes while answers are on their way: what was open is released
// on the main thread unanswered, later answers answer nothing, and a
// responder outliving the whole set is harmless.
TEST(PageReplies, ClearedOrGoneWhileAnswersAreInFlight) {
  MainLoop loop;
  Ledger ledger;
  std::unique_ptr<PageReplies> replies;
  std::vector<Responder> responders = hold_probes(loop, ledger, replies, 400);
  std::thread worker([&] {
    for (std::size_t i = 0; i < responders.size(); i += 2) responders[i](Reply::success(nullptr));
  });
  loop.sync([&] { replies->clear(); });
  worker.join();
  end_on_main(loop, replies);
  std::thread late([&] {
    for (auto& r : responders) r(Reply::success(nullptr));
    responders.clear();
  });
  late.join();
  loop.sync([] {});
  EXPECT_LE(ledger.answered, 200);
  EXPECT_EQ(ledger.released, 400);
  EXPECT_EQ(ledger.answered_off_main, 0);
  EXPECT_EQ(ledger.released_off_main, 0);
}

// A main loop that ended drops posted tasks unrun, on whatever thread ends
// it: they hold no reply, so the replies still go only when the set does.
TEST(PageReplies, TasksDroppedUnrunHoldNoReply) {
  MainLoop loop;
  Ledger ledger;
  std::unique_ptr<PageReplies> replies;
  Responder responder;
  loop.sync([&] {
    replies = std::make_unique<PageReplies>([](std::function<void()> task) { task = nullptr; });
    responder = replies->hold(std::make_unique<ProbeReply>(ledger, loop.id()));
  });
  std::thread([&] {
    responder(Reply::success(1));
    responder = nullptr;
  }).join();
  EXPECT_EQ(ledger.released, 0);
  loop.sync([&] { replies.reset(); });
  EXPECT_EQ(ledger.answered, 0);
  EXPECT_EQ(ledger.released, 1);
  EXPECT_EQ(ledger.released_off_main, 0);
}

}  // namespace
}  // namespace halvane::shell

#include "fs/walk_threads.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>

namespace brannock::fs {
namespace {

// Every thread runs each job once, whether it was still starting when the
// job began or long parked; the threads serve one job at a time, and a
// pool with none runs nothing.
TEST(WalkThreads, EachJobRunsOnceOnEveryThread) {
  for (std::size_t count : {0, 1, 2, 3, 7, 12}) {
    WalkThreads threads(count);
    for (int job = 0; job < 3; ++job) {
      std::mutex lock;
      std::multiset<std::thread::id> ran;
      const std::function<void()> record = [&] {
        std::lock_guard<std::mutex> held(lock);
        ran.insert(std::this_thread::get_id());
      };
      ASSERT_TRUE(threads.begin(record));
      const std::function<void()> other = [] { FAIL() << "ran while another job held the threads"; };
      EXPECT_FALSE(threads.begin(other));
      threads.finish();
      EXPECT_EQ(ran.size(), count) << count << " threads, job " << job;
      EXPECT_EQ(std::set<std::thread::id>(ran.begin(), ran.end()).size(), count);
      EXPECT_EQ(ran.count(std::this_thread::get_id()), 0u);
    }
  }
}

TEST(WalkThreads, EndsWithoutAJob) {
  for (std::size_t count : {1, 5, 16}) WalkThreads threads(count);
}

}  // namespace
}  // namespace brannock::fs

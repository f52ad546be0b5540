// prepare_standard_update end to end: cancel, busy, the cross-process lock
// and reuse of a stored installer after a restart.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "standard_update/install.h"
#include "tests/updater/update_host_fixture.h"

namespace halvane::updater::test {
namespace {

class Prepare : public UpdateHostFixture {
 protected:
  // Publishes a release whose installer sends `sent` bytes and then stalls.
  Release publish_stalling(const std::string& version, std::size_t size, std::size_t sent) {
    auto r = publish(version, std::string(size, 'i'));
    host_->route(installer_path(version), Route{.body = r.installer, .stall_after = sent});
    return r;
  }
  void wait_for_progress() {
    for (int i = 0; i < 2000 && percents().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(percents().empty());
  }
};

TEST_F(Prepare, CancelDuringAStalledDownloadEndsItAtOnce) {
  // With a 120 s limit only the cancel can end this run within the test.
  updater_.options.limits.installer_timeout_seconds = 120;
  publish_stalling("0.2.0", 100000, 50000);
  auto running = std::async(std::launch::async, [&] { return prepare(updater_, "0.2.0", "A"); });
  wait_for_progress();
  // Another identifier does not stop it; the matching one does.
  cancel_attempt(updater_, "B");
  EXPECT_EQ(running.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  cancel_attempt(updater_, "A");
  ASSERT_EQ(running.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(running.get().code, "cancelled");
  EXPECT_FALSE(std::filesystem::exists(cache() / "pending.exe"));
  EXPECT_FALSE(std::filesystem::exists(cache() / "pending.part"));
  EXPECT_NE(percents().back(), 100);
  // Everything is given back.
  EXPECT_TRUE(updater_.prepared_update.try_take().has_value());
  EXPECT_FALSE((*updater_.attempts.lock())->current.has_value());
}

TEST_F(Prepare, BusyWhileAPreparationRuns) {
  updater_.options.limits.installer_timeout_seconds = 120;
  publish_stalling("0.2.0", 100000, 1000);
  auto running = std::async(std::launch::async, [&] { return prepare(updater_, "0.2.0", "A"); });
  wait_for_progress();
  EXPECT_EQ(prepare(updater_, "0.2.0", "other").code, "busy");
  EXPECT_EQ(install_standard_update(updater_, app_, "0.2.0").code, "busy");
  cancel_attempt(updater_, "A");
  EXPECT_EQ(running.get().code, "cancelled");
}

TEST_F(Prepare, CancelAfterSuccessLeavesTheAnswer) {
  auto r = publish("0.2.0", "installer");
  auto a = prepare(updater_, "0.2.0", "A");
  ASSERT_TRUE(a.ok);
  cancel_attempt(updater_, "A");
  // The prepared installer is answered again from memory, remembered cancel or not.
  messages_.clear();
  auto again = prepare(updater_, "0.2.0", "A");
  ASSERT_TRUE(again.ok) << again.code;
  EXPECT_EQ(again.json, a.json);
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(host_->count(descriptor_path("0.2.0")), 1u);
}

TEST_F(Prepare, OtherProcessHoldingTheLockGivesOtherUpdate) {
  publish("0.2.0", "installer");
  std::filesystem::create_directories(cache());
  const auto lock = (cache() / "operation.lock").string();
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t holder = ::fork();
  if (holder == 0) {
    ::dup2(ready[1], 1);
    // The shell takes the lock with flock -n and becomes the sleeping holder
    // itself, so killing it frees the lock.
    ::execlp("sh", "sh", "-c", "exec 9>>\"$0\" && flock -n 9 && echo held && exec sleep 60", lock.c_str(), nullptr);
    ::_exit(127);
  }
  ::close(ready[1]);
  char buf[8];
  ASSERT_GT(::read(ready[0], buf, sizeof buf), 0);
  ::close(ready[0]);
  EXPECT_EQ(prepare(updater_, "0.2.0").code, "other-update");
  EXPECT_TRUE(updater_.prepared_update.try_take().has_value());
  EXPECT_EQ(host_->requests().size(), 0u);
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  EXPECT_TRUE(prepare(updater_, "0.2.0").ok);
}

TEST_F(Prepare, RestartReusesTheStoredInstallerWithOnlyTheFinalProgress) {
  auto r = publish("0.2.0", std::string(300000, 'r'));
  ASSERT_TRUE(prepare(updater_, "0.2.0").ok);
  EXPECT_EQ(host_->count(installer_path("0.2.0")), 1u);

  StandardUpdater restarted(host_options(host_->port()));  // a new process: nothing in memory
  messages_.clear();
  auto a = prepare(restarted, "0.2.0", "attempt-2");
  ASSERT_TRUE(a.ok) << a.code;
  EXPECT_EQ(percents(), (std::vector<int>{100}));
  EXPECT_EQ(host_->count(descriptor_path("0.2.0")), 2u);
  EXPECT_EQ(host_->count(descriptor_path("0.2.0") + ".sig"), 2u);
  EXPECT_EQ(host_->count(installer_path("0.2.0")), 1u);

  // A stored file of the right length but other content is fetched again.
  std::string other = r.installer;
  other[0] = 'X';
  write_file(cache() / "pending.exe", other);
  StandardUpdater again(host_options(host_->port()));
  ASSERT_TRUE(prepare(again, "0.2.0", "attempt-3").ok);
  EXPECT_EQ(host_->count(installer_path("0.2.0")), 2u);
  EXPECT_EQ(read_file(cache() / "pending.exe"), r.installer);
}

// The installer is written to "pending.part" while it arrives: whatever ends
// the download early or proves it wrong leaves the stored installer as it was
// and no part behind.
TEST_F(Prepare, FailedDownloadsLeaveTheStoredInstallerAndNoPart) {
  publish("0.2.0", "v-installer");
  ASSERT_TRUE(prepare(updater_, "0.2.0").ok);
  auto w = publish("0.3.0", std::string(200000, 'w'));
  std::string wrong = w.installer;
  wrong[150000] = 'x';
  struct Case {
    const char* what;
    Route route;
    const char* code;
  } cases[] = {
      {"wrong digest", Route{.body = wrong, .chunk_bytes = 50000}, "invalid-hash"},
      // The connection closes after 120000 of the 200000 declared bytes.
      {"cut short", Route{.body = w.installer.substr(0, 120000), .declared_length = 200000, .chunk_bytes = 50000},
       "network"},
      {"over the cap", Route{.body = w.installer + "x", .declare_length = false, .chunk_bytes = 50000},
       "response-too-large"},
  };
  for (const auto& c : cases) {
    host_->route(installer_path("0.3.0"), c.route);
    EXPECT_EQ(prepare(updater_, "0.3.0", std::string("attempt-") + c.what).code, c.code) << c.what;
    EXPECT_EQ(read_file(cache() / "pending.exe"), "v-installer") << c.what;
    EXPECT_FALSE(std::filesystem::exists(cache() / "pending.part")) << c.what;
  }
}

TEST_F(Prepare, FailedPreparationOfAnotherVersionKeepsThePreparedOne) {
  auto v = publish("0.2.0", "v-installer");
  ASSERT_TRUE(prepare(updater_, "0.2.0").ok);
  publish("0.3.0", "w-installer");
  host_->route(installer_path("0.3.0"), Route{.status = 500});
  EXPECT_EQ(prepare(updater_, "0.3.0", "attempt-w").code, "invalid-response");
  auto held = updater_.prepared_update.try_take();
  ASSERT_TRUE((*held)->has_value());
  EXPECT_EQ((**held)->descriptor, v.record);
  EXPECT_EQ(read_file(cache() / "pending.exe"), "v-installer");
}

}  // namespace
}  // namespace halvane::updater::test

/*
 * Tests the permit, the lock, cancel_attempt and CancelSignal directly, then drives
 * prepare_standard_update through the PrepareLocal fixture. State set on the fixture's updater
 * beforehand, such as a held permit, a poisoned lock or a remembered cancel, decides prepare's
 * answer. Several tests remember a cancel of the attempt they use, so a prepare that gets past the
 * earlier checks stops with "cancelled" instead of going to the network.
 */
#include "standard_update/standard_updater.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

#include "standard_update/test_support/fake_app.h"
#include "standard_update/test_support/temp_dir.h"
#include "standard_update_cache/digest.h"

namespace halvane::updater {
namespace {

// The throw destroys held during unwinding, when one more exception is in flight than at its
// creation; that difference makes ~Held set the poison flag.
void poison(StandardUpdater& u) {
  try {
    auto held = u.attempts.lock();
    throw std::runtime_error("holder fails");
  } catch (const std::runtime_error&) {
  }
}

TEST(UpdaterState, PermitIsOnlyTried) {
  StandardUpdater u;
  auto first = u.prepared_update.try_take();
  ASSERT_TRUE(first.has_value());
  EXPECT_FALSE(u.prepared_update.try_take().has_value());
  // Resetting the optional destroys the Guard, which is what gives the permit back.
  first.reset();
  EXPECT_TRUE(u.prepared_update.try_take().has_value());
}

TEST(CancelAttempt, RemembersOnlyAcceptedIdentifiers) {
  StandardUpdater u;
  // The limit is kMaxAttemptBytes, 64: an identifier of 64 bytes is still accepted, one of 65 is
  // dropped.
  struct Case {
    std::string attempt;
    bool remembered;
  } cases[] = {{"", false}, {std::string(65, 'a'), false}, {std::string(64, 'a'), true}, {"b", true}};
  for (const auto& c : cases) {
    // Plants a known value first, so a rejected identifier shows up as "before" left in place.
    cancel_attempt(u, "before");
    cancel_attempt(u, c.attempt);
    // Lives only to the end of this round; were it still held, the next cancel_attempt would wait
    // on the same non-recursive mutex.
    auto held = u.attempts.lock();
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(*(*held)->cancelled, c.remembered ? c.attempt : "before") << c.attempt.size();
  }
}

TEST(CancelAttempt, SignalsOnlyTheMatchingRunningAttempt) {
  StandardUpdater u;
  auto signal = std::make_shared<CancelSignal>();
  (*u.attempts.lock())->current = RunningAttempt{"A", signal};
  // "B" is not the running attempt, so the signal stays quiet, yet it is remembered for an attempt
  // that may register later.
  cancel_attempt(u, "B");
  EXPECT_FALSE(signal->fired());
  EXPECT_EQ(*(*u.attempts.lock())->cancelled, "B");
  cancel_attempt(u, "A");
  EXPECT_TRUE(signal->fired());
  EXPECT_EQ(*(*u.attempts.lock())->cancelled, "A");
}

TEST(CancelAttempt, PoisonedLockChangesNothing) {
  StandardUpdater u;
  poison(u);
  EXPECT_TRUE(u.attempts.poisoned());
  cancel_attempt(u, "A");  // no effect, no failure
  // A poisoned lock() returns nullopt with the mutex released, so these repeated calls don't
  // block.
  EXPECT_FALSE(u.attempts.lock().has_value());
}

TEST(CancelSignal, WakerRunsOnNotifyAndPendingWakeUpIsKept) {
  CancelSignal s;
  int woken = 0;
  s.notify();
  s.set_waker([&] { ++woken; });
  EXPECT_TRUE(s.fired());  // kept for the next wait
  s.notify();
  EXPECT_EQ(woken, 1);
  // From here a notify must no longer reach the lambda, so the count stays at 1.
  s.clear_waker();
  s.notify();
  EXPECT_EQ(woken, 1);
}

// The paths of prepare that end before any network request.
class PrepareLocal : public ::testing::Test {
 protected:
  // The defaults, "attempt-1" and protocol major 3, matter to the tests below: a cancel of
  // "attempt-1" hits each prepare that names no other attempt.
  CommandAnswer prepare(std::string_view version, std::string_view attempt = "attempt-1", std::uint32_t major = 3) {
    return prepare_standard_update(updater_, app_, version, major, attempt, [&](const std::string& m) {
      messages_.push_back(m);
      return true;
    });
  }
  std::filesystem::path cache() const { return dir_.path() / "data" / "standard-update"; }

  // Declared before app_, whose initialiser reads dir_.path(); members are built in declaration
  // order.
  test::TempDir dir_;
  test::FakeApp app_{dir_.path() / "data"};
  StandardUpdater updater_;
  std::vector<std::string> messages_;
};

TEST_F(PrepareLocal, ArgumentChecksInOrder) {
  // Each row passes the checks before the one it names. "bad" with an empty attempt answers
  // invalid-attempt, so the attempt is looked at before the version; 64 bytes pass, and then "0.2"
  // fails as a version. FakeApp runs 0.1.9, so the same version and 0.1.8 are both not newer.
  struct Case {
    std::string version;
    std::string attempt;
    const char* code;
  } cases[] = {
      {"bad", "", "invalid-attempt"},
      {"bad", std::string(65, 'x'), "invalid-attempt"},
      {"0.2", std::string(64, 'x'), "invalid-version"},
      {"0.1.9", "a", "not-newer"},
      {"0.1.8", "a", "not-newer"},
  };
  for (const auto& c : cases) {
    auto a = prepare(c.version, c.attempt);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.code, c.code) << c.version << " / " << c.attempt.size();
  }
  EXPECT_FALSE(std::filesystem::exists(cache()));  // nothing touched before the permit
}

TEST_F(PrepareLocal, RunningVersionMustBeExact) {
  // The requested 0.2.0 is well formed, so the error can only come from the pre-release suffix of
  // the running version.
  test::FakeApp pre(dir_.path(), "0.1.9-beta.1");
  auto a = prepare_standard_update(updater_, pre, "0.2.0", 3, "a", nullptr);
  EXPECT_EQ(a.code, "invalid-version");
}

TEST_F(PrepareLocal, BusyWhilePermitHeld) {
  auto held = updater_.prepared_update.try_take();
  EXPECT_EQ(prepare("0.2.0").code, "busy");
}

TEST_F(PrepareLocal, UnresolvedDataFolderIsCacheAndReturnsPermit) {
  test::FakeApp no_dir(std::nullopt);
  EXPECT_EQ(prepare_standard_update(updater_, no_dir, "0.2.0", 3, "a", nullptr).code, "cache");
  // The permit can be taken again, so the failed prepare did not keep it.
  EXPECT_TRUE(updater_.prepared_update.try_take().has_value());
}

TEST_F(PrepareLocal, OtherProcessHoldingTheLockIsOtherUpdate) {
  std::filesystem::create_directories(cache());
  const auto lock_path = (cache() / "operation.lock").string();
  ASSERT_TRUE(test::run_shell("touch " + test::shell_quote(lock_path)));
  // flock(1) in a child process holds the lock until we release it.
  int fds[2];
  // The pipe carries one byte from child to parent as the sign that the lock is taken.
  ASSERT_EQ(::pipe(fds), 0);
  pid_t child = ::fork();
  if (child == 0) {
    // Opened after the fork, so the lock belongs to a file description that only the child has and
    // ends when the child is killed.
    int fd = ::open(lock_path.c_str(), O_RDWR);
    ::flock(fd, LOCK_EX);
    char c = 1;
    (void)!::write(fds[1], &c, 1);
    ::pause();
    ::_exit(0);
  }
  char c;
  // Blocks until the child has passed its flock call; without this wait prepare could run first
  // and find the lock free.
  ASSERT_EQ(::read(fds[0], &c, 1), 1);
  EXPECT_EQ(prepare("0.2.0").code, "other-update");
  EXPECT_TRUE(updater_.prepared_update.try_take().has_value());
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // After the holder died the lock is free again.
  cancel_attempt(updater_, "attempt-1");
  // "cancelled" instead of "other-update" shows that prepare got past the file lock, and the
  // remembered cancel ends it there.
  EXPECT_EQ(prepare("0.2.0").code, "cancelled");
}

TEST_F(PrepareLocal, RememberedCancelAnswersWithoutNetwork) {
  std::filesystem::create_directories(cache());
  test::write_file(cache() / "pending.part", "partial");
  cancel_attempt(updater_, "A");
  // Replaces the remembered "A", as only the latest accepted cancel is kept.
  cancel_attempt(updater_, "B");
  EXPECT_EQ(prepare("0.2.0", "B").code, "cancelled");
  // The cancelled prepare still clears the partial download left in the cache, while the lock file
  // stays.
  EXPECT_FALSE(std::filesystem::exists(cache() / "pending.part"));
  EXPECT_TRUE(std::filesystem::exists(cache() / "operation.lock"));
  EXPECT_TRUE(messages_.empty());
  auto held = updater_.attempts.lock();
  // No attempt may stay registered after prepare ends, or a later cancel would signal one that is
  // over.
  EXPECT_FALSE((*held)->current.has_value());
}

TEST_F(PrepareLocal, PoisonedAttemptsIsUnavailable) {
  poison(updater_);
  EXPECT_EQ(prepare("0.2.0").code, "unavailable");
  // The permit must come back on this early exit too.
  EXPECT_TRUE(updater_.prepared_update.try_take().has_value());
}

TEST_F(PrepareLocal, ReusesPreparedInstallerWithoutProgress) {
  std::filesystem::create_directories(cache());
  const std::string installer = "installer bytes";
  test::write_file(cache() / "pending.exe", installer);
  // Size and hash come from the very bytes written to pending.exe, so the stored descriptor
  // matches the file.
  Descriptor d{"0.2.0", 3, "https://h/x", installer.size(), sha256_hex(installer)};
  **updater_.prepared_update.try_take() = PreparedUpdate{d, cache() / "pending.exe"};
  // Even a remembered cancel of this identifier does not stop a reuse.
  cancel_attempt(updater_, "attempt-1");
  // The temporary Guard that filled the slot ended with its statement, so prepare finds the permit
  // free.
  auto a = prepare("0.2.0");
  ASSERT_TRUE(a.ok) << a.code;
  EXPECT_EQ(a.json, descriptor_to_json(d));
  EXPECT_TRUE(messages_.empty());
  // Another protocol major is no reuse: it goes on to registration.
  EXPECT_EQ(prepare("0.2.0", "attempt-1", 4).code, "cancelled");
  // A changed file is no reuse either.
  test::write_file(cache() / "pending.exe", "installer byteS");
  // The new content has the same 15 bytes in length, so its size alone does not show the change.
  // The cancel still remembered from above ends this prepare.
  EXPECT_EQ(prepare("0.2.0").code, "cancelled");
}

}  // namespace
}  // namespace halvane::updater

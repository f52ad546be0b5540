/*
 * Checks acquire_operation_lock() against real files in a temporary folder: what it creates, when
 * it refuses, what it cleans up and what a failure leaves behind. The lock lives as long as the
 * OperationLock value. The tests therefore release it by leaving a scope, by moving it into a
 * short-lived object, or at the end of the statement that took it.
 */
#include "standard_update_cache/operation_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "standard_update/test_support/temp_dir.h"

namespace halvane::updater {
namespace {

TEST(OperationLock, FirstRunCreatesFoldersAndAnEmptyLockFile) {
  test::TempDir dir;
  auto cache = dir.path() / "local" / "app" / "standard-update";
  {
    auto lock = acquire_operation_lock(cache);
    ASSERT_TRUE(lock.ok()) << lock.error().message;
    EXPECT_EQ(lock.value().cache_dir(), cache);
    // Close-on-exec keeps a program started while the lock is held from inheriting the descriptor,
    // and the lock with it.
    EXPECT_TRUE(::fcntl(lock.value().lock_fd(), F_GETFD) & FD_CLOEXEC);
  }
  EXPECT_TRUE(std::filesystem::exists(cache / "operation.lock"));
  EXPECT_EQ(std::filesystem::file_size(cache / "operation.lock"), 0u);
}

TEST(OperationLock, HeldLockIsOtherUpdateUntilReleased) {
  test::TempDir dir;
  auto first = acquire_operation_lock(dir.path());
  ASSERT_TRUE(first.ok());
  // This attempt comes from the same process and must still be refused, so a lock owned per
  // process, such as a POSIX record lock, would not do.
  auto second = acquire_operation_lock(dir.path());
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().message, "other-update");
  { OperationLock dropped = std::move(first.value()); }
  // The variable first is still in scope but was moved from, so it must no longer hold anything.
  EXPECT_TRUE(acquire_operation_lock(dir.path()).ok());
}

TEST(OperationLock, HolderThatCrashesLeavesNoLock) {
  test::TempDir dir;
  const auto lock_path = (dir.path() / "operation.lock").string();
  // The shell takes the lock on fd 9 and then dies by SIGKILL while holding it.
  const std::string holder = "sh -c 'exec 9>>\"$0\"; flock -n 9 || exit 0; kill -9 $$' " + test::shell_quote(lock_path);
  // Had flock failed, the shell would have exited with 0; a false result means it did not end
  // normally.
  EXPECT_FALSE(test::run_shell(holder));
  EXPECT_TRUE(acquire_operation_lock(dir.path()).ok());
}

TEST(OperationLock, LeftoverPartialDownloadIsRemoved) {
  test::TempDir dir;
  test::write_file(dir.path() / "pending.part", "partial");
  test::write_file(dir.path() / "pending.exe", "complete");
  ASSERT_TRUE(acquire_operation_lock(dir.path()).ok());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "pending.part"));
  EXPECT_EQ(test::read_file(dir.path() / "pending.exe"), "complete");
}

TEST(OperationLock, FailuresAreCacheAndHoldNothing) {
  test::TempDir dir;
  // A folder named "pending.part" cannot be deleted as a file.
  std::filesystem::create_directories(dir.path() / "a" / "pending.part");
  auto blocked = acquire_operation_lock(dir.path() / "a");
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error().message, "cache");
  // The lock file exists although the call failed: the leftover is dealt with only after that file
  // has been created.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "a" / "operation.lock"));
  std::filesystem::remove(dir.path() / "a" / "pending.part");
  EXPECT_TRUE(acquire_operation_lock(dir.path() / "a").ok());  // the lock was released

  test::write_file(dir.path() / "file", "x");
  EXPECT_EQ(acquire_operation_lock(dir.path() / "file" / "standard-update").error().message, "cache");
  EXPECT_EQ(acquire_operation_lock(dir.path() / "file").error().message, "cache");
}

}  // namespace
}  // namespace halvane::updater

#include "pending_installer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "test_support/temp_dir.h"

namespace halvane::updater {
namespace {

TEST(PendingInstaller, StoresAndReplacesAnExecutableFile) {
  test::TempDir dir;
  auto lock = acquire_operation_lock(dir.path());
  ASSERT_TRUE(lock.ok());
  ASSERT_TRUE(store_pending_installer(lock.value(), "first").ok());
  ASSERT_TRUE(store_pending_installer(lock.value(), "second installer").ok());
  EXPECT_EQ(test::read_file(dir.path() / "pending.exe"), "second installer");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "pending.part"));
  struct stat st{};
  ASSERT_EQ(::stat((dir.path() / "pending.exe").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
}

TEST(PendingInstaller, RefusedReplacementKeepsTheOldFileAndRemovesThePart) {
  test::TempDir dir;
  auto lock = acquire_operation_lock(dir.path());
  ASSERT_TRUE(lock.ok());
  // A non-empty folder in place of "pending.exe" cannot be renamed over.
  std::filesystem::create_directories(dir.path() / "pending.exe" / "keep");
  auto stored = store_pending_installer(lock.value(), "new");
  ASSERT_FALSE(stored.ok());
  EXPECT_EQ(stored.error(), "cache");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "pending.part"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "pending.exe" / "keep"));
}

TEST(PendingInstaller, UnwritableFolderIsCache) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  test::TempDir dir;
  auto lock = acquire_operation_lock(dir.path());
  ASSERT_TRUE(lock.ok());
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  EXPECT_EQ(store_pending_installer(lock.value(), "x").error(), "cache");
}

}  // namespace
}  // namespace halvane::updater

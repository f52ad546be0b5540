/*
 * Tests the installer store on a real folder, both through store_pending_installer() and by
 * driving the writer step by step. Each test first takes the operation lock, which the writer
 * needs for its folder, and then looks at which of the two file names exist. The final name may
 * change only through a successful commit, and the part must be gone after success, failure or
 * abandonment.
 */
#include "standard_update_cache/pending_installer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "standard_update/test_support/temp_dir.h"
#include "standard_update_cache/digest.h"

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
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() / "pending.exe").c_str(), &st), 0);
  // The file mode set on the part has to survive the rename, since the stored file is later
  // started directly.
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
  EXPECT_EQ(stored.error().message, "cache");
  // The write itself succeeds here; the rename fails, and commit() removes the part before it
  // answers.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "pending.part"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "pending.exe" / "keep"));
}

TEST(PendingInstaller, WriterHashesWhatItWritesAndNamesItOnlyOnCommit) {
  test::TempDir dir;
  auto lock = acquire_operation_lock(dir.path());
  ASSERT_TRUE(lock.ok());
  std::string installer(300000, '\0');
  // The pattern runs through all 256 byte values, zero included, because 31 is odd. Code that
  // stopped at a zero byte would give a wrong length and digest.
  for (std::size_t i = 0; i < installer.size(); ++i) installer[i] = static_cast<char>(i * 31);
  auto writer = PendingInstallerWriter::open(lock.value());
  ASSERT_TRUE(writer.ok());
  // 300000 bytes make 43 chunks: 42 of 7000 and a last one of 6000, which substr() cuts short by
  // itself. The total stays below the 4 MiB at which early write-back begins.
  for (std::size_t at = 0; at < installer.size(); at += 7000) {
    writer.value()->append(std::string_view(installer).substr(at, 7000));
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "pending.exe"));
  auto written = writer.value()->finish();
  EXPECT_TRUE(written.stored);
  EXPECT_EQ(written.length, installer.size());
  EXPECT_EQ(written.sha256, sha256_hex(installer));
  // Even a finished and flushed file must not have the final name yet.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "pending.exe"));
  ASSERT_TRUE(writer.value()->commit().ok());
  // Destroying the writer after a commit must leave the stored installer alone, so it goes before
  // the file is read.
  writer.value().reset();
  EXPECT_EQ(test::read_file(dir.path() / "pending.exe"), installer);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "pending.part"));
}

TEST(PendingInstaller, WriterDroppedWithoutCommitLeavesNoPart) {
  test::TempDir dir;
  auto lock = acquire_operation_lock(dir.path());
  ASSERT_TRUE(lock.ok());
  ASSERT_TRUE(store_pending_installer(lock.value(), "old").ok());
  // The two rounds take different ways through the destructor: without finish() it still has to
  // stop the thread and close the file, after finish() only the removal is left.
  for (bool finished : {false, true}) {
    auto writer = PendingInstallerWriter::open(lock.value());
    ASSERT_TRUE(writer.ok());
    writer.value()->append("partial");
    if (finished) writer.value()->finish();
    writer.value().reset();
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "pending.part")) << finished;
    EXPECT_EQ(test::read_file(dir.path() / "pending.exe"), "old") << finished;
  }
}

TEST(PendingInstaller, UnwritableFolderIsCache) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  test::TempDir dir;
  auto lock = acquire_operation_lock(dir.path());
  ASSERT_TRUE(lock.ok());
  // The lock is taken before this, while its file can still be created. Read and search rights
  // remain, but new files are refused, so opening the part fails.
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  EXPECT_EQ(store_pending_installer(lock.value(), "x").error().message, "cache");
}

}  // namespace
}  // namespace halvane::updater

/*
 * Exercises the Windows side of the installer store, the installer check and the operation lock,
 * mainly through sharing modes. The tests take the lock on a folder with a wide name, store or
 * write an installer under it, and then open the same files through Handle or CreateFileW to see
 * what is refused. Because open handles decide the outcome, the scopes that close them are part of
 * the tests.
 */
#include <windows.h>
#include <gtest/gtest.h>

#include "standard_update/test_support/temp_dir.h"
#include "standard_update_cache/digest.h"
#include "standard_update_cache/installer_match.h"
#include "standard_update_cache/pending_installer.h"
#include "standard_update_records/error_codes.h"

namespace halvane::updater {
namespace {

// With this mode the opener itself excludes nobody, so a refused open is due to the sharing mode
// of a handle that already exists.
constexpr DWORD kAllSharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Only the size and the digest depend on the bytes; the version, protocol number and URL are fixed
// fillers.
Descriptor describe(const std::string& bytes) { return Descriptor{"1.0.0", 1, "u", bytes.size(), sha256_hex(bytes)}; }

// Opens an existing file for the length of a scope and never creates one, so a probe leaves the
// folder as it was. The member order matters: h_ is declared first, so error_ picks up the error
// right after CreateFileW. That value means something only when open() is false.
class Handle {
 public:
  Handle(const std::filesystem::path& path, DWORD access, DWORD share)
      : h_(CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr)), error_(GetLastError()) {}
  ~Handle() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  bool open() const { return h_ != INVALID_HANDLE_VALUE; }
  DWORD error() const { return error_; }

 private:
  HANDLE h_;
  DWORD error_;
};

// A folder name outside every ANSI code page: the paths must stay wide.
std::filesystem::path cache_in(const test::TempDir& dir) {
  return dir.path() / L"キャッシュ \u00e9\u0101" / "standard-update";
}

TEST(WindowsPendingInstaller, StoresReplacesAndMatchesUnderAWideFolderName) {
  test::TempDir dir;
  auto cache = cache_in(dir);
  auto lock = acquire_operation_lock(cache);
  ASSERT_TRUE(lock.ok()) << lock.error().message;
  ASSERT_TRUE(store_pending_installer(lock.value(), "first, and longer than the second").ok());
  // The second text is shorter than the first, so bytes left over from the earlier installer would
  // show up in the comparison.
  ASSERT_TRUE(store_pending_installer(lock.value(), "second").ok());
  EXPECT_EQ(test::read_file(cache / "pending.exe"), "second");
  EXPECT_FALSE(std::filesystem::exists(cache / "pending.part"));
  EXPECT_TRUE(cached_installer_matches(cache / "pending.exe", describe("second")));
  EXPECT_FALSE(cached_installer_matches(cache / "pending.exe", describe("first")));
}

TEST(WindowsPendingInstaller, PartIsHeldWithoutSharingAndALeftoverIsCutShort) {
  test::TempDir dir;
  auto cache = cache_in(dir);
  auto lock = acquire_operation_lock(cache);
  ASSERT_TRUE(lock.ok()) << lock.error().message;
  // A part made after the lock was taken is opened again and truncated.
  test::write_file(cache / "pending.part", std::string(100000, 'x'));
  // The 100000 old bytes must be gone before the 3 new ones are written; otherwise the stored file
  // would keep a tail of 99997 bytes.
  auto writer = PendingInstallerWriter::open(lock.value());
  ASSERT_TRUE(writer.ok()) << writer.error().message;
  writer.value()->append("new");
  {
    // The reader offers full sharing, yet the open fails because the writer's own handle shares
    // nothing.
    Handle reader(cache / "pending.part", GENERIC_READ, kAllSharing);
    EXPECT_FALSE(reader.open());
    EXPECT_EQ(reader.error(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  }
  // finish() must come before commit(): it closes the unshared handle, and Windows would refuse to
  // rename the file while that is open.
  auto written = writer.value()->finish();
  EXPECT_TRUE(written.stored);
  EXPECT_EQ(written.sha256, sha256_hex("new"));
  ASSERT_TRUE(writer.value()->commit().ok());
  EXPECT_EQ(test::read_file(cache / "pending.exe"), "new");
}

TEST(WindowsPendingInstaller, RefusedReplacementKeepsTheOldFileAndRemovesThePart) {
  test::TempDir dir;
  auto cache = cache_in(dir);
  auto lock = acquire_operation_lock(cache);
  ASSERT_TRUE(lock.ok()) << lock.error().message;
  ASSERT_TRUE(store_pending_installer(lock.value(), "old").ok());
  {
    // Another program holds the installer open and allows no deletion.
    Handle holder(cache / "pending.exe", GENERIC_READ, FILE_SHARE_READ);
    ASSERT_TRUE(holder.open());
    // Writing the part succeeds and only the rename in commit() is refused, which then discards
    // the part.
    auto stored = store_pending_installer(lock.value(), "new");
    ASSERT_FALSE(stored.ok());
    EXPECT_EQ(stored.error().message, code::kCache);
    EXPECT_FALSE(std::filesystem::exists(cache / "pending.part"));
    // The check shares everything, so it still reads a file held like this.
    EXPECT_TRUE(cached_installer_matches(cache / "pending.exe", describe("old")));
  }
  // Both texts are 3 bytes long, so it is the content, not the size, that proves the old file
  // survived.
  EXPECT_EQ(test::read_file(cache / "pending.exe"), "old");
}

TEST(WindowsPendingInstaller, CheckNeitherFailsOnNorBlocksAWriter) {
  test::TempDir dir;
  auto path = dir.path() / "pending.exe";
  test::write_file(path, "installer");
  HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, kAllSharing, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  // An open succeeds beside an existing writer only if it offers write sharing itself, so this
  // fails if the check is stricter.
  EXPECT_TRUE(cached_installer_matches(path, describe("installer")));
  CloseHandle(writer);
  EXPECT_FALSE(cached_installer_matches(dir.path() / "missing.exe", describe("installer")));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing.exe"));
  // A folder of that name is no installer.
  std::filesystem::create_directory(dir.path() / "folder.exe");
  EXPECT_FALSE(cached_installer_matches(dir.path() / "folder.exe", describe("")));
}

TEST(WindowsOperationLock, PartThatCannotBeDeletedIsCacheAndFreesTheLock) {
  test::TempDir dir;
  auto cache = cache_in(dir);
  std::filesystem::create_directories(cache / "pending.part" / "keep");
  auto lock = acquire_operation_lock(cache);
  ASSERT_FALSE(lock.ok());
  EXPECT_EQ(lock.error().message, code::kCache);
  // Asking for no sharing succeeds only when no other handle with read or write access is open on
  // the lock file, which shows the failed call closed its own.
  Handle again(cache / "operation.lock", GENERIC_READ | GENERIC_WRITE, 0);
  EXPECT_TRUE(again.open()) << again.error();
}

}  // namespace
}  // namespace halvane::updater

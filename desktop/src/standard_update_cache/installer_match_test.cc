/*
 * Checks installer matching in memory and on disk, with descriptors made from the very bytes under
 * test. Each test pairs matches with near misses or tries files that cannot match: a changed byte,
 * a wrong digest, a missing path, a folder, a file of another length.
 */
#include "standard_update_cache/installer_match.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "standard_update/test_support/temp_dir.h"
#include "standard_update_cache/digest.h"

namespace halvane::updater {
namespace {

// Only the size and digest matter to the matching; the version, protocol and URL are fillers.
Descriptor describe(const std::string& bytes) { return Descriptor{"1.0.0", 1, "u", bytes.size(), sha256_hex(bytes)}; }

TEST(Digest, KnownVectors) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(InstallerMatch, BytesInMemory) {
  const std::string installer = "MZ installer";
  Descriptor d = describe(installer);
  EXPECT_TRUE(installer_bytes_match(installer, d));
  EXPECT_FALSE(installer_bytes_match(installer + "x", d));
  EXPECT_FALSE(installer_bytes_match(installer.substr(1), d));
  std::string changed = installer;
  // Same length, so only the digest can tell the difference.
  changed[0] = 'N';
  EXPECT_FALSE(installer_bytes_match(changed, d));
  Descriptor upper = d;
  // The digest is compared as text, so upper-case hex of the same value is no match.
  for (char& c : upper.sha256) c = static_cast<char>(std::toupper(c));
  EXPECT_FALSE(installer_bytes_match(installer, upper));
}

TEST(InstallerMatch, FilesAcrossChunkBoundaries) {
  test::TempDir dir;
  // One byte, exactly one chunk, one chunk plus a single byte, and several full chunks. An exact
  // multiple needs one more read, returning 0, before the loop ends.
  for (std::size_t size : {std::size_t{1}, kHashChunkBytes, kHashChunkBytes + 1, 3 * kHashChunkBytes}) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 31);
    auto path = dir.path() / "pending.exe";
    test::write_file(path, bytes);
    EXPECT_TRUE(cached_installer_matches(path, describe(bytes))) << size;
    Descriptor wrong = describe(bytes);
    // Swaps the first digit for one that is certain to differ. The size still agrees, so the whole
    // file is read and the digest decides.
    wrong.sha256[0] = wrong.sha256[0] == '0' ? '1' : '0';
    EXPECT_FALSE(cached_installer_matches(path, wrong)) << size;
  }
}

TEST(InstallerMatch, MissingPathIsNoMatchAndCreatesNothing) {
  test::TempDir dir;
  auto path = dir.path() / "pending.exe";
  EXPECT_FALSE(cached_installer_matches(path, describe("x")));
  // Checking must not create the file it looks for.
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(cached_installer_matches(dir.path(), describe("x")));  // a folder
}

TEST(InstallerMatch, FileThatChangesWhileRead) {
  test::TempDir dir;
  auto path = dir.path() / "f";
  const std::string bytes(2 * kHashChunkBytes, 'a');
  const std::string digest = sha256_hex(bytes);
  test::write_file(path, bytes);

  // Grows after its size was taken: the recorded size says 2 chunks, the
  // content delivers more.
  int fd = ::open(path.string().c_str(), O_RDONLY);
  // Four bytes longer: 131076 in the file against the 131072 asked for.
  std::string grown = bytes + "more";
  test::write_file(path, grown);  // same inode, truncated and rewritten
  EXPECT_FALSE(file_matches_descriptor(fd, bytes.size(), digest));
  ::close(fd);

  test::write_file(path, bytes);
  fd = ::open(path.string().c_str(), O_RDONLY);
  // Cuts the file to one chunk, 65536 bytes of the 131072 expected, while `fd` stays open on it.
  std::filesystem::resize_file(path, kHashChunkBytes);
  EXPECT_FALSE(file_matches_descriptor(fd, bytes.size(), digest));
  ::close(fd);

  // The counterpart to the two refusals: restored content, opened the same way and checked with
  // the same size and digest, matches.
  test::write_file(path, bytes);
  // Opened anew because file_matches_descriptor reads from the current position and does not
  // rewind.
  fd = ::open(path.string().c_str(), O_RDONLY);
  EXPECT_TRUE(file_matches_descriptor(fd, bytes.size(), digest));
  ::close(fd);
}

}  // namespace
}  // namespace halvane::updater

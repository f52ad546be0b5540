/*
 * Runs the path mapping and the Linux file system against a small tree built in a temporary
 * folder, whose top-level folder c serves as drive C:. Simple calls are checked against fixed
 * values. The faster listing and search are compared with the general forms inherited from
 * FileSystem, call by call, so the order of the callbacks counts as well as the results. A few
 * fixed expectations stand beside those comparisons, since two forms that were wrong in the same
 * way would still agree.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "fs/drive_map.h"
#include "system/linux_file_system.h"
#include "testsupport/temp_dir.h"

namespace brannock::fs {
namespace {

// Both directions of the mapping are checked on strings alone; these folders need not exist. The
// root is given with a trailing slash, which must not show up doubled in the results.
TEST(DriveMap, MapsDrivesSharesAndRelativePaths) {
  DriveMap map("/drives/", "/drives/c/work");
  EXPECT_EQ(map.to_native("C:\\Games\\EFT"), "/drives/c/Games/EFT");
  EXPECT_EQ(map.to_native("d:/x/../y"), "/drives/d/y");
  EXPECT_EQ(map.to_native("C:\\"), "/drives/c");
  EXPECT_EQ(map.to_native("\\\\srv\\share\\x"), "/drives/unc/srv/share/x");
  EXPECT_EQ(map.to_native("."), "/drives/c/work");
  EXPECT_EQ(map.to_native("sub\\a"), "/drives/c/work/sub/a");
  EXPECT_EQ(map.to_native("\\top"), "/drives/c/top");
  // A drive letter without a separator is relative to that drive's own current folder in Windows
  // terms, so it gets no native path rather than a guessed one.
  EXPECT_FALSE(map.to_native("C:relative").has_value());
  // The explicit length 6 keeps the NUL and the b after it in the string. A path with a NUL inside
  // must be refused, because a C call would see only the part before it.
  EXPECT_FALSE(map.to_native(std::string("C:\\a\0b", 6)).has_value());
  EXPECT_EQ(map.to_windows("/drives/c/Games/EFT/"), "C:\\Games\\EFT");
  EXPECT_EQ(map.to_windows("/drives/z"), "Z:\\");
  EXPECT_EQ(map.to_windows("/drives/unc/srv/share/x"), "\\\\srv\\share\\x");
  EXPECT_FALSE(map.to_windows("/elsewhere").has_value());
  // Only a single letter below the root counts as a drive, so the folder cd has no Windows form.
  EXPECT_FALSE(map.to_windows("/drives/cd/x").has_value());

  // With an empty root the whole Linux tree is drive C:, and no other drive can be mapped.
  DriveMap plain("", "/home/me");
  EXPECT_EQ(plain.to_native("C:\\home\\me"), "/home/me");
  EXPECT_FALSE(plain.to_native("D:\\x").has_value());
  EXPECT_EQ(plain.to_windows("/home/me"), "C:\\home\\me");
  EXPECT_EQ(plain.to_native("x"), "/home/me/x");
}

// Each test gets a fresh tree: a log of 10 bytes two folders down, a file of one byte, an empty
// folder, and a link to the Logs folder.
class LinuxFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_.write("c/Games/EFT/Logs/2024/application.log", "0123456789");
    tmp_.write("c/Games/EFT/b.txt", "b");
    tmp_.mkdir("c/Games/EFT/a-dir");
    std::filesystem::create_directory_symlink(tmp_.path() + "/c/Games/EFT/Logs", tmp_.path() + "/c/Games/EFT/link");
  }
  // Must be declared before files_, whose initializer already asks for its path.
  testsupport::TempDir tmp_;
  LinuxFileSystem files_{DriveMap(tmp_.path(), "/")};
};

// An exact path is found at once. Otherwise native_path goes down element by element and searches
// a folder's names only where the exact one is missing: GAMES becomes Games, eft becomes EFT, logs
// becomes Logs, and 2024 matches as it is.
TEST_F(LinuxFileSystemTest, StatFollowsLinksAndIgnoresLetterCase) {
  EXPECT_TRUE(files_.stat("C:\\Games\\EFT")->is_directory);
  EXPECT_TRUE(files_.stat("c:\\GAMES\\eft\\logs\\2024")->is_directory);
  EXPECT_TRUE(files_.stat("C:\\Games\\EFT\\link")->is_directory);
  EXPECT_EQ(files_.stat("C:\\Games\\EFT\\LOGS\\2024\\Application.log")->size, 10);
  EXPECT_FALSE(files_.stat("C:\\Games\\None").ok());
  EXPECT_FALSE(files_.stat("D:\\Games").ok());
  // Length 9 includes the trailing NUL. Without it the string would be the existing folder
  // C:\Games and the call would succeed.
  EXPECT_FALSE(files_.stat(std::string("C:\\Games\0", 9)).ok());
}

// Names come in byte order, so the capital L of Logs sorts before a-dir. list() follows links for
// the status, while walk() reports a link below the root as a link and does not enter it.
TEST_F(LinuxFileSystemTest, ListAndWalk) {
  auto entries = files_.list("C:\\Games\\EFT");
  ASSERT_TRUE(entries.ok());
  std::vector<std::string> names;
  names.reserve(entries->size());
  for (const auto& e : *entries) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Logs", "a-dir", "b.txt", "link"}));
  EXPECT_TRUE((*entries)[3].status.is_directory);  // followed

  std::vector<std::string> walked;
  ASSERT_TRUE(
      files_
          .walk("C:\\Games\\EFT",
                [&](const WalkEntry& e) {
                  walked.push_back(e.relative_path + (e.status.is_symlink ? "@" : e.status.is_directory ? "/" : ""));
                  return WalkControl::kContinue;
                })
          .ok());
  EXPECT_EQ(walked, (std::vector<std::string>{"./", "Logs/", "Logs\\2024/", "Logs\\2024\\application.log", "a-dir/",
                                              "b.txt", "link@"}));
  EXPECT_FALSE(files_.walk("C:\\Missing", [](const WalkEntry&) { return WalkControl::kContinue; }).ok());
  // A root given as a link is followed; links below it are not.
  std::vector<std::string> through_link;
  ASSERT_TRUE(files_
                  .walk("C:\\Games\\EFT\\link",
                        [&](const WalkEntry& e) {
                          through_link.push_back(e.path);
                          return WalkControl::kContinue;
                        })
                  .ok());
  EXPECT_EQ(through_link, (std::vector<std::string>{"C:\\Games\\EFT\\link", "C:\\Games\\EFT\\link\\2024",
                                                    "C:\\Games\\EFT\\link\\2024\\application.log"}));
}

TEST_F(LinuxFileSystemTest, ListFilesAgreesWithTheList) {
  tmp_.write("c/Games/EFT/c.log", "xyz");
  std::filesystem::create_symlink(tmp_.path() + "/c/Games/EFT/b.txt", tmp_.path() + "/c/Games/EFT/to-b");
  std::filesystem::create_symlink(tmp_.path() + "/c/Games/EFT/gone", tmp_.path() + "/c/Games/EFT/dangling");
  // The listing's own form, or (general) the one every file system has, built on list().
  auto listed = [&](const std::function<bool(std::string_view)>& keep, bool general = false) {
    std::vector<std::string> out;
    const auto visit = [&](std::string_view name, const FileStatus& st) {
      out.push_back(std::string(name) + ":" + std::to_string(st.size) + ":" + std::to_string(st.mtime_ns > 0));
    };
    EXPECT_TRUE((general ? files_.FileSystem::list_files("c:\\games\\EFT", keep, visit)
                         : files_.list_files("c:\\games\\EFT", keep, visit))
                    .ok());
    // The direct form visits in the order the folder's records come, which is arbitrary, so both
    // outputs are sorted before they are compared.
    std::sort(out.begin(), out.end());
    return out;
  };
  // Files only, links followed, dangling links and folders (linked or not) left out; names asked first.
  std::vector<std::string> asked;
  const auto all = [&](std::string_view name) {
    asked.emplace_back(name);
    return true;
  };
  EXPECT_EQ(listed(all), (std::vector<std::string>{"b.txt:1:1", "c.log:3:1", "to-b:1:1"}));
  // Folders are dropped by the record's type before keep is asked. This has to be checked before
  // the general form runs below, since that adds its names to the same vector.
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "a-dir"), 0);
  EXPECT_EQ(listed(all), listed(all, true));
  const auto logs = [](std::string_view name) { return name.ends_with(".log"); };
  EXPECT_EQ(listed(logs), (std::vector<std::string>{"c.log:3:1"}));
  EXPECT_EQ(listed(logs), listed(logs, true));
  EXPECT_FALSE(files_.list_files("C:\\Missing", all, [](std::string_view, const FileStatus&) {}).ok());
}

// The general form of find_files, built on walk() and stat().
class WalkOnly : public LinuxFileSystem {
 public:
  using LinuxFileSystem::find_files;
  using LinuxFileSystem::LinuxFileSystem;
  // The tests call through a FileSystem reference, so this must be an override to be reached. The
  // qualified call inside is not dispatched virtually; an unqualified one would call this method
  // again without end.
  halvane::Status find_files(std::string_view root, const std::function<FileChoice(std::string_view)>& choose,
                             const std::function<void(const FoundFile&)>& visit,
                             const std::function<bool(std::string_view)>& may_read) const override {
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): the general form is the one under test, not the Linux one.
    return FileSystem::find_files(root, choose, visit, may_read);
  }
};

TEST_F(LinuxFileSystemTest, FindFilesAgreesWithTheWalk) {
  tmp_.write("c/Games/EFT/Logs/2024/backend.log", "x");
  tmp_.write("c/Games/EFT/Logs/b c/backend_1.log", "xyz");
  // A single Linux name that contains a backslash. The name offered to the choice is the last
  // element of the joined Windows path, not the raw entry name.
  tmp_.write("c/Games/EFT/Logs/back\\slash.log", "1234");
  tmp_.write("c/Games/EFT/Logs/zz.txt", "");
  tmp_.mkdir("c/Games/EFT/Logs/empty");
  tmp_.mkdir("c/Games/EFT/Logs/dir.log");
  std::filesystem::create_symlink(tmp_.path() + "/c/Games/EFT/b.txt", tmp_.path() + "/c/Games/EFT/Logs/to-file.log");
  // This link and the broken one below end in .log, so they are asked about and chosen, but no
  // visit follows: one leads to a folder and the other has no status to read.
  std::filesystem::create_symlink(tmp_.path() + "/c/Games/EFT/a-dir", tmp_.path() + "/c/Games/EFT/Logs/to-dir.log");
  std::filesystem::create_symlink(tmp_.path() + "/nowhere", tmp_.path() + "/c/Games/EFT/Logs/broken.log");
  std::filesystem::create_directory_symlink(tmp_.path() + "/c/Games/EFT/Logs/2024",
                                            tmp_.path() + "/c/Games/EFT/Logs/2025");
  // Logs each question as ?name, each visit as path, relative path and size, and the outcome last,
  // so one comparison covers the interleaving too. Only .log names count toward stop_after: with
  // 2, the third one stops the walk.
  const auto found = [&](const FileSystem& fs, std::string_view root, int stop_after) {
    std::vector<std::string> out;
    int chosen = 0;
    const halvane::Status done = fs.find_files(
        root,
        [&](std::string_view name) {
          out.push_back("?" + std::string(name));
          if (!name.ends_with(".log")) return FileChoice::kSkip;
          return ++chosen > stop_after ? FileChoice::kStop : FileChoice::kRead;
        },
        [&](const FoundFile& f) {
          out.push_back(std::string(f.path) + "|" + std::string(f.relative_path) + "|" + std::to_string(f.status.size) +
                        (f.status.is_directory || f.status.is_symlink ? " odd" : ""));
        });
    out.push_back(done.ok() ? "ok" : "failed");
    return out;
  };
  const WalkOnly general{DriveMap(tmp_.path(), "/")};
  // The roots cover an exact path, one in other letter case with a trailing separator, a link that
  // is followed, a missing folder that fails, and a file, which succeeds with nothing found.
  for (const char* root :
       {"C:\\Games\\EFT", "c:\\games\\eft\\LOGS\\", "C:\\Games\\EFT\\link", "C:\\Missing", "C:\\Games\\EFT\\b.txt"}) {
    for (int stop_after : {100, 2}) {
      const std::vector<std::string> fast = found(files_, root, stop_after);
      EXPECT_EQ(fast, found(general, root, stop_after)) << root;
      if (std::string_view(root) == "C:\\Games\\EFT" && stop_after == 100) {
        EXPECT_NE(std::find(fast.begin(), fast.end(), "C:\\Games\\EFT\\Logs\\to-file.log|Logs\\to-file.log|1"),
                  fast.end());
      }
    }
  }
}

// A root with many folders is listed on several threads; what the callbacks
// see, and in which order, is the plain walk's, wherever the walk stops and
// however many threads share it.
TEST_F(LinuxFileSystemTest, AWideRootIsWalkedAsOneWalk) {
  // 150 folders exceed the 64 needed for a shared walk. The four-digit numbers make byte order the
  // same as numeric order.
  for (int i = 0; i < 150; ++i) {
    const std::string folder = "c/Wide/s" + std::to_string(1000 + i);
    tmp_.write(folder + "/backend_000.log", std::string(static_cast<std::size_t>(i % 7), 'x'));
    tmp_.write(folder + "/notes.txt", "");
    if (i % 10 == 3) tmp_.write(folder + "/deep/application_1.log", "abc");
    if (i % 25 == 7) {
      std::filesystem::create_symlink(tmp_.path() + "/c/Games/EFT/b.txt", tmp_.path() + "/" + folder + "/to-file.log");
      std::filesystem::create_symlink(tmp_.path() + "/nowhere", tmp_.path() + "/" + folder + "/broken.log");
    }
  }
  tmp_.write("c/Wide/a.log", "1");
  // Sorts right after the folder s1075 and before s1076, so a root file falls in the middle of the
  // folders and must be visited there.
  tmp_.write("c/Wide/s1075.log", "12");
  tmp_.write("c/Wide/z.log", "123");
  const auto found = [&](const FileSystem& fs, int stop_after, bool only_logs) {
    std::vector<std::string> out;
    int chosen = 0;
    const halvane::Status done = fs.find_files(
        "C:\\Wide",
        [&](std::string_view name) {
          out.push_back("?" + std::string(name));
          if (!name.ends_with(".log")) return FileChoice::kSkip;
          return ++chosen > stop_after ? FileChoice::kStop : FileChoice::kRead;
        },
        [&](const FoundFile& f) {
          out.push_back(std::string(f.path) + "|" + std::string(f.relative_path) + "|" + std::to_string(f.status.size));
        },
        [&](std::string_view name) { return !only_logs || name.ends_with(".log"); });
    out.push_back(done.ok() ? "ok" : "failed");
    return out;
  };
  const WalkOnly general{DriveMap(tmp_.path(), "/")};
  // 0 takes the number from the processors, up to 8, and 1 keeps the plain walk. The root's 153
  // entries make 20 runs of at most 8, so 40 threads is more than there are runs.
  for (std::size_t threads : {0, 1, 2, 3, 8, 40}) {
    const LinuxFileSystem shared{DriveMap(tmp_.path(), "/"), threads};
    LinuxFileSystem readied{DriveMap(tmp_.path(), "/"), threads};
    readied.ready_walk_threads();
    // The tree holds 180 names ending in .log, so 1000 and 200 never stop the walk, 0 stops it at
    // a.log, the very first entry, and the others stop it among the folders.
    for (int stop_after : {1000, 0, 5, 90, 150, 200}) {
      // may_read only limits which statuses the threads read ahead. It has to allow every name the
      // choice may read, as a recorded file without a status is not visited; here both settings
      // do, so the results must match.
      for (bool only_logs : {false, true}) {
        const std::vector<std::string> fast = found(shared, stop_after, only_logs);
        EXPECT_EQ(fast, found(general, stop_after, only_logs)) << threads << " threads, stop after " << stop_after;
        EXPECT_EQ(found(readied, stop_after, only_logs), fast)
            << threads << " readied threads, stop after " << stop_after;
        if (stop_after == 1000) {
          // The last folder has i = 149, and 149 % 7 = 2 gives the size.
          EXPECT_NE(std::find(fast.begin(), fast.end(), "C:\\Wide\\s1149\\backend_000.log|s1149\\backend_000.log|2"),
                    fast.end());
        }
      }
    }
  }
  // A walk begun while the readied threads serve another takes threads of its own.
  LinuxFileSystem readied{DriveMap(tmp_.path(), "/"), 4};
  readied.ready_walk_threads();
  std::vector<std::string> inner;
  int visits = 0;
  const halvane::Status outer = readied.find_files(
      "C:\\Wide", [](std::string_view) { return FileChoice::kRead; },
      [&](const FoundFile&) {
        // Visits run on the calling thread while the outer walk still holds the readied threads,
        // so this inner search starts in the middle of it. The counter lets that happen once.
        if (++visits == 3) inner = found(readied, 1000, true);
      });
  EXPECT_TRUE(outer.ok());
  EXPECT_EQ(inner, found(general, 1000, true));
  // Once the outer walk has ended, the readied threads can serve a new one.
  EXPECT_EQ(found(readied, 1000, true), inner);
}

// The digits of the file equal their offsets, so the text read shows where the read began. A limit
// beyond the end gives what is left, and an offset past the end gives an empty success, not an
// error.
TEST_F(LinuxFileSystemTest, ReadFromAnOffsetWithALimit) {
  EXPECT_EQ(*files_.read("C:\\Games\\EFT\\Logs\\2024\\application.log", 3, 4), "3456");
  EXPECT_EQ(*files_.read("C:\\Games\\EFT\\Logs\\2024\\application.log", 8, 100), "89");
  EXPECT_EQ(*files_.read("C:\\Games\\EFT\\Logs\\2024\\application.log", 50, 4), "");
  // Opening a folder for reading succeeds on Linux, so read() checks the type itself and reports
  // the error.
  EXPECT_FALSE(files_.read("C:\\Games\\EFT\\Logs", 0, 4).ok());
  EXPECT_FALSE(files_.read("C:\\Games\\EFT\\none", 0, 4).ok());
}

// Paths are resolved without following the last link, and unlink removes the link itself. It
// refuses folders, so even the empty a-dir stays.
TEST_F(LinuxFileSystemTest, RemoveTakesTheLinkNotItsTarget) {
  ASSERT_TRUE(files_.remove("C:\\Games\\EFT\\link").ok());
  EXPECT_TRUE(files_.stat("C:\\Games\\EFT\\Logs\\2024\\application.log").ok());
  EXPECT_TRUE(files_.remove("C:\\Games\\EFT\\B.TXT").ok());
  EXPECT_FALSE(std::filesystem::exists(tmp_.path() + "/c/Games/EFT/b.txt"));
  EXPECT_FALSE(files_.remove("C:\\Games\\EFT\\a-dir").ok());
}

}  // namespace
}  // namespace brannock::fs

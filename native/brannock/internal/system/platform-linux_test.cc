/*
 * Runs the Linux platform forms on small inputs made up here: JSON text, password file text, a
 * home folder, a fixed time zone and real inotify watches. Drive letters are folders under a
 * temporary root, so what is written at c/Logs is asked for as C:\Logs. In the tests that expect a
 * change, a second thread keeps making it while the test's own thread blocks in the wait, and that
 * thread is joined before the result is checked. HOME, XDG_CONFIG_HOME and TZ are set for the
 * whole process, not per test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

#include "system/linux_file_system.h"
#include "system/linux_platform.h"
#include "testsupport/temp_dir.h"
#include "watcher/watcher.h"

namespace brannock::platform {
namespace {

TEST(JsonFileRegistry, KeysValuesAndEnumerationOrder) {
  auto registry = JsonFileRegistry::from_text(R"({
    "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zeta": {"DisplayName": "Zeta"},
    "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\EFT": {
      "DisplayName": "Escape from Tarkov", "InstallLocation": {"type": "REG_EXPAND_SZ", "data": "%GAMES%\\EFT"},
      "EstimatedSize": {"type": "REG_DWORD", "data": 5}},
    "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\EFT\\Sub": {}
  })");
  const char* key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
  auto names = registry->subkey_names(RegistryRoot::kCurrentUser, key, 10);
  ASSERT_TRUE(names.ok());
  // File order, not sorted order: Zeta is mentioned first. The third key, EFT\Sub, is cut to its
  // first part below the asked path, EFT, which is already in the list and so is not added twice.
  EXPECT_EQ(*names, (std::vector<std::string>{"Zeta", "EFT"}));
  EXPECT_EQ(registry->subkey_names(RegistryRoot::kCurrentUser, key, 1)->size(), 1u);
  // Each key above begins with HKEY_CURRENT_USER, so the same path under the other root matches
  // nothing and fails instead of giving an empty list.
  EXPECT_FALSE(registry->subkey_names(RegistryRoot::kLocalMachine, key, 10).ok());
  std::string eft = std::string(key) + "\\eft";  // keys match without regard to case
  EXPECT_TRUE(registry->open_for_query(RegistryRoot::kCurrentUser, eft).ok());
  EXPECT_EQ(registry->string_value(RegistryRoot::kCurrentUser, eft, "InstallLocation"), "%GAMES%\\EFT");
  // A REG_DWORD is not kept as a string, so it reads the same as a value that is missing.
  EXPECT_EQ(registry->string_value(RegistryRoot::kCurrentUser, eft, "EstimatedSize"), "");
  EXPECT_EQ(registry->string_value(RegistryRoot::kCurrentUser, eft, "Missing"), "");
  EXPECT_FALSE(registry->open_for_query(RegistryRoot::kCurrentUser, std::string(key) + "\\Nope").ok());
  // A broken file is an empty registry, not a crash.
  EXPECT_FALSE(JsonFileRegistry::from_text("{")->subkey_names(RegistryRoot::kCurrentUser, key, 10).ok());
}

TEST(LinuxEnvironment, HomeFromThePasswordFile) {
  std::istringstream passwd(
      "root:x:0:0:root:/root:/bin/bash\n"
      "# not a user\n"
      "short:x:1000\n"
      "nohome:x:1001:1001:::/bin/sh\n"
      "me:x:1002:1002:Me,,,:/home/me:/bin/bash\n"
      "later:x:1002:1002::/home/later:/bin/sh\n"
      "tenthousand:x:10020:1:x:/home/ten:/bin/sh");
  const auto home = [&](unsigned uid) {
    // An earlier lookup may have read to the end and left the stream in a failed state, in which
    // seekg does nothing, so the state is cleared before the rewind.
    passwd.clear();
    passwd.seekg(0);
    return passwd_home(passwd, uid);
  };
  EXPECT_EQ(home(0), "/root");
  EXPECT_EQ(home(1002), "/home/me");    // the first entry for the uid
  EXPECT_EQ(home(10020), "/home/ten");  // whole fields, and a last line without a line feed
  // The entry for 1001 is complete but its home field is empty, the one for 1000 ends before the
  // home field, and 7 has no entry. The three cases give the same answer.
  EXPECT_EQ(home(1001), std::nullopt);
  EXPECT_EQ(home(1000), std::nullopt);
  EXPECT_EQ(home(7), std::nullopt);
}

TEST(LinuxEnvironment, KnownFoldersFollowXdg) {
  testsupport::TempDir tmp;
  tmp.write("c/home/me/.config/user-dirs.dirs", "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  // The temporary folder is the drive root, so its folder c is drive C: and the host path in home
  // comes back as C:\home\me. The environment keeps a reference to this map, which must outlive
  // it.
  fs::DriveMap drives(tmp.path(), "/");
  std::string home = tmp.path() + "/c/home/me";
  setenv("HOME", home.c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  LinuxEnvironment env(drives);
  EXPECT_EQ(env.home_directory(), "C:\\home\\me");
  EXPECT_EQ(env.known_folder(KnownFolder::kDocuments), "C:\\home\\me\\Dokumente");
  EXPECT_EQ(env.known_folder(KnownFolder::kRoamingAppData), "C:\\home\\me\\.config");
  EXPECT_FALSE(env.known_folder(KnownFolder::kOneDriveDocuments).has_value());
  setenv("XDG_CONFIG_HOME", (tmp.path() + "/c/cfg").c_str(), 1);
  // The folder cfg holds no user-dirs.dirs, so the Dokumente entry no longer applies and the
  // answer falls back to Documents under the home folder.
  EXPECT_EQ(env.known_folder(KnownFolder::kDocuments), "C:\\home\\me\\Documents");
  EXPECT_EQ(env.known_folder(KnownFolder::kRoamingAppData), "C:\\cfg");
  unsetenv("XDG_CONFIG_HOME");
}

TEST(LinuxClock, LocalOffsetInAFixedZone) {
  const char* old = std::getenv("TZ");
  // Copied because the setenv below may invalidate the pointer that getenv returned.
  std::string saved = old != nullptr ? old : "";
  // POSIX zone strings count hours west of UTC as positive, so JST-9 lies nine hours east and the
  // expected offset is +32400 seconds.
  setenv("TZ", "JST-9", 1);
  tzset();
  LinuxClock clock;
  EXPECT_EQ(clock.utc_offset_for_local(1'700'000'000), 9 * 3600);
  if (old != nullptr) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  // The C library keeps the zone it last read, so it has to read the restored value again for the
  // tests that follow.
  tzset();
}

bool is_log(std::string_view name) { return name == "application.log"; }

// Repeats `change` every 200 ms until stopped, so a slow start of the watch
// cannot miss the only change.
class RepeatedChange {
 public:
  // The thread uses this object through its captured pointer, so the object must stay in place
  // until the destructor has joined it. The argument of change counts the rounds from 0, which
  // lets each round use a fresh name.
  explicit RepeatedChange(std::function<void(int)> change)
      : thread_([this, change = std::move(change)] {
          for (int i = 0; !done_; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            // Looked at again after the sleep, so that a stop requested meanwhile does not bring
            // one more change.
            if (!done_) change(i);
          }
        }) {}
  // Waits for the thread to end, which can take the rest of a 200 ms sleep. After that, change no
  // longer touches the locals it captured by reference.
  ~RepeatedChange() {
    done_ = true;
    thread_.join();
  }

 private:
  // Declared before thread_ because members are initialized in this order and the new thread reads
  // the flag at once.
  std::atomic<bool> done_{false};
  std::thread thread_;
};

class InotifyTest : public ::testing::Test {
 protected:
  // The order of these three matters: files_ is built from the path of tmp_, and notifier_ refers
  // to files_. Destruction runs the other way round.
  testsupport::TempDir tmp_;
  fs::LinuxFileSystem files_{fs::DriveMap(tmp_.path(), "/")};
  InotifyNotifier notifier_{files_};
};

TEST_F(InotifyTest, AppendInANestedLogFolderAnswersItsRelativePath) {
  tmp_.write("c/Logs/2024/session/application.log", "start\n");
  halvane::Result<watcher::FolderChangeResult> r = halvane::fail("not run");
  {
    RepeatedChange writer([&](int i) {
      // Written first in each round and turned down by is_log, so it must not show up in the
      // relative paths.
      tmp_.write("c/Logs/2024/session/notes" + std::to_string(i) + ".txt", "ignored");
      std::ofstream(tmp_.path() + "/c/Logs/2024/session/application.log", std::ios::app) << "more\n";
    });
    r = watcher::wait_for_folder_change("C:\\Logs", "logs", 10000, files_, notifier_, is_log);
  }
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(json::write(watcher::to_json(*r)),
            R"({"changed":true,"relativePaths":["2024/session/application.log"],"rescanRequired":false})");
}

TEST_F(InotifyTest, NewLogSubfolderAndScreenshotRename) {
  tmp_.mkdir("c/Logs");
  halvane::Result<watcher::FolderChangeResult> r = halvane::fail("not run");
  {
    // Makes 2025, 2026 and so on, a new folder each round, since making one that exists would
    // change nothing. No log file is in it, hence the empty path list with a rescan.
    RepeatedChange maker([&](int i) { tmp_.mkdir("c/Logs/20" + std::to_string(25 + i)); });
    r = watcher::wait_for_folder_change("C:\\Logs", "logs", 10000, files_, notifier_, is_log);
  }
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(json::write(watcher::to_json(*r)), R"({"changed":true,"relativePaths":[],"rescanRequired":true})");

  // One file for each possible round: a round takes at least 200 ms, so the 10000 ms wait has room
  // for about 50 renames.
  for (int i = 0; i < 50; ++i) tmp_.write("c/Shots/old" + std::to_string(i) + ".png", "x");
  halvane::Result<watcher::FolderChangeResult> s = halvane::fail("not run");
  {
    RepeatedChange renamer([&](int i) {
      tmp_.write("c/Shots/sub/deep" + std::to_string(i) + ".png", "skipped: not directly in the folder");
      std::filesystem::rename(tmp_.path() + "/c/Shots/old" + std::to_string(i) + ".png",
                              tmp_.path() + "/c/Shots/new" + std::to_string(i) + ".png");
    });
    s = watcher::wait_for_folder_change("C:\\Shots", "screenshots", 10000, files_, notifier_, is_log);
  }
  ASSERT_TRUE(s.ok());
  // The old name of the renamed file, with a rescan asked for.
  EXPECT_TRUE(
      std::regex_match(json::write(watcher::to_json(*s)),
                       std::regex(R"(\{"changed":true,"relativePaths":\["old[0-9]+\.png"\],"rescanRequired":true\})")))
      << json::write(watcher::to_json(*s));
}

TEST_F(InotifyTest, TimeOutAnswersAfterTheWait) {
  tmp_.mkdir("c/Shots");
  auto start = std::chrono::steady_clock::now();
  auto r = watcher::wait_for_folder_change("C:\\Shots", "screenshots", 1000, files_, notifier_, is_log);
  auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(json::write(watcher::to_json(*r)), R"({"changed":false,"relativePaths":[],"rescanRequired":true})");
  // Not a timing test: only that the wait did not end early.
  EXPECT_GE(waited, std::chrono::milliseconds(1000));
}

TEST_F(InotifyTest, WatchingAMissingDirectoryFailsToStart) {
  tmp_.mkdir("c/Logs");
  auto watch = notifier_.create();
  ASSERT_TRUE(watch.ok());
  // The folder Logs exists but missing does not, so add fails. The next line succeeds although its
  // letter case differs from the folder on disk.
  EXPECT_FALSE((*watch)->add("C:\\Logs\\missing").ok());
  EXPECT_TRUE((*watch)->add("C:\\logs").ok());
}

}  // namespace
}  // namespace brannock::platform

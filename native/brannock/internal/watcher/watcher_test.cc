/*
 * Checks the folder wait against an in-memory file system and a scripted notifier. A test fills
 * the notifier's script with outcomes, calls reply, and compares the whole answer as one string,
 * be it JSON or an error. The notifier's shared record of added paths, waits and the last deadline
 * shows how the answer was reached. That record outlives a single call, so a test that calls reply
 * again resets what it reuses.
 */
#include "watcher/watcher.h"

#include <gtest/gtest.h>

#include "fs/memory_file_system.h"
#include "platform/fakes.h"

namespace brannock::watcher {
namespace {

using platform::FakeNotifier;
using Kind = platform::WaitOutcome::Kind;

bool is_log(std::string_view name) { return name == "application.log" || name == "backend_1.LOG"; }

class WatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files_.add_directory("C:\\Logs\\2024\\deep");
    files_.add_directory("C:\\Logs\\a");
    files_.add_directory("C:\\Shots\\sub");
  }
  // The fixed 1000 ms is what the deadline check below counts on.
  halvane::Result<FolderChangeResult> wait(std::string_view folder, std::string_view kind) {
    return wait_for_folder_change(folder, kind, 1000, files_, notifier_, is_log);
  }
  std::string reply(std::string_view folder, std::string_view kind) {
    auto r = wait(folder, kind);
    return r.ok() ? json::write(to_json(*r)) : "error: " + r.error().message;
  }
  fs::MemoryFileSystem files_;
  FakeNotifier notifier_;
};

TEST_F(WatcherTest, KindIsCheckedBeforeTheFolder) {
  // The folder is missing too, so the message shows which check ran first. "Logs" fails because
  // kinds are matched with case.
  EXPECT_EQ(reply("C:\\Nope", "Logs"), "error: unsupported folder watch kind");
  EXPECT_EQ(reply("C:\\Nope", "logs"), "error: folder is not accessible");
}

TEST_F(WatcherTest, WatchesTheRootOrTheWholeLogTree) {
  files_.add_symlink("C:\\Logs\\link", "C:\\Shots");
  files_.fail_list("C:\\Logs\\a");
  // The trailing backslash is gone from the path that reaches the watch. With no script the fake
  // times out.
  EXPECT_EQ(reply("C:\\Shots\\", "screenshots"), R"({"changed":false,"relativePaths":[],"rescanRequired":true})");
  EXPECT_EQ(notifier_.shared.added, std::vector<std::string>{"C:\\Shots"});
  // Added paths pile up across calls, so the first call's root would spoil the next comparison.
  notifier_.shared.added.clear();
  EXPECT_EQ(reply("C:\\Logs", "logs"), R"({"changed":false,"relativePaths":[],"rescanRequired":true})");
  // Lexical order, links not followed; an unreadable directory is watched but not entered.
  EXPECT_EQ(notifier_.shared.added,
            (std::vector<std::string>{"C:\\Logs", "C:\\Logs\\2024", "C:\\Logs\\2024\\deep", "C:\\Logs\\a"}));
  // The deadline is the start plus the time-out, fixed before the first wait.
  EXPECT_EQ(notifier_.shared.last_deadline, 5'000'000'000 + 1'000'000'000);
}

TEST_F(WatcherTest, FailurePaths) {
  notifier_.unavailable = true;
  EXPECT_EQ(reply("C:\\Logs", "logs"), "error: folder watcher is unavailable");
  notifier_.unavailable = false;
  // The failing directory is below the root, which shows that one refused directory ends the whole
  // start.
  notifier_.shared.fail_add = "C:\\Logs\\2024";
  EXPECT_EQ(reply("C:\\Logs", "logs"), "error: folder watcher could not start");
  notifier_.shared.fail_add.clear();
  const std::pair<Kind, const char*> outcomes[] = {{Kind::kError, "error: folder watcher failed"},
                                                   {Kind::kEventsClosed, "error: folder watcher stopped"},
                                                   {Kind::kErrorsClosed, "error: folder watcher stopped"}};
  for (auto [kind, want] : outcomes) {
    notifier_.shared.script = {FakeNotifier::of(kind)};
    EXPECT_EQ(reply("C:\\Logs", "logs"), want);
  }
}

TEST_F(WatcherTest, SkipsIrrelevantEventsAndAnswersTheFirstRelevantOne) {
  // The flags after the path are create, write, remove, rename and attributes, in that order.
  notifier_.shared.script = {
      FakeNotifier::event("C:\\Logs\\2024\\application.log", false, false, false, false, true),  // attributes only
      FakeNotifier::event("C:\\Logs\\2024\\notes.txt", true),
      FakeNotifier::event("C:\\Logs\\2024\\gone", true),  // vanished before the lookup
      FakeNotifier::event("C:\\Logs\\2024\\application.log", false, true),
  };
  EXPECT_EQ(reply("C:\\Logs", "logs"),
            R"({"changed":true,"relativePaths":["2024/application.log"],"rescanRequired":false})");
  // Three dropped events and the answered one make four waits.
  EXPECT_EQ(notifier_.shared.waits, 4);
}

TEST_F(WatcherTest, LogTreeChanges) {
  // SetUp made this directory, so the stat finds it and the answer is a rescan without paths.
  notifier_.shared.script = {FakeNotifier::event("C:\\Logs\\2024\\deep", true)};
  EXPECT_EQ(reply("C:\\Logs", "logs"), R"({"changed":true,"relativePaths":[],"rescanRequired":true})");
  // A rename names its path and also asks for a rescan, while the removal below names its path
  // only.
  notifier_.shared.script = {FakeNotifier::event("C:\\Logs\\backend_1.LOG", false, false, false, true)};
  EXPECT_EQ(reply("C:\\Logs", "logs"), R"({"changed":true,"relativePaths":["backend_1.LOG"],"rescanRequired":true})");
  notifier_.shared.script = {FakeNotifier::event("C:\\Logs\\application.log", false, false, true)};
  EXPECT_EQ(reply("C:\\Logs", "logs"),
            R"({"changed":true,"relativePaths":["application.log"],"rescanRequired":false})");
}

TEST_F(WatcherTest, ScreenshotChanges) {
  // Dropped in turn for a wrong extension, for lying one level too deep, and for being a folder
  // without ".png".
  notifier_.shared.script = {
      FakeNotifier::event("C:\\Shots\\notes.txt", true),
      FakeNotifier::event("C:\\Shots\\sub\\x.png", true),
      FakeNotifier::event("C:\\Shots\\sub", true),  // a new folder means nothing here
      FakeNotifier::event("C:\\Shots\\old.png", false, false, false, true),
  };
  EXPECT_EQ(reply("C:\\Shots", "screenshots"), R"({"changed":true,"relativePaths":["old.png"],"rescanRequired":true})");
  // The extension matches in either case, and the answer keeps the spelling of the event.
  notifier_.shared.script = {FakeNotifier::event("C:\\Shots\\A.PNG", true)};
  EXPECT_EQ(reply("C:\\Shots", "screenshots"), R"({"changed":true,"relativePaths":["A.PNG"],"rescanRequired":false})");
}

TEST(WatchHelpers, RelevanceAndRelativePaths) {
  EXPECT_TRUE(relevant_folder_change("C:\\Shots", "screenshots", "C:\\Shots\\a.Png", is_log));
  EXPECT_FALSE(relevant_folder_change("C:\\Shots", "screenshots", "c:\\shots\\a.png", is_log));  // byte for byte
  EXPECT_FALSE(relevant_folder_change("C:\\Shots", "screenshots", "C:\\Shots\\a.png.txt", is_log));
  EXPECT_TRUE(relevant_folder_change("C:\\Logs", "logs", "C:\\Logs\\x\\y\\application.log", is_log));
  // An unknown kind matches nothing, even for a valid log name.
  EXPECT_FALSE(relevant_folder_change("C:\\Logs", "other", "C:\\Logs\\application.log", is_log));
  EXPECT_EQ(relative_watch_path("C:\\Logs", "C:\\Logs\\2024\\a.log"), "2024/a.log");
  EXPECT_EQ(relative_watch_path("C:\\Logs", "C:\\Logs"), "");
  // The relative path would be "..\Other\a.log", which the "..\" prefix test refuses.
  EXPECT_EQ(relative_watch_path("C:\\Logs", "C:\\Other\\a.log"), "");
  EXPECT_EQ(relative_watch_path("C:\\Logs", "D:\\Logs\\a.log"), "");
  // The parent of the root gives exactly "..", which has no separator and needs its own test.
  EXPECT_EQ(relative_watch_path("C:\\Logs", "C:\\"), "");
}

}  // namespace
}  // namespace brannock::watcher

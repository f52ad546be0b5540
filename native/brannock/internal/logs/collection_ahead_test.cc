/*
 * Tests the folder guess on request texts and the background collection on an in-memory file
 * system. The collection is compared with a direct call over the same files, so the tests pin that
 * both give the same result and not what the walk itself selects.
 */
#include "logs/collection_ahead.h"

#include <gtest/gtest.h>

#include "fs/memory_file_system.h"

namespace brannock::logs {
namespace {

// The shell writes members in key order: the folder comes after the stored
// state, and a targeted scan names its files after it.
TEST(FolderNearEnd, FindsTheFolderOfAWholeFolderScan) {
  const std::string state = R"({"command":"scan-logs","logs":{"checkpoints":[],"context":{"sessions":{}},)";
  // Longer than the 64 KiB (65,536 bytes) searched at the end, so in the last case the folder lies
  // outside that window and must not be found.
  const std::string far(70'000, ' ');
  const struct {
    std::string request;
    std::optional<std::string> folder;
  } cases[] = {
      {state + R"("folder":"C:\\Logs","relativePaths":[],"skipTaskFiles":false}})", "C:\\Logs"},
      {state + R"("folder":"C:\\Logs \u00e9"}})", "C:\\Logs \xC3\xA9"},
      {state + R"("folder":"C:\\Logs","relativePaths":null}})", "C:\\Logs"},
      {state + R"("folder":"C:\\Logs","relativePaths":["a/application.log"],"skipTaskFiles":false}})", std::nullopt},
      {state + R"("folder":"C:\\Logs","relativePaths":{}}})", std::nullopt},
      {state + R"("folder":7}})", std::nullopt},
      {state + "}}", std::nullopt},
      {R"({"command":"scan-logs","logs":{"folder":"C:\\Logs","pad":")" + far + "\"}}", std::nullopt},
  };
  // Only the start of a request is printed on failure, as one of them is over 70,000 bytes long.
  for (const auto& c : cases) EXPECT_EQ(folder_near_end(c.request), c.folder) << c.request.substr(0, 200);
}

TEST(CollectionAhead, GivesTheCollectionOfItsFolderOnce) {
  fs::MemoryFileSystem files;
  files.add_file("C:\\Logs\\s\\application.log", "x", 2);
  files.add_file("C:\\Logs\\t\\backend_1.log", "yy", 1);
  files.add_file("C:\\Logs\\t\\notes.txt", "z", 1);
  const halvane::Result<CollectedLogFiles> direct = collect_log_files(files, "C:\\Logs", {});
  ASSERT_TRUE(direct);
  {
    CollectionAhead ahead(files, "C:\\Logs");
    // Asking for another folder must not use up the single take that follows.
    EXPECT_FALSE(ahead.take("C:\\Other"));
    const halvane::Result<CollectedLogFiles>* taken = ahead.take("C:\\Logs");
    // Two tests in one: the pointer says a collection was handed over, the result behind it says
    // whether it succeeded.
    ASSERT_TRUE(taken && *taken);
    ASSERT_EQ((*taken)->files.size(), direct->files.size());
    for (std::size_t i = 0; i < direct->files.size(); ++i) {
      EXPECT_EQ((*taken)->files[i].relative_path, direct->files[i].relative_path);
      EXPECT_EQ((*taken)->files[i].size, direct->files[i].size);
    }
    EXPECT_FALSE(ahead.take("C:\\Logs"));
  }
  // A failure is the scan's to report, as collected; one never taken is waited for.
  CollectionAhead missing(files, "C:\\Missing");
  const halvane::Result<CollectedLogFiles>* failed = missing.take("C:\\Missing");
  ASSERT_TRUE(failed);
  // A failed walk is still handed over, as a non-null pointer to an error, so the caller does not
  // mistake it for "nothing was begun".
  EXPECT_FALSE(*failed);
  EXPECT_EQ(failed->error().message, collect_log_files(files, "C:\\Missing", {}).error().message);
  // Never taken: its destructor has to release the parked thread, or the test would hang here.
  CollectionAhead unused(files, "C:\\Logs");
}

}  // namespace
}  // namespace brannock::logs

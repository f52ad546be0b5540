/*
 * These tests drive the scan steps on small hand-built values, so the steps tested here need
 * neither a file system nor a clock. The builders give a file and a checkpoint that agree by
 * default, and a test then changes the one thing it is about. Matching runs in the order a scan
 * uses: the stored checkpoints are indexed, then matched with the files, and only then looked up
 * or carried over into the reads.
 */
#include "logs/scan_steps.h"

#include <gtest/gtest.h>

namespace brannock::logs {
namespace {

constexpr std::int64_t kSecond = 1'000'000'000;

// The default modification time is the one checkpoint() uses, so a file and a checkpoint of the
// same path and size agree until a test alters one of them.
LogFile file(std::string relative_path, std::int64_t size, std::int64_t mtime_ns = 5 * kSecond) {
  LogFile f;
  f.relative_path = std::move(relative_path);
  // Built from the field, because the parameter has been moved from by now.
  f.path = "C:\\Logs\\" + f.relative_path;
  f.size = size;
  f.mtime_ns = mtime_ns;
  return f;
}

// The modification time goes through format_time_text because a checkpoint holds it as text, while
// a file holds nanoseconds.
LogsCheckpoint checkpoint(std::string relative_path, std::int64_t size, std::int64_t offset,
                          std::int64_t mtime_ns = 5 * kSecond) {
  LogsCheckpoint c;
  c.relative_path = std::move(relative_path);
  c.size = size;
  c.offset = offset;
  c.modified_time = format_time_text(Instant::from_unix_ns(mtime_ns));
  c.parser_version = kParserVersion;
  return c;
}

// Sets only the fields that record_order sorts by; position comes from the place in the vector.
RawLogRecord record(std::int64_t second, std::string source, std::int64_t sequence) {
  RawLogRecord r;
  r.at = Instant::from_unix_ns(second * kSecond);
  r.source = std::move(source);
  r.sequence = sequence;
  return r;
}

TEST(ScanStepsTest, RecordsGoByInstantThenPushNotificationsThenSequenceThenPosition) {
  const std::vector<RawLogRecord> records = {
      record(2, "application", 0),         // 0
      record(1, "backend", 7),             // 1
      record(1, "push-notifications", 9),  // 2: first at its instant
      record(1, "backend", 3),             // 3
      record(1, "backend", 3),             // 4: a tie kept in place
  };
  // Second 1 holds records 1 to 4. Record 2 leads them although its sequence 9 is the highest,
  // then 3 and 4 tie on sequence 3, then 1 follows with 7. Record 0 comes last despite sequence 0,
  // because the instant counts first.
  EXPECT_EQ(record_order(records), (std::vector<std::size_t>{2, 3, 4, 1, 0}));
}

// The matching case comes first, and each altered copy starts again from `same`, so every refusal
// is down to a single difference.
TEST(ScanStepsTest, AStoredCheckpointStandsOnlyWhenEveryFieldReadsTheSame) {
  const LogFile f = file("log_1/application_000.log", 100);
  const LogsCheckpoint same = checkpoint("log_1/application_000.log", 100, 100);
  EXPECT_TRUE(checkpoint_stands(f, 100, &same));
  EXPECT_FALSE(checkpoint_stands(f, 100, nullptr));
  EXPECT_FALSE(checkpoint_stands(f, 90, &same));  // read on since
  LogsCheckpoint other = same;
  other.size = 90;
  EXPECT_FALSE(checkpoint_stands(f, 100, &other));
  other = same;
  other.relative_path = "log_1/backend_000.log";
  EXPECT_FALSE(checkpoint_stands(f, 100, &other));
  other = same;
  other.parser_version = "p0";
  EXPECT_FALSE(checkpoint_stands(f, 100, &other));
  // Here the file differs and not the checkpoint: modified at 6 seconds against the stored 5.
  EXPECT_FALSE(checkpoint_stands(file("log_1/application_000.log", 100, 6 * kSecond), 100, &same));
}

// Size, time and parser version all differ from the stored entry, so the path is the only text
// that can be taken over. The stored checkpoint is passed as mutable and may lose its texts, so it
// is not read afterwards.
TEST(ScanStepsTest, ANewCheckpointTakesTheStoredTextsOverForTheSamePath) {
  const LogFile f = file("log_1/application_000.log", 120, 6 * kSecond);
  LogsCheckpoint stored = checkpoint("log_1/application_000.log", 100, 100);
  stored.parser_version = "p0";
  const LogsCheckpoint c = checkpoint_for(f, 120, &stored);
  EXPECT_EQ(c.relative_path, "log_1/application_000.log");
  EXPECT_EQ(c.modified_time, format_time_text(Instant::from_unix_ns(6 * kSecond)));
  EXPECT_EQ(c.parser_version, kParserVersion);
  EXPECT_EQ(c.size, 120);
  EXPECT_EQ(c.offset, 120);
  EXPECT_TRUE(c.stored_text.text.empty());
  const LogsCheckpoint fresh = checkpoint_for(f, 0, nullptr);
  EXPECT_EQ(fresh.relative_path, "log_1/application_000.log");
  EXPECT_EQ(fresh.offset, 0);
}

// The files are listed in the opposite order to the checkpoints, so a lookup by plain position
// would give the wrong entry: file 0 is b.log, stored at 1.
TEST(ScanStepsTest, StoredCheckpointsAreUpdatedInPlaceOnlyWhenTheFilesMatchOneForOne) {
  LogsScanRequest request;
  request.checkpoints = {checkpoint("a.log", 1, 1), checkpoint("b.log", 1, 1)};
  std::vector<LogFile> files = {file("b.log", 1), file("a.log", 1)};
  files[0].listing_index = 0;
  files[1].listing_index = 1;

  ScanPlan plan = index_stored_checkpoints(request);
  EXPECT_TRUE(plan.stored_by_path);
  // The checkpoints are in path order, so indexing them is put off until matching shows that it is
  // needed.
  EXPECT_TRUE(plan.by_path.empty());
  match_stored_checkpoints(plan, request.checkpoints, files);
  EXPECT_TRUE(plan.in_place);
  EXPECT_EQ(stored_checkpoint(plan, request.checkpoints, files[0], 0), &request.checkpoints[1]);
  EXPECT_EQ(stored_checkpoint(plan, request.checkpoints, files[1], 1), &request.checkpoints[0]);

  // One file more than was stored: found through the index.
  files.push_back(file("c.log", 1));
  // Matching writes into the plan, so each case starts from a new one.
  plan = index_stored_checkpoints(request);
  match_stored_checkpoints(plan, request.checkpoints, files);
  EXPECT_FALSE(plan.in_place);
  EXPECT_EQ(stored_checkpoint(plan, request.checkpoints, files[0], 0), &request.checkpoints[1]);
  EXPECT_EQ(stored_checkpoint(plan, request.checkpoints, files[2], 2), nullptr);

  // Stored out of order, the later of two entries for one path winning.
  request.checkpoints = {checkpoint("b.log", 1, 1), checkpoint("a.log", 1, 1), checkpoint("b.log", 1, 0)};
  // The index views the path texts of the checkpoints just replaced, so the earlier plan must not
  // be used with the new ones. b.log is now stored at 0 and 2, and 2 is expected.
  plan = index_stored_checkpoints(request);
  EXPECT_FALSE(plan.stored_by_path);
  match_stored_checkpoints(plan, request.checkpoints, files);
  EXPECT_EQ(stored_checkpoint(plan, request.checkpoints, files[0], 0), &request.checkpoints[2]);
}

TEST(ScanStepsTest, ATargetedScanPassesTheOtherStoredCheckpointsThroughOnce) {
  LogsScanRequest request;
  request.relative_paths = {"a.log"};
  request.checkpoints = {checkpoint("b.log", 1, 1), checkpoint("a.log", 1, 1), checkpoint("b.log", 2, 2),
                         checkpoint("c.log", 3, 3)};
  CollectedLogFiles collected;
  collected.files = {file("a.log", 1)};
  collected.targeted = {"a.log"};
  ScanPlan plan = index_stored_checkpoints(request);
  match_stored_checkpoints(plan, request.checkpoints, collected.files);
  const FileReads reads = begin_file_reads(plan, request.checkpoints, collected);
  ASSERT_EQ(reads.next.size(), 2u);
  EXPECT_EQ(reads.next[0].relative_path, "b.log");
  EXPECT_EQ(reads.next[0].size, 2);  // the later entry
  EXPECT_EQ(reads.next[1].relative_path, "c.log");
}

// The times are plain labels such as T1, which is enough here because they only need to be equal
// or different.
LogsTaskEvent event(std::string task, std::string status, std::string at, std::string candidate = "p:pve") {
  LogsTaskEvent e;
  e.task_id = std::move(task);
  e.status = std::move(status);
  e.occurred_at = std::move(at);
  e.candidate_key = std::move(candidate);
  return e;
}

TEST(ScanStepsTest, AStartAndAFinishOfOneTaskAtOneInstantBothGo) {
  std::vector<LogsTaskEvent> events = {
      event("t1", "started", "T1"),  event("t1", "finished", "T1"),           // contradict
      event("t1", "finished", "T2"),                                          // another instant
      event("t2", "started", "T1"),  event("t2", "started", "T1"),            // the same status twice
      event("t3", "started", "T1"),  event("t3", "finished", "T1", "q:pvp"),  // other candidates
  };
  drop_contradicting_events(events);
  // Joining the fields lets one comparison check which events stay and also that they keep their
  // order.
  std::vector<std::string> kept;
  kept.reserve(events.size());
  for (const LogsTaskEvent& e : events) kept.push_back(e.task_id + " " + e.status + " " + e.occurred_at);
  EXPECT_EQ(kept, (std::vector<std::string>{"t1 finished T2", "t2 started T1", "t2 started T1", "t3 started T1",
                                            "t3 finished T1"}));
}

}  // namespace
}  // namespace brannock::logs

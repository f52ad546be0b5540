/*
 * Runs the incremental log scan against an in-memory file system and checks the JSON codec that
 * carries its state from one scan to the next. A typical case builds log text with the helpers at
 * the top, scans, passes the reply's checkpoints and context into the next request, changes some
 * files and scans again. File contents live in the fixture's file system and outlast a scan, so a
 * change has to be made between the two scans it is meant to separate. Many cases send the same
 * state down two routes, a shortcut that keeps stored bytes and a plain reading into records, and
 * demand equal replies. A change to the reader, the writer or the scan therefore tends to show up
 * as a difference between two texts.
 */
#include "logs/scan_logs.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fs/memory_file_system.h"
#include "json/json.h"
#include "logs/record_parser.h"
#include "logs/scan_reply_writer.h"
#include "logs/scan_request_reader.h"

namespace brannock::logs {
namespace {

// Must name the same folder as the requests written out as JSON text, where the backslash is
// doubled to C:\\Logs.
constexpr const char* kRoot = R"(C:\Logs)";

// The remembered keys, held as texts or as views.
std::vector<std::string> seen_keys(const LogsContext& context) {
  // The texts take precedence: views are consulted when there are no texts, so a context holding
  // both would show just its texts here. Copying the views into strings lets results from either
  // form be compared with ==.
  if (!context.seen_task_events.empty()) return context.seen_task_events;
  return {context.stored_seen.begin(), context.stored_seen.end()};
}

// Among the records or the sessions kept as their stored bytes.
bool has_session(const LogsContext& context, std::string_view key) {
  // Decoding may leave a session in either place, so a lookup in the map alone would miss one that
  // was kept as bytes. The map is searched by key, the stored ones one after another.
  return context.sessions.count(std::string(key)) != 0 ||
         std::any_of(context.stored.begin(), context.stored.end(),
                     [&](const StoredSession& s) { return s.key == key; });
}

// Builds one record header on a fixed day at offset +00:00, so the clock time passed in is also
// the UTC time expected in the reply: "10:01:00.000" comes back as 2024-05-01T10:01:00Z. The
// closing newline matters, because a read stops at line ends.
std::string line(const char* time, std::string_view message) {
  return std::string("2024-05-01 ") + time + " +00:00|0.1|Info|x|" + std::string(message) + "\n";
}
// A header line followed by its JSON on a line of its own. An empty event_id leaves the member
// out, which makes the scan identify the event by a fingerprint instead. Type 10 is reported as
// started, and 12 stands for the finish of a task. The arguments go in unescaped, so they must not
// need JSON escaping.
std::string notification(const char* time, std::string_view event_id, const char* task, int type = 10) {
  std::string json = "{";
  if (!event_id.empty()) json += R"("eventId":")" + std::string(event_id) + "\",";
  json += R"("message":{"type":)" + std::to_string(type) + R"(,"templateId":")" + task + R"(","text":"t"}})";
  return line(time, "Got notification | ChatMessageReceived") + json + "\n";
}
// Two ids that differ, so a check on task_id tells which notification an event came from.
const char* const kTaskA = "aaaaaaaaaaaaaaaaaaaaaaaa";
const char* const kTaskB = "bbbbbbbbbbbbbbbbbbbbbbbb";

// Gives a session both things an event needs to be attributed, a mode and a profile. The two lines
// share one time and the mode comes first, which leaves two context events in that order.
std::string pve_profile(const char* time = "10:00:00.000", const char* id = "player-one") {
  return line(time, "Session mode: PVE") + line(time, std::string("SelectedProfile ProfileId:") + id);
}

// GoogleTest builds a new fixture object for each test, so a test starts with an empty file
// system. Within one test the files stay between scans, and loops that need a clean start assign a
// new MemoryFileSystem to fs_.
class ScanLogsTest : public ::testing::Test {
 protected:
  // Paths may be given with forward slashes, as checkpoints spell them, and are turned into the
  // backslash form under kRoot. The modification time matters for the byte budget, which is spent
  // on older files first.
  void add(const std::string& relative, const std::string& content, std::int64_t mtime = 0) {
    std::string path = std::string(kRoot) + "\\" + relative;
    for (char& c : path) c = c == '/' ? '\\' : c;
    fs_.add_file(path, content, mtime);
  }
  // Grows a file without touching the bytes before, which keeps a checkpoint taken earlier valid.
  // The next scan should then read just the added bytes.
  void append(const std::string& relative, const std::string& bytes) {
    std::string path = std::string(kRoot) + "\\" + relative;
    for (char& c : path) c = c == '/' ? '\\' : c;
    fs_.append(path, bytes);
  }

  // One scan through the JSON form, as the process sees it.
  halvane::Result<LogsScanResult> scan(const LogsScanRequest& request) { return run_log_scan(request, fs_, clock_); }
  // Uses EXPECT, since the ASSERT macros need a function returning void. After a failure the
  // caller goes on with an empty result, so callers that index into a list assert its size first.
  LogsScanResult scan_ok(const LogsScanRequest& request) {
    halvane::Result<LogsScanResult> r = scan(request);
    EXPECT_TRUE(r) << (r ? "" : r.error().message);
    return r ? *r : LogsScanResult{};
  }
  // Feeds a reply's checkpoints and context into the next request, through JSON.
  LogsScanRequest follow_up(const LogsScanResult& previous) {
    // Carries over what a caller stores between scans and nothing else: profiles, events and
    // counts of the old reply are left behind. The folder is not part of a reply and has to be set
    // anew. The text is parsed and written again on the way, so tests about exact spelling build
    // their request text by hand instead.
    json::Value logs = json::Value::object();
    logs.set("folder", kRoot);
    halvane::Result<json::Value> reparsed = json::parse(encode_logs_scan_result(previous));
    EXPECT_TRUE(reparsed);
    logs.set("checkpoints", *reparsed->find("checkpoints"));
    logs.set("context", *reparsed->find("context"));
    halvane::Result<LogsScanRequest> request = decode_logs_scan_request(json::write(logs));
    EXPECT_TRUE(request);
    return request ? *request : LogsScanRequest{};
  }
  // A request without checkpoints or context, so the files are read from their beginning.
  LogsScanRequest first() {
    LogsScanRequest r;
    r.folder = kRoot;
    return r;
  }

  // The reply's data as one text.
  halvane::Result<std::string> scan_text(LogsScanRequest request) {
    // The scan takes the request over, hence the parameter by value. The spliced pieces of the
    // reply are joined so that whole replies can be compared byte for byte.
    halvane::Result<json::Spliced> data = scan_logs(std::move(request), fs_, clock_);
    if (!data) return data.error();
    return data->joined();
  }

  // Shared by the scans of one test; this is what lets a rescan find the bytes appended since the
  // last one.
  fs::MemoryFileSystem fs_;
  // A fixed time keeps results independent of when the tests run.
  platform::FixedClock clock_{0};
};

TEST_F(ScanLogsTest, EmptyFolderReply) {
  fs_.add_directory(kRoot);
  halvane::Result<std::string> data = scan_text(*decode_logs_scan_request(R"({"folder":"C:\\Logs"})"));
  ASSERT_TRUE(data);
  // With nothing remembered, the context holds "sessions" alone; the list of seen keys is left out
  // and not written as an empty array. The other lists are written even when empty.
  EXPECT_EQ(*data, R"({"checkpoints":[],"context":{"sessions":{}},"profiles":[],"events":[],)"
                   R"("generations":[],"scannedFiles":0,"scannedBytes":0})");
  // A folder that is not there is an error for the whole scan, unlike an empty folder, which gives
  // an empty reply.
  EXPECT_EQ(scan_text(*decode_logs_scan_request(R"({"folder":"C:\\Nope"})")).error().message,
            "folder is not accessible");
}

TEST_F(ScanLogsTest, FixtureTreeThenIncrementalRescans) {
  const std::filesystem::path tree = std::filesystem::path(BRANNOCK_TESTDATA) / "logs" / "session_tree";
  // Copies the tree from disk into memory, so that later steps can append to it without changing
  // the test data. Binary mode keeps line endings as they are, which matters because offsets count
  // bytes. generic_string gives forward slashes on every platform, and add turns them round.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(tree)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    add(std::filesystem::relative(entry.path(), tree).generic_string(), bytes.str());
  }

  const LogsScanResult r1 = scan_ok(first());
  EXPECT_EQ(r1.checkpoints.size(), 7u);
  EXPECT_EQ(r1.scanned_files, 7);
  const std::string p1 = local_profile_key("664f0a1b2c3d4e5f60718293");
  const std::string p2 = local_profile_key("aa11bb22cc33dd44ee55ff66");
  ASSERT_EQ(r1.profiles.size(), 2u);
  const std::string pve = p1 + ":pve", pvp = p2 + ":pvp";
  // Profiles are expected in order of their candidate key, that is profile key, colon, mode. The
  // profile keys are computed at run time, so the comparison decides which of the two comes first.
  const LogsProfileCandidate& a = r1.profiles[pve < pvp ? 0 : 1];
  const LogsProfileCandidate& b = r1.profiles[pve < pvp ? 1 : 0];
  EXPECT_EQ(a.candidate_key, pve);
  // The label is "Profile", an ellipsis as its three UTF-8 bytes, and the last four characters of
  // the profile id. The literal is split because a hexadecimal escape takes in all the hex digits
  // that follow, so \xA6 and 8293 would run together.
  EXPECT_EQ(a.label,
            "Profile \xE2\x80\xA6"
            "8293");
  // Times are compared as texts, so their spelling counts: UTC with a Z, and no fraction for whole
  // seconds.
  EXPECT_EQ(a.first_selected_at, "2024-05-01T16:00:01.25Z");
  EXPECT_EQ(a.last_selected_at, "2024-05-01T16:00:03Z");
  EXPECT_EQ(b.candidate_key, pvp);
  EXPECT_EQ(b.first_selected_at, "2024-05-02T20:00:00Z");
  EXPECT_EQ(b.last_selected_at, "2024-05-02T20:00:04Z");

  // A generation is named after the moment of the profile creation in Unix milliseconds. For
  // 16:01:00Z on that day this gives generation-1714579260000.
  const std::string generation = "generation-" + std::to_string(parse_rfc3339("2024-05-01T16:01:00Z")->unix_millis());
  ASSERT_EQ(r1.generations.size(), 1u);
  EXPECT_EQ(r1.generations[0].candidate_key, pve);
  EXPECT_EQ(r1.generations[0].generation_id, generation);

  std::vector<std::string> got;
  for (const LogsTaskEvent& e : r1.events) {
    // One line of text per event lets a failed comparison print the whole list at once. The known
    // generation id is shortened to "gen" to keep the expected lines readable.
    got.push_back(e.occurred_at + " " + e.task_id + " " + e.status + " " + e.mode + " " + e.source + " " +
                  (e.generation_id == generation ? "gen" : e.generation_id));
  }
  // Events of different sessions and sources come back in one list ordered by time. The PvP
  // session saw no profile creation, so its event carries generation-unknown.
  const std::vector<std::string> want = {
      "2024-05-01T16:02:00Z 59674cd986f7744ab26e32f2 started pve backend gen",
      "2024-05-01T16:04:00Z 59674cd986f7744ab26e32f2 finished pve push-notifications gen",
      "2024-05-01T16:05:00Z 5967530a86f77462ba22226b started pve push-notifications gen",
      "2024-05-02T20:10:00Z 5967725e86f774601a446662 finished pvp backend generation-unknown",
  };
  EXPECT_EQ(got, want);
  EXPECT_EQ(r1.context.seen_task_events.size(), 4u);
  // Sessions are named after the folder that holds their logs; files lying directly in the root
  // are gathered under "__root__".
  EXPECT_EQ(r1.context.sessions.count("log_2024.05.01_18-00-00"), 1u);
  EXPECT_EQ(r1.context.sessions.count("__root__"), 1u);
  EXPECT_EQ(r1.context.sessions.at("__root__").mode, "pvp-season");

  // The unfinished notification at the end of the PvP backend log is not consumed.
  for (const LogsCheckpoint& c : r1.checkpoints) {
    // The offset stays in front of the unfinished record, so a later scan can read it from its
    // start once the rest has been written.
    if (c.relative_path == "log_2024.05.02_20-00-00/backend_000.log") EXPECT_LT(c.offset, c.size);
    else EXPECT_EQ(c.offset, c.size) << c.relative_path;
  }

  // With nothing new, the files are still counted as scanned but no bytes are, not even those of
  // the unfinished tail. Profiles are reported again from the stored context, while events and
  // generations are reported once.
  const LogsScanResult r2 = scan_ok(follow_up(r1));
  EXPECT_EQ(r2.scanned_files, 7);
  EXPECT_EQ(r2.scanned_bytes, 0);
  EXPECT_TRUE(r2.events.empty());
  EXPECT_TRUE(r2.generations.empty());
  ASSERT_EQ(r2.profiles.size(), 2u);
  EXPECT_EQ(r2.profiles[0].last_selected_at, r1.profiles[0].last_selected_at);

  // The lines naming profile, mode and creation lie before the checkpoint and are not read again.
  // The event's generation must therefore come from the stored context.
  const std::string added = notification("16:30:00.000", "evt-new", kTaskB);
  append("log_2024.05.01_18-00-00/push-notifications_000.log", added);
  const LogsScanResult r3 = scan_ok(follow_up(r2));
  // Equality with the appended length shows that reading went on exactly where the last scan
  // stopped.
  EXPECT_EQ(r3.scanned_bytes, static_cast<std::int64_t>(added.size()));
  ASSERT_EQ(r3.events.size(), 1u);
  EXPECT_EQ(r3.events[0].task_id, kTaskB);
  EXPECT_EQ(r3.events[0].generation_id, generation);
  EXPECT_EQ(r3.context.seen_task_events.size(), 5u);
}

TEST_F(ScanLogsTest, ProfileCreationSupersedesEarlierGenerations) {
  add("s/application.log", pve_profile());
  // The creation at 10:00:05 lies before the notification at 10:01, so the first scan reports the
  // event under the first generation.
  add("s/backend.log",
      line("10:00:05.000", "POST /client/game/profile/create") + notification("10:01:00.000", "old", kTaskA));
  LogsScanResult r1 = scan_ok(first());
  ASSERT_EQ(r1.generations.size(), 1u);
  ASSERT_EQ(r1.events.size(), 1u);

  // A second creation: the event between the creations belongs to the old
  // character and is suppressed; the one after carries the new generation.
  append("s/backend.log", notification("10:02:00.000", "between", kTaskB) +
                              line("10:03:00.000", "POST /client/game/profile/create") +
                              notification("10:04:00.000", "after", kTaskB));
  // The appended part holds events on both sides of the second creation at 10:03. The one at 10:02
  // lies before it and is suppressed, and the one at 10:04 is reported.
  LogsScanResult r2 = scan_ok(follow_up(r1));
  ASSERT_EQ(r2.generations.size(), 1u);
  const std::string second = "generation-" + std::to_string(parse_rfc3339("2024-05-01T10:03:00Z")->unix_millis());
  EXPECT_EQ(r2.generations[0].generation_id, second);
  ASSERT_EQ(r2.events.size(), 1u);
  EXPECT_EQ(r2.events[0].occurred_at, "2024-05-01T10:04:00Z");
  EXPECT_EQ(r2.events[0].generation_id, second);
  EXPECT_EQ(r2.context.seen_task_events.size(), 3u);  // the suppressed key stays remembered

  // Not reported again, but still filtering.
  append("s/push_notifications.log", notification("10:02:30.000", "late-old", kTaskA));
  LogsScanResult r3 = scan_ok(follow_up(r2));
  EXPECT_TRUE(r3.generations.empty());
  EXPECT_TRUE(r3.events.empty());
}

TEST_F(ScanLogsTest, DeduplicationAndConflicts) {
  add("s/application.log", pve_profile());
  // Three rules meet here. An event id seen in two files counts once. Without an id, two
  // notifications count as one when candidate, task, status and time agree. A start and a finish
  // of the same task at the same instant contradict each other, and both are left out.
  add("s/backend.log", notification("10:01:00.000", "same-id", kTaskA) +   // also in the push log
                           notification("10:02:00.000", "", kTaskA) +      // fingerprint ...
                           notification("10:02:00.000", "", kTaskA) +      // ... repeated
                           notification("10:03:00.000", "", kTaskB, 10) +  // start and finish of one
                           notification("10:03:00.000", "", kTaskB, 12));  // task at one instant
  add("s/push_notifications.log", notification("10:01:00.000", "same-id", kTaskA));
  const LogsScanResult r = scan_ok(first());
  std::vector<std::string> got;
  for (const LogsTaskEvent& e : r.events) got.push_back(e.occurred_at + " " + e.source);
  // At equal instants the push-notifications record comes first.
  const std::vector<std::string> want = {"2024-05-01T10:01:00Z push-notifications", "2024-05-01T10:02:00Z backend"};
  EXPECT_EQ(got, want);
  // same-id, one fingerprint, and both conflicting keys.
  EXPECT_EQ(r.context.seen_task_events.size(), 4u);
  const std::string candidate = local_profile_key("player-one") + ":pve";
  // Keys are remembered in the order of the events. The suppressed pair is remembered as well, so
  // the four are same-id, the fingerprint for kTaskA, and two for kTaskB.
  EXPECT_EQ(r.context.seen_task_events[0], local_task_event_key({"event-id", "same-id"}));
  // The parts of a fingerprint and their order are fixed by this check. Changing them would make
  // keys stored by earlier scans stop matching, and old events would be reported again.
  EXPECT_EQ(r.context.seen_task_events[1],
            local_task_event_key({"fingerprint", candidate, kTaskA, "started", "2024-05-01T10:02:00Z"}));
}

TEST_F(ScanLogsTest, RememberedKeysKeepTheNewest4096) {
  add("s/application.log", pve_profile());
  add("s/backend.log", notification("10:01:00.000", "new-key", kTaskA));
  LogsScanRequest request = first();
  // Without the empty key and the second "dup" there are 4097 remembered keys, and the new one
  // makes 4098. Two have to go from the front: "dup" and "k0". A repeat does not move a key to its
  // later place; if it did, "k0" and "k1" would go and "k2" would be first.
  request.context.seen_task_events = {"", "dup"};
  for (int i = 0; i < 4096; ++i) request.context.seen_task_events.push_back("k" + std::to_string(i));
  request.context.seen_task_events.push_back("dup");
  const LogsScanResult r = scan_ok(request);
  ASSERT_EQ(r.context.seen_task_events.size(), 4096u);
  EXPECT_EQ(r.context.seen_task_events.front(), "k1");  // "dup" and "k0" were the oldest
  EXPECT_EQ(r.context.seen_task_events.back(), local_task_event_key({"event-id", "new-key"}));
}

TEST_F(ScanLogsTest, UnattributableNotificationsAreDropped) {
  // An event needs a mode as well as a profile. Session "s" lacks the mode, and session "t" has
  // neither.
  add("s/application.log", line("10:00:00.000", "SelectedProfile ProfileId:p1"));  // no mode
  add("s/backend.log", notification("10:01:00.000", "x", kTaskA));
  add("t/backend.log", notification("10:01:00.000", "y", kTaskA));  // no application log
  const LogsScanResult r = scan_ok(first());
  EXPECT_TRUE(r.events.empty());
  // The keys of dropped notifications are not remembered, so they do not take up room among the
  // seen keys.
  EXPECT_TRUE(r.context.seen_task_events.empty());
  EXPECT_EQ(r.context.sessions.at("t").mode, "unknown");  // created from task records alone
}

TEST_F(ScanLogsTest, CheckpointValidity) {
  const std::string app = pve_profile();
  // Tries one stored checkpoint against the same file. A checkpoint that does not hold has two
  // effects that must go together: the file is read from the start, and the session's stored
  // history is thrown away. Otherwise old and reread events would mix.
  struct Case {
    const char* name;
    LogsCheckpoint checkpoint;
    std::int64_t expected_bytes;
    bool session_reset;
  };
  // In the valid case the offset equals the file size, so nothing is left to read. Each refused
  // checkpoint costs a full read of that same size.
  const auto size = static_cast<std::int64_t>(app.size());
  const std::vector<Case> cases = {
      {"valid", {"s/application.log", size, "", size, kParserVersion}, 0, false},
      {"other parser version", {"s/application.log", size, "", size, "p2"}, size, true},
      {"file shrank below size", {"s/application.log", size + 1, "", size, kParserVersion}, size, true},
      {"offset beyond the file", {"s/application.log", size, "", size + 5, kParserVersion}, size, true},
      {"negative offset", {"s/application.log", 0, "", -1, kParserVersion}, size, true},
  };
  for (const Case& c : cases) {
    fs::MemoryFileSystem fresh;
    // Starts from an empty file system, so nothing is carried over from the case before.
    fs_ = fresh;
    add("s/application.log", app);
    LogsScanRequest request = first();
    request.checkpoints = {c.checkpoint};
    // Dated years before the events in the file, so if the history is kept this one is the first
    // in order. That is why looking at the front of the list below is enough to tell whether the
    // session was reset.
    ContextEvent stale;
    stale.kind = "profile";
    stale.value = "stale-profile";
    stale.occurred_at = "2020-01-01T00:00:00Z";
    request.context.sessions["s"].events = {stale};
    const LogsScanResult r = scan_ok(request);
    EXPECT_EQ(r.scanned_bytes, c.expected_bytes) << c.name;
    const SessionContext& s = r.context.sessions.at("s");
    const bool has_stale = !s.events.empty() && s.events.front().value == "stale-profile";
    EXPECT_EQ(!has_stale, c.session_reset) << c.name;
  }
}

TEST_F(ScanLogsTest, SkipTaskFilesTargetedModeAndVanishedFiles) {
  add("s/application.log", pve_profile(), 1);
  add("s/backend.log", notification("10:01:00.000", "a", kTaskA), 2);
  add("u/backend.log", notification("10:01:00.000", "u", kTaskA), 3);
  LogsScanRequest request = first();
  // With this set, just the application log is read. The backend logs of both sessions are passed
  // over and get no checkpoint, so a later full scan reads them from the start.
  request.skip_task_files = true;
  LogsScanResult r = scan_ok(request);
  ASSERT_EQ(r.checkpoints.size(), 1u);  // new task files get no checkpoint
  EXPECT_EQ(r.scanned_files, 1);

  LogsScanResult full = scan_ok(first());
  EXPECT_EQ(full.checkpoints.size(), 3u);
  // Three files but one event: session "u" has no application log, so its notification cannot be
  // attributed.
  ASSERT_EQ(full.events.size(), 1u);

  // Targeted: only the named file is read; others pass through; a vanished
  // target loses its checkpoint.
  append("s/backend.log", notification("10:05:00.000", "b", kTaskB));
  // This file grows too, although it is not named in the request. Its offset must stay where it
  // was, so the new bytes are still unread for the next full scan.
  append("u/backend.log", notification("10:05:00.000", "u2", kTaskB));
  LogsScanRequest targeted = follow_up(full);
  targeted.relative_paths = {"s/backend.log", "gone/backend.log"};
  // A checkpoint for a file that is not there. It is added out of order at the end, and the reply
  // must come back without it, in path order.
  targeted.checkpoints.push_back({"gone/backend.log", 5, "", 5, kParserVersion});
  LogsScanResult t = scan_ok(targeted);
  EXPECT_EQ(t.scanned_files, 1);
  ASSERT_EQ(t.events.size(), 1u);
  EXPECT_EQ(t.events[0].task_id, kTaskB);
  ASSERT_EQ(t.checkpoints.size(), 3u);
  EXPECT_EQ(t.checkpoints[2].relative_path, "u/backend.log");
  EXPECT_EQ(t.checkpoints[2].offset, full.checkpoints[2].offset);

  // A session whose files are gone keeps its context; only its checkpoint goes.
  EXPECT_TRUE(fs_.remove(R"(C:\Logs\u\backend.log)"));
  // A full scan again, so the removed file is noticed without being named. Its session is looked
  // for in both forms, since an untouched one may have been kept as bytes.
  LogsScanResult after = scan_ok(follow_up(t));
  EXPECT_TRUE(has_session(after.context, "u"));
  EXPECT_TRUE(has_session(after.context, "s"));
  EXPECT_EQ(after.checkpoints.size(), 2u);
}

// Stored checkpoints that are sorted and name exactly the files found are
// updated where they lie; any other list goes through a map by path. Both
// must give the same reply, the later of two entries for a path winning.
TEST_F(ScanLogsTest, StoredCheckpointsGiveOneReplyInAnyOrder) {
  // The change is made between the scan that yields the checkpoints and the two scans compared,
  // and the last member counts the checkpoints expected afterwards.
  const struct {
    const char* name;
    std::function<void()> change;
    std::size_t checkpoints;
  } cases[] = {
      {"nothing new", [] {}, 3},
      {"bytes appended", [this] { append("s/backend.log", notification("10:05:00.000", "b", kTaskB)); }, 3},
      {"a file gone", [this] { EXPECT_TRUE(fs_.remove(R"(C:\Logs\u\backend.log)")); }, 2},
      {"one gone, one new",
       [this] {
         // Here the number of files stays at three while one name differs. Comparing counts would
         // not show that the stored list no longer fits; the names have to be compared.
         EXPECT_TRUE(fs_.remove(R"(C:\Logs\u\backend.log)"));
         add("v/backend.log", notification("10:06:00.000", "v", kTaskA), 4);
       },
       3},
      {"every file gone",
       [this] {
         for (const char* f :
              {R"(C:\Logs\s\application.log)", R"(C:\Logs\s\backend.log)", R"(C:\Logs\u\backend.log)"}) {
           EXPECT_TRUE(fs_.remove(f));
         }
       },
       0},
      {"a file shrank", [this] { add("s/backend.log", "x\n", 5); }, 3},
  };
  for (const auto& c : cases) {
    // The changes append to and remove files, so each case lays out its three files again.
    fs_ = fs::MemoryFileSystem();
    add("s/application.log", pve_profile(), 1);
    add("s/backend.log", notification("10:01:00.000", "a", kTaskA), 2);
    add("u/backend.log", notification("10:01:00.000", "u", kTaskA), 3);
    const LogsScanResult full = scan_ok(first());
    ASSERT_EQ(full.checkpoints.size(), 3u);
    c.change();
    // Both requests hold the same entries. The reversed list is out of order and must go through
    // the map, while the sorted one may be updated in place if its names fit.
    LogsScanRequest sorted = follow_up(full);
    LogsScanRequest reversed = follow_up(full);
    std::reverse(reversed.checkpoints.begin(), reversed.checkpoints.end());
    const halvane::Result<LogsScanResult> in_place = scan(sorted);
    const halvane::Result<LogsScanResult> mapped = scan(reversed);
    ASSERT_TRUE(in_place && mapped) << c.name;
    // Comparing the encoded replies covers events, context and counts at once, as well as the
    // order of the checkpoints.
    EXPECT_EQ(encode_logs_scan_result(*in_place), encode_logs_scan_result(*mapped)) << c.name;
    EXPECT_EQ(in_place->checkpoints.size(), c.checkpoints) << c.name;
  }

  // The budget spent on older files before a newer one with nothing new:
  // that one is not counted, whichever way the checkpoints came.
  fs_ = fs::MemoryFileSystem();
  std::string big;
  const std::string filler = line("10:00:00.000", std::string(1000, 'f'));
  while (big.size() < static_cast<std::size_t>(kFileByteLimit) + 3000) big += filler;
  // The files are scanned while empty to obtain ten checkpoints first, and filled afterwards. Nine
  // of them then hold more than a full read each, and eight reads use up the budget. The empty
  // backend_z.log is the newest, so its turn comes after the budget is gone.
  for (int i = 0; i < 9; ++i) add("s/backend_" + std::to_string(i) + ".log", "", i);
  add("s/backend_z.log", "", 100);
  const LogsScanResult empty = scan_ok(first());
  ASSERT_EQ(empty.checkpoints.size(), 10u);
  for (int i = 0; i < 9; ++i) append("s/backend_" + std::to_string(i) + ".log", big);
  LogsScanRequest budget_sorted = follow_up(empty);
  LogsScanRequest budget_reversed = follow_up(empty);
  std::reverse(budget_reversed.checkpoints.begin(), budget_reversed.checkpoints.end());
  const LogsScanResult spent_in_place = scan_ok(budget_sorted);
  const LogsScanResult spent_mapped = scan_ok(budget_reversed);
  // Eight, not nine: a file without new bytes would otherwise be counted even though the scan had
  // already stopped reading.
  EXPECT_EQ(spent_in_place.scanned_files, 8);
  EXPECT_EQ(encode_logs_scan_result(spent_in_place), encode_logs_scan_result(spent_mapped));

  // A path stored twice: the later entry counts, wherever it sorts.
  fs_ = fs::MemoryFileSystem();
  add("s/application.log", pve_profile(), 1);
  add("s/backend.log", notification("10:01:00.000", "a", kTaskA), 2);
  const LogsScanResult full = scan_ok(first());
  append("s/backend.log", notification("10:05:00.000", "b", kTaskB));
  LogsScanRequest twice = follow_up(full);
  // A copy of the entry for s/backend.log with its offset set back to 0. The stored text still
  // spells the old offset, so it has to be cleared together with the change.
  LogsCheckpoint from_start = twice.checkpoints[1];
  from_start.offset = 0;
  from_start.stored_text = {};
  twice.checkpoints.insert(twice.checkpoints.begin() + 1, from_start);  // sorted, not distinct
  const LogsScanResult later_wins = scan_ok(twice);
  // The count of events could not tell the two entries apart, because the remembered key would
  // hide the first event on a second reading. The encoded reply can, since scannedBytes would be
  // larger had the entry with offset 0 been used.
  const LogsScanResult once = scan_ok(follow_up(full));
  EXPECT_EQ(encode_logs_scan_result(later_wins), encode_logs_scan_result(once));
  EXPECT_EQ(later_wins.events.size(), 1u);
}

TEST_F(ScanLogsTest, StoredContextsAreNormalisedBeforeResetsAreDropped) {
  add("s/application.log", pve_profile());
  LogsScanRequest request = first();
  request.checkpoints = {{"s/application.log", 1, "", 1, "p2"}};  // resets session "s"
  SessionContext& over = request.context.sessions["s"];
  // Makes 100,001 events with differing values, so removing repeats cannot bring the number back
  // under the limit.
  for (int i = 0; i <= 100'000; ++i) {
    over.events.push_back({"generation", "generation-" + std::to_string(i), "", "2024-05-01T10:00:00Z", i, {}});
  }
  // The session would be reset and its events dropped anyway, yet the scan fails. The limit is
  // checked on the context as it was stored, before resets take effect.
  halvane::Result<LogsScanResult> r = scan(request);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "log context event limit exceeded");

  // Within the limit the reset session is rebuilt from this scan's reads alone.
  over.events.resize(3);
  const LogsScanResult rebuilt = scan_ok(request);
  // The two events are the mode and the profile read from the file. None of the three stored
  // generation events is left.
  ASSERT_EQ(rebuilt.context.sessions.at("s").events.size(), 2u);
  EXPECT_EQ(rebuilt.context.sessions.at("s").events[0].kind, "mode");
}

TEST_F(ScanLogsTest, ByteBudgets) {
  // Nine 8 MiB files: the scan budget of 64 MiB covers eight of them.
  std::string big;
  const std::string filler = line("10:00:00.000", std::string(1000, 'f'));
  while (big.size() < static_cast<std::size_t>(kFileByteLimit) + 3000) big += filler;
  // Rising modification times fix the order in which the budget is spent, from backend_0 to
  // backend_8.
  for (int i = 0; i < 9; ++i) add("s/backend_" + std::to_string(i) + ".log", big, i);
  const LogsScanResult r = scan_ok(first());
  EXPECT_EQ(r.scanned_files, 8);
  ASSERT_EQ(r.checkpoints.size(), 9u);
  // Each read stops at the first line end at or past its limit.
  const auto length = static_cast<std::int64_t>(filler.size());
  const auto stop_at = [&](std::int64_t limit) { return (limit + length - 1) / length * length; };
  std::int64_t spent = 0;
  for (int i = 0; i < 8; ++i) {
    // The overshoot of earlier files is charged to the budget. Seven files use 7 * 8,388,849 =
    // 58,721,943 bytes, which leaves 8,386,921 for the eighth. That is less than its own limit, so
    // it stops one line sooner, at 8,387,806.
    const std::int64_t expected = stop_at(std::min(kFileByteLimit, kScanByteBudget - spent));
    EXPECT_EQ(r.checkpoints[i].offset, expected) << i;
    spent += expected;
  }
  // The total may pass the budget by less than one line, because a read finishes the line it is
  // in.
  EXPECT_GE(spent, kScanByteBudget);
  EXPECT_EQ(r.checkpoints[8].offset, 0);  // not read, still checkpointed
  EXPECT_EQ(r.scanned_bytes, spent);

  // The backlog is worked off by later scans.
  const LogsScanResult r2 = scan_ok(follow_up(r));
  EXPECT_EQ(r2.checkpoints[0].offset, static_cast<std::int64_t>(big.size()));
  EXPECT_EQ(r2.checkpoints[8].offset, stop_at(kFileByteLimit));
}

TEST_F(ScanLogsTest, FailuresReturnNothingOrSkipTheFile) {
  add("s/application.log", pve_profile());
  add("s/backend.log", notification("10:01:00.000", "a", kTaskA));
  // An error in reading one file does not fail the scan: the application log is still read and
  // counted.
  fs_.fail_read(R"(C:\Logs\s\backend.log)");
  LogsScanRequest request = first();
  // An offset of 3 is neither the start nor the end of the file, so finding it again in the reply
  // shows the entry was passed through and not rebuilt.
  request.checkpoints = {{"s/backend.log", 3, "", 3, kParserVersion}};
  const LogsScanResult r = scan_ok(request);
  EXPECT_EQ(r.scanned_files, 1);
  ASSERT_EQ(r.checkpoints.size(), 2u);
  EXPECT_EQ(r.checkpoints[1].offset, 3);  // kept unchanged

  std::string many;
  // A line has 70 bytes, so the file comes to about 7,000,000 bytes and fits into a single read of
  // 8 MiB. A larger file would be cut off before the count was reached.
  for (int i = 0; i < 100'001; ++i) many += line("10:00:00.000", "/client/game/profile/create");
  add("m/backend.log", many);
  // Unlike a file that cannot be read, too many recognised events fail the whole scan and no part
  // of a result is returned.
  halvane::Result<LogsScanResult> over = scan(first());
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message, "recognized log event limit exceeded");
}

TEST(ScanLogsCodecTest, RequestsAreReadLeniently) {
  // Shows what is tolerated: member names in other letter cases, null in place of a list, and
  // members that are not known.
  halvane::Result<LogsScanRequest> r = decode_logs_scan_request(
      R"({"FOLDER":"C:\\Logs","checkpoints":null,"Context":{"sessions":{"s":{"events":[{"kind":"mode","value":"pve","occurredAt":"2024-05-01T10:00:00Z","order":3}]}},"seenTaskEvents":["k"]},"relativePaths":["a.log"],"skiptaskfiles":true,"extra":1})");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->folder, R"(C:\Logs)");
  EXPECT_TRUE(r->skip_task_files);
  EXPECT_EQ(r->context.sessions.at("s").events.at(0).order, 3);
  // Compared through seen_keys, since decoding may hold the keys as texts or as views.
  EXPECT_EQ(seen_keys(r->context), std::vector<std::string>{"k"});

  // Repeated members: the later counts, a null one included.
  halvane::Result<LogsScanRequest> repeated = decode_logs_scan_request(
      R"({"folder":"a","Folder":"b","checkpoints":[{"relativePath":"x"}],"checkpoints":[null,{"relativePath":"y","offset":2}],)"
      R"("context":{"sessions":{"s":{"mode":"pve"},"s":null}},"skipTaskFiles":true,"skipTaskFiles":null})");
  ASSERT_TRUE(repeated) << repeated.error().message;
  EXPECT_EQ(repeated->folder, "b");
  // The second list replaces the first and is not joined to it, and the null inside it is skipped,
  // which leaves one checkpoint.
  ASSERT_EQ(repeated->checkpoints.size(), 1u);
  EXPECT_EQ(repeated->checkpoints[0].relative_path, "y");
  EXPECT_EQ(repeated->checkpoints[0].offset, 2);
  // The later null wipes out the earlier session's mode, but the session itself remains with its
  // default values.
  EXPECT_EQ(repeated->context.sessions.at("s").mode, kUnknownMode);
  EXPECT_FALSE(repeated->skip_task_files);

  // Leniency ends at wrong types. The entry with two folders shows that an earlier repeat must
  // still have the right type, even though the later one would count.
  for (const char* bad : {R"({"folder":5})", R"({"checkpoints":{}})", R"({"checkpoints":[{"offset":"1"}]})",
                          R"({"checkpoints":[{"offset":1.5}]})", R"({"context":[]})",
                          R"({"context":{"sessions":{"s":{"events":[{"order":"x"}]}}}})", R"({"relativePaths":[1]})",
                          R"({"skipTaskFiles":"yes"})", R"({"checkpoints":[1]})", R"({"context":{"sessions":{"s":5}}})",
                          R"({"folder":1,"folder":"C:\\Logs"})", "[]"}) {
    EXPECT_FALSE(decode_logs_scan_request(bad)) << bad;
  }
}

// A refused request freed its text while the reader still had white space of it to read.
TEST(ScanLogsCodecTest, RequestsThatAreNoObjectAreRefusedWithTextLeftToRead) {
  // The white space after the value is the point of these texts, as the reader still has input
  // left when the value is refused. A null is accepted in place of several members but not as the
  // whole request.
  for (const char* bad : {"[1] ", "5 ", "\"x\"\t", "null \n"}) {
    halvane::Result<LogsScanRequest> r = decode_logs_scan_request(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_NE(r.error().message.find("must be an object"), std::string::npos) << r.error().message;
  }
}

// Stored records come back spelt as replies write them, which is read by a
// shorter way; every other spelling must read the same.
TEST(ScanLogsCodecTest, StoredRecordsReadAlikeInEverySpelling) {
  // Gives one checkpoint in some spelling and what must be read from it. It begins with the
  // writer's own spelling and varies spaces, letter case, escapes, repeated, unknown, null and
  // missing members. The faults at the end must read the same word for word, whichever way the
  // record was tried first.
  struct Case {
    const char* checkpoint;
    const char* relative;  // nullptr: the request fails with `fault`
    std::int64_t size, offset;
    const char* fault;
  } cases[] = {
      {R"({"relativePath":"a/b.log","size":10,"modifiedTime":"t","offset":7,"parserVersion":"v"})", "a/b.log", 10, 7,
       ""},
      {R"({ "relativePath" : "a/b.log" , "size" : 10 , "modifiedTime":"t","offset":7,"parserVersion":"v" })", "a/b.log",
       10, 7, ""},
      {R"({"RelativePath":"a/b.log","size":10,"modifiedTime":"t","offset":7,"parserVersion":"v"})", "a/b.log", 10, 7,
       ""},
      {R"({"relativePath":"a\/b\u002elog","size":10,"modifiedTime":"t","offset":7,"parserVersion":"v"})", "a/b.log", 10,
       7, ""},
      {R"({"relativePath":"a","size":10,"modifiedTime":"t","offset":7,"parserVersion":"v","offset":9})", "a", 10, 9,
       ""},
      {R"({"relativePath":"a","size":10,"modifiedTime":"t","offset":7,"parserVersion":"v","x":[{}]})", "a", 10, 7, ""},
      {R"({"relativePath":null,"size":-0,"modifiedTime":"t","offset":null,"parserVersion":"v"})", "", 0, 0, ""},
      {R"({"relativePath":"a"})", "a", 0, 0, ""},
      {R"({"relativePath":"a","size":1.5,"modifiedTime":"t","offset":7,"parserVersion":"v"})", nullptr, 0, 0,
       "JSON member \"size\" must be an integer without fraction or exponent within the signed 64-bit range, found "
       "1.5"},
      {R"({"relativePath":"a","size":99999999999999999999,"modifiedTime":"t","offset":7,"parserVersion":"v"})", nullptr,
       0, 0,
       "JSON member \"size\" must be an integer without fraction or exponent within the signed 64-bit range, found "
       "99999999999999999999"},
      {R"({"relativePath":"a","size":"10","modifiedTime":"t","offset":7,"parserVersion":"v"})", nullptr, 0, 0,
       "JSON member \"size\" must be an integer, found a string"},
      {"{\"relativePath\":\"a\x01\",\"size\":1}", nullptr, 0, 0,
       "invalid JSON at byte 34: control character in string (found byte 0x01)"},
  };
  for (const Case& c : cases) {
    // The wrapping text counts in the positions named by faults. It puts 16 bytes before the
    // checkpoint, and 18 more come before the control character, which gives byte 34 counted from
    // zero.
    const std::string text = std::string(R"({"checkpoints":[)") + c.checkpoint + "]}";
    halvane::Result<LogsScanRequest> r = decode_logs_scan_request(text);
    if (c.relative == nullptr) {
      ASSERT_FALSE(r) << c.checkpoint;
      EXPECT_EQ(r.error().message, c.fault) << c.checkpoint;
      continue;
    }
    ASSERT_TRUE(r) << c.checkpoint << ": " << r.error().message;
    ASSERT_EQ(r->checkpoints.size(), 1u);
    EXPECT_EQ(r->checkpoints[0].relative_path, c.relative) << c.checkpoint;
    EXPECT_EQ(r->checkpoints[0].size, c.size) << c.checkpoint;
    EXPECT_EQ(r->checkpoints[0].offset, c.offset) << c.checkpoint;
  }

  // The same idea for the events of a session, where the label may be missing. A null label marks
  // a request that must fail; the number 3e0 is refused for its exponent although its value is
  // whole.
  struct EventCase {
    const char* event;
    const char* label;
    std::int64_t order;
  } events[] = {
      {R"({"kind":"profile","value":"p","label":"L","occurredAt":"t","order":3})", "L", 3},
      {R"({"kind":"profile","value":"p","occurredAt":"t","order":3})", "", 3},
      {R"({"kind":"profile","label":"L","value":"p","occurredAt":"t","order":3})", "L", 3},
      {R"({"kind":"profile","value":"p","label":"L","occurredAt":"t","order":3,"label":"M"})", "M", 3},
      {R"({"kind":"profile","value":"p","label":"\u004c","occurredAt":"t","order":3e0})", nullptr, 0},
  };
  for (const EventCase& e : events) {
    const std::string text = std::string(R"({"context":{"sessions":{"s":{"events":[)") + e.event + "]}}}}";
    halvane::Result<LogsScanRequest> r = decode_logs_scan_request(text);
    if (e.label == nullptr) {
      EXPECT_FALSE(r) << e.event;
      continue;
    }
    ASSERT_TRUE(r) << e.event << ": " << r.error().message;
    const ContextEvent& got = r->context.sessions.at("s").events.at(0);
    EXPECT_EQ(got.kind, "profile") << e.event;
    EXPECT_EQ(got.value, "p") << e.event;
    EXPECT_EQ(got.label, e.label) << e.event;
    EXPECT_EQ(got.occurred_at, "t") << e.event;
    EXPECT_EQ(got.order, e.order) << e.event;
  }
}

// An unchanged stored checkpoint may go back as the bytes it came in only
// when they are the writer's own spelling; any other comes back rewritten.
TEST_F(ScanLogsTest, UnchangedCheckpointsComeBackInTheWritersSpelling) {
  add("s/application.log", pve_profile(), 1'000'000'000);
  halvane::Result<std::string> reply = scan_text(first());
  ASSERT_TRUE(reply) << reply.error().message;
  // The first object in the reply is the checkpoint. It holds no nested object, so the next
  // closing brace ends it.
  const std::size_t from = reply->find("{\"relativePath\"");
  const std::string written = reply->substr(from, reply->find('}', from) + 1 - from);
  // Changes the first occurrence in a fresh copy of the written text. The text looked for must
  // occur in it, as std::string::replace throws when given the position npos.
  const auto replace = [&](std::string_view what, std::string_view with) {
    std::string text = written;
    text.replace(text.find(what), what.size(), with);
    return text;
  };
  // Each of these means the same checkpoint, the last with an unknown member added. Bytes may be
  // copied back unchecked for the first alone.
  const std::string spellings[] = {
      written,
      replace("\"size\":", "\"size\": "),
      replace("{", "{ "),
      replace("\"s/", "\"s\\/"),
      replace("\"s/", "\"\\u0073/"),
      replace("relativePath", "RelativePath"),
      replace("\"parserVersion\":\"p", "\"parserVersion\":\"\\u0070"),
      replace(",\"offset\":", ",\"x\":[1],\"offset\":"),
  };
  for (const std::string& stored : spellings) {
    // The request is put together as text, because follow_up would write the JSON anew and lose
    // the spelling under test.
    halvane::Result<LogsScanRequest> request =
        decode_logs_scan_request(R"({"folder":"C:\\Logs","checkpoints":[)" + stored + "]}");
    ASSERT_TRUE(request) << stored << ": " << request.error().message;
    halvane::Result<std::string> again = scan_text(std::move(*request));
    ASSERT_TRUE(again) << stored << ": " << again.error().message;
    // The file has not changed, so the checkpoint must come back exactly as the writer first wrote
    // it, whatever spelling went in.
    EXPECT_EQ(again->substr(0, again->find("],\"context\"")), "{\"checkpoints\":[" + written) << stored;
  }
}

// A stored session goes back as its own bytes only when they are the
// writer's spelling of a history that cleaning leaves as it is and the scan
// adds nothing to it; every reply equals the one read member by member.
TEST_F(ScanLogsTest, StoredSessionsComeBackAsTheyCameOrRewritten) {
  add("s/application.log", pve_profile(), 1'000'000'000);
  add("t/application.log", pve_profile("11:00:00.000", "player-two"), 2'000'000'000);
  halvane::Result<std::string> reply = scan_text(first());
  ASSERT_TRUE(reply) << reply.error().message;
  const std::size_t from = reply->find("\"checkpoints\":");
  // Cuts out the member with its closing bracket. With these checkpoints the rescan finds nothing
  // new, so a difference in the reply can only come from how the sessions were read.
  const std::string checkpoints = reply->substr(from, reply->find("],\"context\"") + 1 - from);
  // These events lie an hour before those in the files. They belong to invented sessions, mostly
  // under the key "k", for which there is no folder.
  const std::string mode = R"({"kind":"mode","value":"pve","occurredAt":"2024-05-01T09:00:00Z","order":0})";
  const std::string profile =
      R"({"kind":"profile","value":"k1","label":"Kay … é","occurredAt":"2024-05-01T09:00:01.5Z","order":1})";
  const std::string generation = R"({"kind":"generation","value":"g1","occurredAt":"2024-05-01T09:00:02Z","order":2})";
  // Wraps the summary members and, if there are events, their list. Without events the member is
  // left out, as the writer does for an empty history.
  const auto session = [](std::string_view summary, std::string_view events) {
    std::string out = "{" + std::string(summary);
    if (!events.empty()) out += ",\"events\":[" + std::string(events) + "]";
    return out + "}";
  };
  // The summary that follows from the three events above: the last profile, mode and generation
  // are in force, and no later mode has invalidated the profile. The cases below alter one part of
  // it at a time.
  const std::string normal = R"("profileKey":"k1","profileLabel":"Kay … é","mode":"pve","generationId":"g1",)"
                             R"("profileInvalidatedByMode":false)";
  const std::string plain_normal = session(normal, mode + "," + profile + "," + generation);
  // Spacing before a session does not count, since its own bytes are unchanged, but an escaped key
  // does. Keys that are out of order or repeated keep nothing: "k" followed by "j" gives 0,
  // whereas "k" followed by a null "l" still gives 1.
  struct Case {
    std::string sessions;  // the members of "sessions"
    std::size_t kept;      // sessions kept as bytes
  } cases[] = {
      {"\"k\":" + plain_normal, 1},
      {"\"k\":" + plain_normal + ",\"l\":" + plain_normal + ",\"s\":" + plain_normal, 3},
      {"\"k\": " + plain_normal, 1},
      {"\"\\u006b\":" + plain_normal, 0},
      {"\"k\":" + session(normal, profile + "," + mode + "," + generation), 0},  // out of order
      {"\"k\":" + session(normal, mode + "," + generation + "," + profile), 0},
      {"\"k\":" + session(normal, mode + "," + profile +
                                      R"(,{"kind":"generation","value":"g1","occurredAt":)"
                                      R"("2024-05-01T09:00:01.5Z","order":0})"),
       0},
      {"\"k\":" + session(normal, mode + "," + mode + "," + profile + "," + generation), 0},  // a repeat
      {"\"k\":" + session(R"("profileKey":"k1","profileLabel":"Kay … é","mode":"pvp","generationId":"g1",)"
                          R"("profileInvalidatedByMode":false)",
                          mode + "," + profile + "," + generation),
       0},  // a summary not in force
      {"\"k\":" + session(R"("profileKey":"k2","profileLabel":"Kay … é","mode":"pve","generationId":"g1",)"
                          R"("profileInvalidatedByMode":false)",
                          mode + "," + profile + "," + generation),
       0},
      {"\"k\":" + session(R"("profileKey":"k1","profileLabel":"Kay … é","mode":"pve","generationId":"g1",)"
                          R"("profileInvalidatedByMode":true)",
                          mode + "," + profile + "," + generation),
       0},
      {"\"k\":" + session(normal, mode + "," + profile + "," + generation +
                                      R"(,{"kind":"task","value":"x","occurredAt":"2024-05-01T09:00:03Z","order":3})"),
       0},
      {"\"k\":" + session(normal, mode +
                                      R"(,{"kind":"profile","value":"k1","label":"Kay … \u00e9",)"
                                      R"("occurredAt":"2024-05-01T09:00:01.5Z","order":1},)" +
                                      generation),
       0},
      {"\"k\":" +
           session(R"("profileKey":"","profileLabel":"","mode":"unknown","generationId":"",)"
                   R"("profileInvalidatedByMode":false)",
                   R"({"kind":"generation","value":"g1","label":"","occurredAt":"2024-05-01T09:00:02Z","order":2})"),
       0},  // an empty label the writer leaves out
      {"\"k\":" + session(R"("profileKey":"","profileLabel":"","mode":"unknown","generationId":"",)"
                          R"("profileInvalidatedByMode":false)",
                          ""),
       1},
      {"\"k\":" + plain_normal + ",\"j\":" + plain_normal, 0},
      {"\"k\":" + plain_normal + ",\"k\":" + session(normal, mode + "," + profile), 0},
      {"\"k\":" + plain_normal + ",\"k\":" + plain_normal, 0},
      {"\"k\":" + plain_normal + ",\"l\":null", 1},
  };
  for (const Case& c : cases) {
    const std::string text = R"({"folder":"C:\\Logs",)" + checkpoints + R"(,"context":{"sessions":{)" + c.sessions +
                             R"(},"seenTaskEvents":["a"]}})";
    // Decoding from the text may keep sessions as bytes, while reading through a json::Reader
    // yields records. Both start from the same text, and finish must succeed as well, so that
    // nothing is left unread.
    halvane::Result<LogsScanRequest> kept = decode_logs_scan_request(text);
    ASSERT_TRUE(kept) << c.sessions << ": " << kept.error().message;
    EXPECT_EQ(kept->context.stored.size(), c.kept) << c.sessions;
    json::Reader reader(text);
    halvane::Result<LogsScanRequest> read = read_logs_scan_request(reader);
    ASSERT_TRUE(read && reader.finish()) << c.sessions;
    EXPECT_TRUE(read->context.stored.empty());
    halvane::Result<std::string> from_bytes = scan_text(std::move(*kept));
    halvane::Result<std::string> from_records = scan_text(std::move(*read));
    ASSERT_TRUE(from_bytes && from_records) << c.sessions;
    EXPECT_EQ(*from_bytes, *from_records) << c.sessions;
    if (c.kept > 0 && c.sessions.starts_with("\"k\":{")) {
      EXPECT_NE(from_bytes->find(c.sessions.substr(0, c.sessions.find("},\"") + 1)), std::string::npos) << c.sessions;
    }
    // A session kept as bytes must still take part in the reply: its profile has to be listed just
    // as if its events had been read.
    if (c.kept > 0 && c.sessions.find(plain_normal) != std::string::npos) {
      EXPECT_NE(from_bytes->find(R"({"candidateKey":"k1:pve","profileKey":"k1","label":"Kay … é","mode":"pve",)"),
                std::string::npos)
          << c.sessions;
    }
  }

  // Kept sessions the scan adds to, or whose application log starts again,
  // are read as records; the rest stay as they came.
  const std::size_t members = reply->find("\"sessions\":{") + 12;
  // Puts "k" in front of the sessions from the reply, "s" and "t", which keeps the keys in order
  // so that the three can be kept as bytes. The cut stops before the brace that closes "sessions",
  // and the three braces at the end close the sessions, the context and the request.
  const std::string chained = R"({"folder":"C:\\Logs",)" + checkpoints + R"(,"context":{"sessions":{"k":)" +
                              plain_normal + "," + reply->substr(members, reply->find("}},\"profiles\"") - members) +
                              "}}}";
  // Adds a mode event to "s", so its stored bytes no longer describe the whole history and it has
  // to be opened up.
  append("s/application.log", line("10:30:00.000", "Session mode: PVP"));
  // The new id is two characters shorter than "player-two", so the file is smaller than its
  // checkpoint says. The checkpoint fails, and "t" is rebuilt from the new content.
  add("t/application.log", pve_profile("12:00:00.000", "player-3"), 3'000'000'000);
  halvane::Result<LogsScanRequest> kept = decode_logs_scan_request(chained);
  ASSERT_TRUE(kept) << kept.error().message;
  EXPECT_EQ(kept->context.stored.size(), 3u);
  json::Reader reader(chained);
  halvane::Result<LogsScanRequest> read = read_logs_scan_request(reader);
  ASSERT_TRUE(read && reader.finish());
  halvane::Result<LogsScanResult> from_bytes = run_log_scan(std::move(*kept), fs_, clock_);
  halvane::Result<LogsScanResult> from_records = run_log_scan(std::move(*read), fs_, clock_);
  ASSERT_TRUE(from_bytes && from_records);
  // Both sessions the scan touched have moved from the stored list into the map, and the untouched
  // "k" is left as bytes.
  ASSERT_EQ(from_bytes->context.stored.size(), 1u);
  EXPECT_EQ(from_bytes->context.stored[0].key, "k");
  EXPECT_EQ(encode_logs_scan_result(*from_bytes), encode_logs_scan_result(*from_records));
  EXPECT_EQ(from_bytes->context.sessions.at("s").mode, "pvp");
  EXPECT_EQ(from_bytes->context.sessions.at("t").events.size(), 2u);  // started again
}

// The shell passes stored state on with every object's members in key
// order: such checkpoints and sessions are read as views too and written
// back in the writer's spelling, so a rescan with nothing new returns the
// state as the writer wrote it, equal to the reply read member by member.
TEST_F(ScanLogsTest, StoredStateInKeyOrderIsReadAsViews) {
  add("s/application.log", pve_profile(), 1'000'000'000);
  // The later change to PVP invalidates the profile chosen under PVE, so the state includes a
  // session whose summary has that flag set.
  add("t/application.log", pve_profile("11:00:00.000", "player-two") + line("11:30:00.000", "Session mode: PVP"),
      2'000'000'000);
  // An empty file still yields a checkpoint, so offset and size 0 are covered as well.
  add("t/backend.log", "", 2'000'000'000);
  add("u/application.log", line("12:00:00.000", "Session mode: PVE"), 3'000'000'000);
  halvane::Result<std::string> reply = scan_text(first());
  ASSERT_TRUE(reply) << reply.error().message;
  const nlohmann::json written = nlohmann::json::parse(*reply);
  ASSERT_TRUE(written["context"]["sessions"]["t"]["profileInvalidatedByMode"].get<bool>());
  // An nlohmann::json object keeps its members sorted by key and dump writes them in that order,
  // which produces the key-ordered form wanted here. The folder ends up last for the same reason.
  const auto request = [&](const nlohmann::json& context) {
    return nlohmann::json{{"folder", kRoot}, {"checkpoints", written["checkpoints"]}, {"context", context}}.dump();
  };
  nlohmann::json spelt_label = written["context"];
  spelt_label["sessions"]["s"]["events"][0]["label"] = "";  // the writer leaves an empty label out
  // The second case spells out an empty label in "s", and the third puts a space into the summary
  // of "t". Either takes one of the three sessions off the shortcut.
  const struct {
    std::string text;
    std::size_t kept;  // sessions read as views
  } cases[] = {
      {request(written["context"]), 3},
      {request(spelt_label), 2},
      {std::regex_replace(request(written["context"]), std::regex(R"("mode":"pvp")"), R"("mode": "pvp")"), 2},
  };
  for (const auto& c : cases) {
    // Guards the setup: if the members were not in key order, the comparisons below would pass
    // without exercising this form.
    ASSERT_EQ(c.text.find("\"checkpoints\":[{\"modifiedTime\":"), 1u) << c.text;
    halvane::Result<LogsScanRequest> kept = decode_logs_scan_request(c.text);
    ASSERT_TRUE(kept) << kept.error().message;
    EXPECT_EQ(kept->context.stored.size(), c.kept) << c.text;
    json::Reader reader(c.text);
    halvane::Result<LogsScanRequest> read = read_logs_scan_request(reader);
    ASSERT_TRUE(read && reader.finish());
    EXPECT_TRUE(read->context.stored.empty());
    halvane::Result<std::string> from_views = scan_text(std::move(*kept));
    halvane::Result<std::string> from_records = scan_text(std::move(*read));
    ASSERT_TRUE(from_views && from_records);
    EXPECT_EQ(*from_views, *from_records) << c.text;
    // Leaves out the number of bytes at the end, which differs because the first scan read the
    // files and the rescan reads nothing new.
    const auto state = [](const std::string& data) { return data.substr(0, data.find(",\"scannedBytes\"")); };
    if (c.kept == 3) {
      EXPECT_EQ(state(*from_views), state(*reply));
    }
  }
}

// Remembered keys go back as their bytes only while none is dropped or
// added and they are spelt as the writer spells them.
TEST_F(ScanLogsTest, RememberedKeysComeBackAsTheyCameOrRewritten) {
  add("s/application.log", pve_profile(), 1'000'000'000);
  // The event recorded here also makes the reply contain "seenTaskEvents", which the cut below
  // relies on to find the end of the sessions.
  add("s/push-notifications.log", notification("10:01:00.000", "e1", kTaskA), 1'000'000'000);
  halvane::Result<std::string> reply = scan_text(first());
  ASSERT_TRUE(reply) << reply.error().message;
  const std::size_t from = reply->find("\"checkpoints\":");
  const std::string checkpoints = reply->substr(from, reply->find("],\"context\"") + 1 - from);
  const std::size_t sessions_at = reply->find("\"sessions\":");
  const std::string sessions = reply->substr(sessions_at, reply->find(",\"seenTaskEvents\"") - sessions_at);
  std::string many = "[";
  // Makes 4097 keys, from k0 to k4096, one more than are remembered. They can be read as views,
  // but one must be dropped, so the list cannot go back as it came.
  for (int i = 0; i <= 4096; ++i) many += (i == 0 ? "\"k" : ",\"k") + std::to_string(i) + "\"";
  many += "]";
  const struct {
    std::string keys;
    bool views;  // read as views
    bool kept;   // and written back as they came
  } cases[] = {
      {R"(["a","b"])", true, true},  {R"(["é","<"])", false, false},
      {R"(["a","a"])", true, false}, {R"(["","a"])", true, false},
      {R"([ "a"])", false, false},   {R"(["\u0061"])", false, false},
      {R"([])", false, false},       {many, true, false},
  };
  // The round without a new key must come first, because the append in the second round stays in
  // the file system.
  for (bool add_key : {false, true}) {
    // Appended once for the whole round. The cases use the checkpoints taken before it, so each
    // finds the new notification again.
    if (add_key) append("s/push-notifications.log", notification("10:02:00.000", "e2", kTaskB));
    for (const auto& c : cases) {
      std::string text = R"({"folder":"C:\\Logs",)";
      text.append(checkpoints).append(R"(,"context":{)").append(sessions);
      text.append(R"(,"seenTaskEvents":)").append(c.keys).append("}}");
      halvane::Result<LogsScanRequest> kept = decode_logs_scan_request(text);
      ASSERT_TRUE(kept) << c.keys << ": " << kept.error().message;
      EXPECT_EQ(!kept->context.stored_seen.empty(), c.views) << c.keys;
      json::Reader reader(text);
      halvane::Result<LogsScanRequest> read = read_logs_scan_request(reader);
      ASSERT_TRUE(read && reader.finish()) << c.keys;
      halvane::Result<LogsScanResult> from_bytes = run_log_scan(std::move(*kept), fs_, clock_);
      halvane::Result<LogsScanResult> from_records = run_log_scan(std::move(*read), fs_, clock_);
      ASSERT_TRUE(from_bytes && from_records) << c.keys;
      EXPECT_EQ(encode_logs_scan_result(*from_bytes), encode_logs_scan_result(*from_records)) << c.keys;
      EXPECT_EQ(!from_bytes->context.stored_seen.empty(), c.kept && !add_key) << c.keys;
      EXPECT_EQ(seen_keys(from_bytes->context), seen_keys(from_records->context)) << c.keys;
    }
  }
}

TEST(ScanLogsCodecTest, RepliesRoundTripThroughTheWritingRules) {
  LogsScanResult result;
  result.checkpoints.push_back({"a/b<&>.log", 10, "2024-05-01T10:00:00Z", 7, kParserVersion});
  SessionContext& s = result.context.sessions["z\\u"];
  s.mode = "pve";
  s.events.push_back({"profile", "0123", "Profile \xE2\x80\xA8x", "2024-05-01T10:00:00Z", 4, {}});
  // Adds a session with default values. It must be written first, as sessions are ordered by key,
  // and without an "events" member.
  result.context.sessions["a"];
  result.context.seen_task_events = {"k1"};
  result.profiles.push_back({"0123:pve", "0123", "Profile", "pve", "", "2024-05-01T10:00:00Z"});
  result.events.push_back(
      {"t", "started", "0123", "0123:pve", "pve", "generation-unknown", "2024-05-01T10:00:00Z", "backend"});
  result.generations.push_back({"0123:pve", "generation-1", "2024-05-01T10:00:00Z"});
  result.scanned_files = 3;
  result.scanned_bytes = -1;
  EXPECT_EQ(
      encode_logs_scan_result(result),
      R"({"checkpoints":[{"relativePath":"a/b\u003c\u0026\u003e.log","size":10,"modifiedTime":"2024-05-01T10:00:00Z",)"
      R"("offset":7,"parserVersion":"p3-v093-parity-v3"}],"context":{"sessions":{"a":{"profileKey":"",)"
      R"("profileLabel":"","mode":"unknown","generationId":"","profileInvalidatedByMode":false},)"
      R"("z\\u":{"profileKey":"","profileLabel":"","mode":"pve","generationId":"",)"
      R"("profileInvalidatedByMode":false,"events":[{"kind":"profile","value":"0123","label":"Profile \u2028x",)"
      R"("occurredAt":"2024-05-01T10:00:00Z","order":4}]}},"seenTaskEvents":["k1"]},)"
      R"("profiles":[{"candidateKey":"0123:pve","profileKey":"0123","label":"Profile","mode":"pve",)"
      R"("lastSelectedAt":"2024-05-01T10:00:00Z"}],"events":[{"taskId":"t","status":"started","profileKey":"0123",)"
      R"("candidateKey":"0123:pve","mode":"pve","generationId":"generation-unknown",)"
      R"("occurredAt":"2024-05-01T10:00:00Z","source":"backend"}],"generations":[{"candidateKey":"0123:pve",)"
      R"("generationId":"generation-1","occurredAt":"2024-05-01T10:00:00Z"}],"scannedFiles":3,"scannedBytes":-1})");
  // A reply can be decoded as a request because unknown members such as "profiles" and
  // "scannedFiles" are ignored and a missing folder is accepted at this stage.
  halvane::Result<LogsScanRequest> back = decode_logs_scan_request(encode_logs_scan_result(result));
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back->checkpoints[0].relative_path, "a/b<&>.log");
  EXPECT_EQ(back->context.sessions.at("z\\u").events.at(0).label, "Profile \xE2\x80\xA8x");
}

}  // namespace
}  // namespace brannock::logs

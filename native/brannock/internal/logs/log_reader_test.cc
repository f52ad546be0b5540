/*
 * Exercises the append scan against an in-memory file system, with small builders for header
 * lines, notification headers and JSON payloads. The cases check which records come out and, just
 * as closely, which offset is committed, since a later scan starts there. They cover line
 * capacity, notifications over several lines, the byte limit, bad timestamps and read failures; a
 * randomized test then compares a scan in two steps with a single one. The last test drives the
 * JSON collector directly.
 */
#include "logs/log_reader.h"

#include <random>

#include <gtest/gtest.h>

#include "fs/memory_file_system.h"
#include "logs/json_collector.h"

namespace brannock::logs {
namespace {

// 31 bytes up to and including the bar; used where a test needs a line of exact length.
constexpr const char* kHeader = "2024-05-01 18:00:00.000 +00:00|";
// 24 hexadecimal digits, the length the parser demands of a task id; a shorter text here would
// make every payload yield nothing.
const std::string kTask = "59674cd986f7744ab26e32f2";

std::string header(int second, std::string_view message) {
  char ts[64];
  std::snprintf(ts, sizeof ts, "2024-05-01 18:00:%02d.000 +00:00|", second);
  return std::string(ts) + std::string(message) + "\n";
}
// Holds the marker but no brace, so the reader is left waiting for JSON on the lines that follow.
std::string notify(int second) { return header(second, "Got notification | ChatMessageReceived"); }
// Type 10 with a non-blank text parses as a "started" task. There is no line end, so callers can
// put it inside a header line or add their own ending.
std::string payload(std::string_view event_id) {
  return R"({"eventId":")" + std::string(event_id) + R"(","message":{"type":10,"templateId":")" + kTask +
         R"(","text":"go"}})";
}

class ReaderTest : public ::testing::Test {
 protected:
  // Numbering starts from 10, so the first header with a valid timestamp gets sequence 11. The
  // file size passed on is that of the content, and a limit of 0 reads to the end.
  AppendScan scan(const std::string& content, std::int64_t offset = 0, std::int64_t limit = 0,
                  const char* family = "backend") {
    fs_.add_file(R"(C:\Logs\s\backend.log)", content);
    LogFile file{
        R"(C:\Logs\s\backend.log)", "s/backend.log", family, "s", static_cast<std::int64_t>(content.size()), 0};
    return scan_log_append(fs_, clock_, file, offset, 10, limit);
  }
  fs::MemoryFileSystem fs_;
  platform::FixedClock clock_{0};
};

TEST_F(ReaderTest, CommitsOnlyCompleteLines) {
  const std::string first = header(1, "a");
  // The second line has a valid header but no line feed, so it is neither parsed nor committed.
  AppendScan r = scan(first + "2024-05-01 18:00:02.000 +00:00|no line end yet");
  EXPECT_EQ(r.committed, static_cast<std::int64_t>(first.size()));
  EXPECT_EQ(r.consumed, r.committed);
  EXPECT_FALSE(r.failed);

  // Once the line is finished the next read from the checkpoint takes it.
  const std::string whole = first + header(2, "/client/game/profile/create");
  r = scan(whole, static_cast<std::int64_t>(first.size()));
  ASSERT_EQ(r.records.size(), 1u);
  EXPECT_EQ(r.records[0].kind, RecordKind::kGeneration);
  EXPECT_EQ(r.records[0].sequence, 11);
  EXPECT_EQ(r.committed, static_cast<std::int64_t>(whole.size()));
}

TEST_F(ReaderTest, LineLengthBoundaries) {
  // The line buffer holds 262,145 bytes: a line of that length with its "\n"
  // is a normal line; without a line end at the end of the file it is already
  // overlong and therefore consumed, one byte shorter it is merely unfinished.
  const auto line_of = [](std::size_t total, bool lf) {
    std::string l = std::string(kHeader) + "/client/game/profile/create ";
    // One byte is kept back for the line feed, so `total` is the full length in both forms.
    l.resize(total - (lf ? 1 : 0), 'x');
    if (lf) l += '\n';
    return l;
  };
  struct Case {
    std::size_t length;
    bool lf;
    std::size_t records;
    bool consumed;
  } cases[] = {
      {262'145, true, 1, true},  {262'146, true, 0, true},   {262'144, true, 1, true},
      {262'145, false, 0, true}, {262'144, false, 0, false}, {300'000, false, 0, true},
  };
  for (const Case& c : cases) {
    const std::string content = line_of(c.length, c.lf);
    AppendScan r = scan(content);
    EXPECT_EQ(r.records.size(), c.records) << c.length << " lf=" << c.lf;
    // A consumed case commits its whole length; the one unfinished case stays at 0, ready to be
    // read again when the line grows.
    EXPECT_EQ(r.committed, c.consumed ? static_cast<std::int64_t>(c.length) : 0) << c.length << " lf=" << c.lf;
  }
}

TEST_F(ReaderTest, OverlongLineIsSkippedAndNeighboursRead) {
  const std::string content = header(1, "/client/game/profile/create") + std::string(300'000, 'y') + "\n" +
                              header(2, "/client/game/profile/create");
  AppendScan r = scan(content);
  ASSERT_EQ(r.records.size(), 2u);
  // The value comes from the header at second 2, which shows that the line after the skipped one
  // was cut at the right byte.
  EXPECT_EQ(r.records[1].value, "generation-1714586402000");
  EXPECT_EQ(r.committed, static_cast<std::int64_t>(content.size()));
}

TEST_F(ReaderTest, MultiLineNotifications) {
  struct Case {
    const char* name;
    std::string content;
    std::size_t records;
    std::size_t committed;  // bytes of content consumed
  };
  const std::string n = notify(1);
  // The string in the last line holds both kinds of brace and an escaped quote, so the object
  // closes correctly only if braces inside strings are not counted.
  const std::string json3 = "{\"eventId\":\"e1\",\n\"message\":{\"type\":10,\"templateId\":\"" + kTask +
                            "\",\n\"text\":\"a } brace and \\\" quote {\"}}\n";
  const std::string next = header(5, "next");
  // `committed` tells the endings apart: a notification cut off by other text or by a header is
  // consumed with no record, while one still open at the end of the file is held back to the start
  // of its own header. In the CRLF case the header line grows by one byte and the payload gets
  // two.
  const Case cases[] = {
      {"blank lines then three JSON lines", n + "\n  \n" + json3, 1, (n + "\n  \n" + json3).size()},
      {"single-line form", header(1, "Got notification | ChatMessageReceived " + payload("p")), 1,
       header(1, "Got notification | ChatMessageReceived " + payload("p")).size()},
      {"non-JSON line ends it", n + "plain text\n" + next, 0, (n + "plain text\n" + next).size()},
      {"cut by a new header", n + "{\"eventId\":\"cut\",\n" + next, 0, (n + "{\"eventId\":\"cut\",\n" + next).size()},
      {"unfinished at end of file", next + n + "{\"eventId\":\"open\",\n", 0, next.size()},
      {"header only at end of file", next + n, 0, next.size()},
      {"CRLF line ends", n.substr(0, n.size() - 1) + "\r\n" + payload("c") + "\r\n", 1,
       n.size() + 1 + payload("c").size() + 2},
  };
  for (const Case& c : cases) {
    AppendScan r = scan(c.content);
    EXPECT_EQ(r.records.size(), c.records) << c.name;
    EXPECT_EQ(r.committed, static_cast<std::int64_t>(c.committed)) << c.name;
    for (const RawLogRecord& rec : r.records) {
      EXPECT_EQ(rec.kind, RecordKind::kTask);
      EXPECT_EQ(rec.at.seconds, 1'714'586'401) << c.name;  // the header's instant
      EXPECT_EQ(rec.source, "backend");
    }
  }
}

TEST_F(ReaderTest, UnfinishedNotificationIsReadWholeOnceCompleted) {
  const std::string start = header(0, "a") + notify(1) + "{\"eventId\":\"x\",\n";
  AppendScan r = scan(start);
  EXPECT_TRUE(r.records.empty());
  const std::int64_t checkpoint = r.committed;
  // The checkpoint lies before the notification header, not after it, so the second scan meets the
  // header again and takes the time from it.
  EXPECT_EQ(checkpoint, static_cast<std::int64_t>(header(0, "a").size()));
  r = scan(start + "\"message\":{\"type\":12,\"templateId\":\"" + kTask + "\",\"text\":\"t\"}}\n", checkpoint);
  ASSERT_EQ(r.records.size(), 1u);
  EXPECT_EQ(r.records[0].status, "finished");
  EXPECT_EQ(r.records[0].event_id, "x");
}

TEST_F(ReaderTest, ByteLimitStopsAtLineEndsOutsideNotifications) {
  std::string line = header(1, "z");
  line.insert(line.size() - 1, std::string(600 - line.size(), 'z'));
  ASSERT_EQ(line.size(), 600u);
  AppendScan r = scan(line + line + line, 0, 1000);
  EXPECT_EQ(r.committed, 1200);

  // With a notification pending at the limit, the reader goes on until it ends.
  std::string note = notify(1);
  // Padded with spaces, the header ends at byte 1,200 while the notification is pending and only
  // 600 bytes are committed. The JSON line then completes it, and the scan stops before the last
  // line.
  note.insert(note.size() - 1, std::string(600 - note.size(), ' '));
  const std::string json = payload("lim") + "\n";
  r = scan(line + note + json + line, 0, 1000);
  EXPECT_EQ(r.records.size(), 1u);
  EXPECT_EQ(r.committed, static_cast<std::int64_t>(1200 + json.size()));
}

TEST_F(ReaderTest, InvalidTimestampsAndFamiliesYieldNothing) {
  AppendScan r =
      scan(header(1, "Session mode: PVE").replace(5, 2, "13") + header(2, "Session mode: PVE"), 0, 0, "application");
  ASSERT_EQ(r.records.size(), 1u);
  EXPECT_EQ(r.records[0].sequence, 11);  // the impossible date took no number
  // Application logs carry no notifications.
  r = scan(notify(1) + payload("a") + "\n", 0, 0, "application");
  EXPECT_TRUE(r.records.empty());
}

TEST_F(ReaderTest, ReadFailureIsReported) {
  fs_.add_file(R"(C:\Logs\s\backend.log)", header(1, "x"));
  fs_.fail_read(R"(C:\Logs\s\backend.log)");
  LogFile file{R"(C:\Logs\s\backend.log)", "s/backend.log", "backend", "s", 10, 0};
  AppendScan r = scan_log_append(fs_, clock_, file, 4, 0, 0);
  EXPECT_TRUE(r.failed);
  // The committed offset stays at the starting offset when the very first read fails, so a retry
  // begins at the same place.
  EXPECT_EQ(r.committed, 4);
  EXPECT_EQ(r.consumed, 0);
}

// Reading a file in two steps (a prefix, then on from the committed offset of
// the grown file) gives exactly the records of one read of the whole file.
TEST_F(ReaderTest, ResumingFromTheCommittedOffsetLosesAndRepeatsNothing) {
  // A fixed seed keeps the rounds the same from run to run, so a failure can be repeated.
  std::mt19937 rng(11);
  // Some pieces are halves of one object or stray JSON, so random joins give complete, cut and
  // orphaned notifications as well as blank lines, CRLF and an invalid UTF-8 byte.
  const std::vector<std::string> pieces = {
      header(1, "/client/game/profile/create"),
      notify(2),
      payload("a") + "\n",
      "{\"eventId\":\"b\",\n",
      "\"message\":{\"type\":12,\"templateId\":\"" + kTask + "\",\"text\":\"}\"}}\n",
      "\n",
      "  \r\n",
      "garbage line\n",
      header(3, "Got notification | ChatMessageReceived " + payload("c")),
      "2024-05-01 18:00:04.000 +00:00|\xff\r\n",
      "{\"s\":\"\\\"{\"\n"};
  // Leaves out the sequence on purpose: the second scan starts counting from 10 again, so its
  // numbers differ from those of the single scan.
  const auto describe = [](const std::vector<RawLogRecord>& records) {
    std::vector<std::string> out;
    out.reserve(records.size());
    for (const RawLogRecord& r : records) out.push_back(r.value + r.status + r.event_id + std::to_string(r.at.seconds));
    return out;
  };
  for (int round = 0; round < 300; ++round) {
    std::string content;
    const int count = 1 + static_cast<int>(rng() % 12);
    for (int i = 0; i < count; ++i) content += pieces[rng() % pieces.size()];
    // May fall anywhere from 0 to the full length, including the middle of a line or of a
    // notification.
    const std::size_t cut = rng() % (content.size() + 1);
    const AppendScan whole = scan(content);
    const AppendScan head = scan(content.substr(0, cut));
    ASSERT_LE(head.committed, static_cast<std::int64_t>(cut));
    // Holds because the pieces are far too short to make an overlong line, the one case that
    // commits an end without a line feed.
    ASSERT_TRUE(head.committed == 0 || content[static_cast<std::size_t>(head.committed) - 1] == '\n');
    const AppendScan tail = scan(content, head.committed);
    std::vector<RawLogRecord> joined = head.records;
    joined.insert(joined.end(), tail.records.begin(), tail.records.end());
    ASSERT_EQ(describe(joined), describe(whole.records)) << "cut " << cut << " of:\n" << content;
    ASSERT_EQ(tail.committed, whole.committed);
  }
}

TEST(JsonCollectorTest, BracesInsideStringsAndLimits) {
  JsonCollector c;
  // Text before the first brace is dropped. The braces within the string do not count, so the
  // depth is 1 at the end of this line and the collector stays active.
  EXPECT_FALSE(c.add("noise {\"a\":\"}{\\\"\","));
  EXPECT_TRUE(c.active());
  std::optional<std::string> v = c.add("\"b\":{}} trailing");
  ASSERT_TRUE(v);
  // The lines are joined by a line feed and the text after the closing brace is dropped.
  EXPECT_EQ(*v, "{\"a\":\"}{\\\"\",\n\"b\":{}}");
  EXPECT_FALSE(c.active());

  // Invalid bytes are collected as U+FFFD.
  v = c.add("{\"x\":\"\xff\"}");
  ASSERT_TRUE(v);
  EXPECT_EQ(*v, "{\"x\":\"\xEF\xBF\xBD\"}");

  // An object over 262,144 bytes is abandoned.
  EXPECT_FALSE(c.add("{\"big\":\"" + std::string(262'200, 'a')));
  EXPECT_FALSE(c.active());
}

}  // namespace
}  // namespace brannock::logs

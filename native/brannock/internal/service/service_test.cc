/*
 * Tests the request protocol from the incoming bytes to the encoded reply. Byte sources feed
 * read_request with chosen piece sizes, contents and failures, and the decode table skips the
 * reading and checks decode_request on bare text. HandleTest joins the steps: a request text is
 * decoded, handled against an in-memory file system and fakes, and encoded, so most expectations
 * are whole reply lines, where member order and spelling count too. The files, the fakes and the
 * Services record that refers to them belong to the fixture, so what a test adds to them stays in
 * place for its later requests.
 */
#include "service/service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <random>

#include "fs/memory_file_system.h"
#include "platform/fakes.h"

namespace brannock {
namespace {

// Hands out the input in small pieces and fails once it is used up when told to.
class StringSource : public ByteSource {
 public:
  // The piece size limits what one read returns, so a test can decide where the reader sees a
  // break in the line. An empty fail_at_end means a plain end of input, so a failure with an empty
  // text cannot be asked for.
  explicit StringSource(std::string data, std::size_t piece = 7, std::string fail_at_end = "")
      : data_(std::move(data)), piece_(piece), fail_at_end_(std::move(fail_at_end)) {}
  halvane::Result<std::size_t> read(char* buffer, std::size_t size) override {
    ++reads;
    // The end is tested before any copying, so a failure appears only on the read after the last
    // byte was handed out, as a device that breaks off in the middle of a request would show it.
    if (pos_ >= data_.size()) {
      if (!fail_at_end_.empty()) return halvane::fail(fail_at_end_);
      return std::size_t{0};
    }
    std::size_t n = std::min({size, piece_, data_.size() - pos_});
    std::copy_n(data_.data() + pos_, n, buffer);
    pos_ += n;
    return n;
  }
  std::size_t consumed() const { return pos_; }
  int reads = 0;

 private:
  std::string data_;
  std::size_t piece_;
  std::string fail_at_end_;
  std::size_t pos_ = 0;
};

// Gives "" for a request that decodes, so a table of messages can list good input too. The input
// goes out in the default pieces of 7 bytes, which makes lines longer than that arrive over
// several reads.
std::string error_of(const std::string& input) {
  StringSource source(input);
  auto r = read_request(source);
  return r.ok() ? "" : r.error().message;
}

// head, `fill` filler bytes, tail: produced on demand so no copy of the
// input is ever held by the test.
class GeneratedSource : public ByteSource {
 public:
  GeneratedSource(std::string head, std::size_t fill, char filler, std::string tail, std::string fail_at_end = "")
      : head_(std::move(head)), fill_(fill), filler_(filler), tail_(std::move(tail)), fail_(std::move(fail_at_end)) {}
  halvane::Result<std::size_t> read(char* buffer, std::size_t size) override {
    // pos_ runs over head, filler and tail as if they were one string. With a head of 33 bytes and
    // a fill of 10, positions 0 to 32 come from the head, 33 to 42 are filler, and position 43 is
    // the first byte of the tail.
    std::size_t total = head_.size() + fill_ + tail_.size();
    if (pos_ >= total) {
      if (!fail_.empty()) return halvane::fail(fail_);
      return std::size_t{0};
    }
    // There is no piece limit here: a read gets all the bytes it asks for until the input runs
    // out, so a long input is sure to fill the reader's first read.
    std::size_t n = std::min(size, total - pos_);
    for (std::size_t i = 0; i < n; ++i, ++pos_) {
      if (pos_ < head_.size()) buffer[i] = head_[pos_];
      else if (pos_ < head_.size() + fill_) buffer[i] = filler_;
      else buffer[i] = tail_[pos_ - head_.size() - fill_];
    }
    return n;
  }

 private:
  std::string head_;
  std::size_t fill_;
  char filler_;
  std::string tail_;
  std::string fail_;
  std::size_t pos_ = 0;
};

TEST(ReadRequest, SizeLimitCountsTheLineFeed) {
  // {"command":"capabilities","pad":"xxxx..."} padded to exactly the limit with its line feed.
  const std::string head = R"({"command":"capabilities","pad":")";
  // An ordinary literal, because in a raw string the \n would stay a backslash and a letter, and
  // the line would have no end.
  const std::string tail = "\"}\n";
  // The head is 33 bytes and the tail 3, so the fill is 67108864 - 36 = 67108828 and the line feed
  // is the last byte allowed.
  const std::size_t fill = kMaxIPCRequestBytes - head.size() - tail.size();
  GeneratedSource fits(head, fill, 'x', tail);
  auto ok = read_request(fits);
  ASSERT_TRUE(ok.ok()) << ok.error().message;
  EXPECT_EQ(ok->command, "capabilities");

  // One more filler byte pushes only the line feed over the limit, which is enough to refuse the
  // request.
  GeneratedSource over(head, fill + 1, 'x', tail);
  EXPECT_EQ(read_request(over).error().message, "local-core request exceeds 67108864 bytes");
  // Without a line feed the whole input counts; the size test comes before a read failure.
  GeneratedSource broken("", kMaxIPCRequestBytes + 5, ' ', "", "Input/output error");
  // The input is nothing but spaces, so this also shows that the size message wins over the one
  // for an empty request.
  EXPECT_EQ(read_request(broken).error().message, "local-core request exceeds 67108864 bytes");
}

// The host readies its memory for a large request once, before the room for
// it is taken, and never for a small one, however the bytes arrive.
TEST(ReadRequest, ALargeRequestIsAnnouncedOnce) {
  int told = 0;
  // The first size delivers the 27 bytes in one read, the second in 27 reads. Many reads alone
  // must not count as a large request.
  for (std::size_t piece : {std::size_t{1} << 16, std::size_t{1}}) {
    StringSource small("{\"command\":\"capabilities\"}\n", piece);
    ASSERT_TRUE(read_request(small, [&] { ++told; }).ok());
  }
  EXPECT_EQ(told, 0);
  // The smaller fill lies just above 65536 bytes and the larger one needs much more room after the
  // first read. Both must give exactly one call, so growing the buffer further must not repeat the
  // notice.
  for (std::size_t fill : {std::size_t{70'000}, std::size_t{3'000'000}}) {
    // Set back for each size, because the count expected is per request.
    told = 0;
    GeneratedSource large(R"({"command":"capabilities","pad":")", fill, 'x', "\"}\n");
    auto r = read_request(large, [&] { ++told; });
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(r->command, "capabilities");
    EXPECT_EQ(told, 1) << fill;
  }
}

// A log scan is told as soon as its first bytes arrive, once, after the
// large-request notice when both are due; other requests never are.
TEST(ReadRequest, ALogScanIsToldFromItsFirstBytes) {
  struct Case {
    std::string request;
    std::size_t piece;
    std::string expected;  // what was told, in order
  };
  const std::string pad(3'000'000, 'x');
  // The order of the notices depends on the pieces. At 65536 bytes the first read is filled at
  // once, so "large" comes first; at 1000 bytes the command is visible long before the read is
  // full, so "scan" does. The early look accepts blanks and any case in the member name, but it
  // wants the command as first member and its value whole: "scan-logsx" does not match, and a
  // command standing after "logs" is not told although the request still decodes as usual.
  const std::vector<Case> cases = {
      {R"({"command":"scan-logs","logs":{"folder":"C:\\Logs","pad":")" + pad + "\"}}\n", 1 << 16, "large,scan"},
      {R"({"command":"scan-logs","logs":{"folder":"C:\\Logs","pad":")" + pad + "\"}}\n", 1000, "scan,large"},
      {R"( { "COMMAND" : "scan-logs" , "logs" : { "pad" : ")" + std::string(200, 'x') + "\"}}\n", 7, "scan"},
      {R"({"command":"capabilities","logs":{"pad":")" + pad + "\"}}\n", 1 << 16, "large"},
      {R"({"logs":{"pad":"x"},"command":"scan-logs","more":")" + std::string(200, 'x') + "\"}\n", 7, ""},
      {R"({"command":"scan-logsx","pad":")" + std::string(200, 'x') + "\"}\n", 7, ""},
      // Whole in its first read: decoded before any notice could help.
      {R"({"command":"scan-logs","logs":{"folder":"C:\\Logs","checkpoints":[],"context":{"sessions":{}}}})"
       "\n",
       1 << 16, ""},
  };
  for (const Case& c : cases) {
    std::string told;
    // Joins the notices with commas in the order of the calls, so one string comparison checks
    // which came, how often and in what order.
    const auto note = [&](const char* what) { told += told.empty() ? what : std::string(",") + what; };
    StringSource source(c.request, c.piece);
    auto r = read_request(
        source, [&] { note("large"); }, [&] { note("scan"); });
    // Only the first 60 characters go into the message, since some of these requests are about 3
    // MB long.
    EXPECT_TRUE(r.ok()) << c.request.substr(0, 60) << ": " << (r.ok() ? "" : r.error().message);
    EXPECT_EQ(told, c.expected) << c.request.substr(0, 60) << " in pieces of " << c.piece;
  }
}

TEST(ReadRequest, StopsAtTheFirstLineFeed) {
  // With one-byte pieces consumed() shows exactly where reading stopped; larger pieces could carry
  // the start of the second line along with the end of the first.
  StringSource source("{\"command\":\"capabilities\"}\n{\"command\":\"other\"}\n", 1);
  auto r = read_request(source);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->command, "capabilities");
  // Never reads past the line: with one-byte reads exactly the line is consumed.
  EXPECT_EQ(source.consumed(), std::string("{\"command\":\"capabilities\"}\n").size());
}

TEST(ReadRequest, FailuresBeforeDecoding) {
  EXPECT_EQ(error_of(""), "local-core request is empty");
  // The line is trimmed before it is judged, the carriage return included, and the valid-looking
  // second line is not used in its place.
  EXPECT_EQ(error_of("   \t \r\n{\"command\":\"x\"}"), "local-core request is empty");
  EXPECT_EQ(error_of("\xE3\x80\x80\n"), "local-core request is empty");  // ideographic space
  EXPECT_EQ(error_of("{\"command\":\"capabilities\"}"), "");             // no line feed: read to the end
  // The source hands out the 6 bytes of the broken line and then fails. The read failure is
  // reported, not the JSON error that decoding the fragment would give.
  StringSource failing("{\"comm", 7, "Input/output error");
  EXPECT_EQ(read_request(failing).error().message, "Input/output error");
  // A byte order mark is not trimmed like white space. Only the failure is checked, not its
  // wording.
  EXPECT_NE(error_of("\xEF\xBB\xBF{\"command\":\"capabilities\"}\n"), "");  // BOM
  EXPECT_NE(error_of("{\"command\":\"capabilities\"} x\n").find("invalid JSON"), std::string::npos);
}

// Pins how strict decoding is. Member names match in any case and unknown members are ignored. A
// null leaves a member as it was, so "timeoutMs":5 followed by null still decodes. Numbers must be
// written as integers that fit 64 bits: 5.0 and 5e3 are refused although their values are whole,
// and 9223372036854775808 is one above the largest value. A command that is blank after trimming
// counts as missing, also when a later "Command":"" replaces a good one.
TEST(DecodeRequest, Table) {
  struct Case {
    std::string text;
    // Searched for inside the message, not compared with it, so a row names just the member or the
    // kind of fault and the rest of the wording may change.
    std::string error;  // "" when it decodes
  };
  const Case cases[] = {
      {R"({"command":"capabilities"})", ""},
      {R"({"COMMAND":"capabilities"})", ""},
      {R"({"command":"capabilities","extra":[1,2,{"deep":null}]})", ""},
      {R"({"command":"capabilities","timeoutMs":5000})", ""},
      {R"({"command":"capabilities","timeoutMs":-1})", ""},
      {R"({"command":"capabilities","logs":null,"names":null,"kind":null})", ""},
      {"null", "command is required"},
      {"{}", "command is required"},
      {R"({"command":null})", "command is required"},
      {R"({"command":" \t"})", "command is required"},
      {R"({"command":"x","Command":""})", "command is required"},
      {"[]", "request must be a JSON object"},
      {R"("capabilities")", "request must be a JSON object"},
      {R"({"command":"capabilities","timeoutMs":"5"})", "timeoutMs"},
      {R"({"command":"capabilities","timeoutMs":5.0})", "timeoutMs"},
      {R"({"command":"capabilities","timeoutMs":5e3})", "timeoutMs"},
      {R"({"command":"capabilities","timeoutMs":9223372036854775808})", "timeoutMs"},
      {R"({"command":"capabilities","names":"a"})", "names"},
      {R"({"command":"capabilities","names":["a",1]})", "names"},
      {R"({"command":"capabilities","logs":[]})", "logs"},
      {R"({"command":"capabilities","folder":1})", "folder"},
      {R"({"command":1})", "command"},
      // Of repeated members the later counts, but a wrongly typed one fails wherever it stands.
      {R"({"command":"capabilities","timeoutMs":"x","timeoutMs":5})", "timeoutMs"},
      {R"({"command":"capabilities","TIMEOUTMS":[],"timeoutMs":5})", "timeoutMs"},
      {R"({"command":"capabilities","timeoutMs":5,"timeoutMs":null})", ""},
      {R"({"command":1,"command":"capabilities"})", "command"},
      {R"({"command":"capabilities","logs":[],"logs":{}})", "logs"},
      // Inside "logs" a wrongly typed member fails the scan, a syntax fault the request.
      {R"({"command":"scan-logs","logs":{"folder":5}})", ""},
      {R"({"command":"scan-logs","logs":{"folder":5},"x":})", "invalid JSON"},
      {R"({"command":"scan-logs","logs":{"folder":"C:\\l","checkpoints":[{]}})", "invalid JSON"},
  };
  for (const Case& c : cases) {
    auto r = decode_request(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(r.ok()) << c.text << ": " << (r.ok() ? "" : r.error().message);
    } else {
      // Stops the test here, because the next line reads the error, which a successful result does
      // not have.
      ASSERT_FALSE(r.ok()) << c.text;
      EXPECT_NE(r.error().message.find(c.error), std::string::npos) << c.text << ": " << r.error().message;
    }
  }
  // One request with every member set, several in another case ("KIND", "initialfolder", "mapID"),
  // to show that each value lands in its own field.
  auto full = decode_request(
      R"({"command":"x","KIND":"logs","folder":"C:\\a","initialfolder":"C:\\b","mapID":"customs",
          "baselineKey":"k","names":["a","b"],"timeoutMs":1000,"logs":{"folder":"C:\\l"}})");
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(full->kind, "logs");
  EXPECT_EQ(full->folder, "C:\\a");
  EXPECT_EQ(full->initial_folder, "C:\\b");
  EXPECT_EQ(full->map_id, "customs");
  EXPECT_EQ(full->baseline_key, "k");
  EXPECT_EQ(full->names, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(full->timeout_ms, 1000);
  ASSERT_TRUE(full->logs.has_value());
  // Two separate questions: the optional tells whether "logs" was present, and the result inside
  // it whether its members had the right types. A failure held there leaves the request itself
  // decoded.
  ASSERT_TRUE(full->logs->ok());
  EXPECT_EQ(full->logs->value().folder, "C:\\l");
}

TEST(Response, EncodesMembersInOrder) {
  Response ok = Response::success("validate-folder", json::Value::table({{"folder", json::Value("C:\\a<&>")}}));
  EXPECT_EQ(ok.encode(), R"({"ok":true,"command":"validate-folder","data":{"folder":"C:\\a\u003c\u0026\u003e"}})");
  EXPECT_EQ(Response::failure("unknown", "  boom \n").encode(), R"({"ok":false,"command":"unknown","error":"boom"})");
  // A canceled reply is still a success and keeps its data. The "canceled" member is written only
  // when true, between the command and the data, as its absence from the first reply shows.
  Response canceled = Response::success("pick-folder", json::Value::table({{"folder", json::Value("")}}));
  canceled.canceled = true;
  EXPECT_EQ(canceled.encode(), R"({"ok":true,"command":"pick-folder","canceled":true,"data":{"folder":""}})");
}

class HandleTest : public ::testing::Test {
 protected:
  // Takes a request text through decoding, handling and encoding. A decoding failure gets the
  // prefix "decode: ", so it cannot be mistaken for a reply line. The request is copied into
  // handle_request, which is enough for comparing text; a test of the referred-to bytes has to
  // move it instead.
  std::string run(const std::string& text) {
    auto request = decode_request(text);
    if (!request.ok()) return "decode: " + request.error().message;
    return handle_request(*request, services_).encode();
  }
  fs::MemoryFileSystem files_;
  platform::FixedClock clock_{1'700'000'000'000'000'000};
  platform::FakeEnvironment env_;
  platform::FakeRegistry registry_;
  platform::FakeNotifier notifier_;
  // Services holds references, so files added to files_ later are seen by the next command. The
  // empty braces leave make_folder_dialog unset, and a test must assign it before it sends
  // pick-folder, since calling an empty std::function throws.
  Services services_{files_, clock_, env_, registry_, notifier_, {}};
};

TEST(ResponseTest, LinePiecesJoinToTheEncodedLine) {
  Response canceled = Response::success("pick-folder", json::Value::object().set("folder", ""));
  canceled.canceled = true;
  // One reply for each form of the data: text already encoded, a value still to be written, none
  // at all in a failure, and a canceled reply with its extra member.
  const Response cases[] = {
      Response::success("scan-logs", json::Value::encoded(R"({"checkpoints":[],"scannedBytes":0})")),
      Response::success("capabilities", json::Value::object().set("canReadLogs", true)),
      Response::failure("scan-logs", "  folder is not accessible "),
      canceled,
  };
  for (const Response& r : cases) {
    // The pieces are views and own no bytes, so the response and scratch must both stay alive and
    // unchanged until the last piece has been joined.
    std::string scratch, joined;
    for (std::string_view piece : r.line_pieces(scratch)) joined += piece;
    EXPECT_EQ(joined, r.encode() + "\n");
  }
}

// A rescan's unchanged state goes back as the request's own bytes, referred
// to rather than copied, and the pieces still make the encoded line.
TEST_F(HandleTest, ARescanReturnsItsStoredStateAsTheRequestsBytes) {
  files_.add_directory("C:\\Logs");
  const std::string line = "2024-05-01 18:04:05.120 +02:00|0.14.1|Info|application|";
  // Two session folders with one log each, so the stored state has more than one checkpoint and
  // session, and the bytes between them are tested as well.
  files_.add_file("C:\\Logs\\s1\\application_000.log",
                  line + "Session mode: PVE\n" + line + "SelectedProfile ProfileId:abc\n", 1'000'000'000);
  files_.add_file("C:\\Logs\\s2\\backend_000.log", line + "x\n", 2'000'000'000);
  const auto scan = [&](const std::string& logs) {
    // The joined request text is a temporary that is gone after this statement, and the request
    // itself ends with the lambda. The reply's pieces must therefore rest on text that the
    // response keeps alive.
    auto request = decode_request(R"({"command":"scan-logs","logs":)" + logs + "}");
    EXPECT_TRUE(request.ok());
    return handle_request(std::move(*request), services_);  // moved, as the program does: a copy drops the views
  };
  const std::string first = scan(R"({"folder":"C:\\Logs"})").encode();
  // The 7 skips "data": itself. The length then leaves out the last byte, the brace that closes
  // the reply, so what remains is the data object alone.
  const std::size_t data_at = first.find("\"data\":") + 7;
  halvane::Result<json::Value> data = json::parse(first.substr(data_at, first.size() - data_at - 1));
  ASSERT_TRUE(data.ok()) << first;
  // Builds the second request from the first reply: its checkpoints and context go back in as the
  // stored state, in the writer's own spelling, which is what lets their bytes be reused.
  const std::string state = R"({"folder":"C:\\Logs","checkpoints":)" + json::write(*data->find("checkpoints")) +
                            R"(,"context":)" + json::write(*data->find("context")) + "}";
  const Response again = scan(state);
  std::string scratch, joined;
  const std::vector<std::string_view> pieces = again.line_pieces(scratch);
  for (std::string_view piece : pieces) joined += piece;
  EXPECT_EQ(joined, again.encode() + "\n");
  // Both files are looked at again, but the checkpoints already cover their contents, so no byte
  // is read.
  EXPECT_NE(joined.find(R"("scannedFiles":2,"scannedBytes":0)"), std::string::npos) << joined;
  // From the first checkpoint to the end of the last session, the stored
  // records and all that lies between them are one piece of the request.
  const std::size_t from = state.find("{\"relativePath\"");
  // The three braces left out close the sessions, the context and the request object. The brace of
  // the last session itself stays in the piece.
  const std::string kept = state.substr(from, state.size() - from - 3);  // but "}}}"
  // Looks for one piece equal to the whole stretch. The same bytes split over two pieces would
  // join to the right line but fail here.
  EXPECT_NE(std::find(pieces.begin(), pieces.end(), kept), pieces.end()) << joined;

  // In the shell's spelling, every member in key order: the same reply, its
  // checkpoints one piece, written in the writer's spelling before the walk
  // ended.
  const Response shells = scan(nlohmann::json::parse(state).dump());
  std::string shells_joined;
  // Reuses scratch, so the pieces of the earlier reply must not be read from here on; their joined
  // text was copied before.
  const std::vector<std::string_view> shells_pieces = shells.line_pieces(scratch);
  for (std::string_view piece : shells_pieces) shells_joined += piece;
  EXPECT_EQ(shells_joined, joined);
  const std::string checkpoints = json::write(*data->find("checkpoints"));
  // The brackets of the array are cut off, because the expected piece holds just the records
  // between them.
  EXPECT_NE(std::find(shells_pieces.begin(), shells_pieces.end(), checkpoints.substr(1, checkpoints.size() - 2)),
            shells_pieces.end())
      << shells_joined;
}

// Commands are matched exactly, unlike member names: a capital letter or a leading space makes an
// unknown command, and the reply repeats the text as it was sent.
TEST_F(HandleTest, CapabilitiesAndUnknownCommands) {
  EXPECT_EQ(run(R"({"command":"capabilities"})"),
            R"({"ok":true,"command":"capabilities","data":{"canReadLogs":true,"canWatchScreenshots":true,)"
            R"("canDeleteScreenshotFile":true,"canPickNativeFolders":true}})");
  EXPECT_EQ(run(R"({"command":"Capabilities"})"),
            R"({"ok":false,"command":"Capabilities","error":"unsupported local-core command"})");
  EXPECT_EQ(run(R"({"command":" capabilities"})"),
            R"({"ok":false,"command":" capabilities","error":"unsupported local-core command"})");
}

TEST_F(HandleTest, ValidateFolder) {
  files_.add_directory("C:\\Games\\EFT");
  // The reply carries the cleaned path: outer blanks trimmed, slashes turned into backslashes, the
  // doubled one merged and the last one dropped.
  EXPECT_EQ(run(R"({"command":"validate-folder","folder":" C:/Games//EFT/ "})"),
            R"({"ok":true,"command":"validate-folder","data":{"folder":"C:\\Games\\EFT"}})");
  EXPECT_EQ(run(R"({"command":"validate-folder","folder":"C:\\Nope"})"),
            R"({"ok":false,"command":"validate-folder","error":"folder is not accessible"})");
  // A path containing a NUL gets the same answer as a missing folder; it is not cut short at the
  // NUL.
  EXPECT_EQ(run(R"({"command":"validate-folder","folder":"C:\\Games\u0000"})"),
            R"({"ok":false,"command":"validate-folder","error":"folder is not accessible"})");
}

TEST_F(HandleTest, CommandsWithRequiredMembers) {
  EXPECT_EQ(run(R"({"command":"scan-logs"})"),
            R"({"ok":false,"command":"scan-logs","error":"logs scan request is required"})");
  EXPECT_EQ(run(R"({"command":"scan-logs","logs":{"folder":"C:\\Nope"}})"),
            R"({"ok":false,"command":"scan-logs","error":"folder is not accessible"})");
  // The type error was stored while decoding and comes out only here, as the reply to the scan, so
  // it carries the command's name.
  EXPECT_EQ(run(R"({"command":"scan-logs","logs":{"folder":5,"checkpoints":[]}})"),
            R"({"ok":false,"command":"scan-logs","error":"JSON member \"folder\" must be a string, found a number"})");
  files_.add_directory("C:\\Logs");
  // An empty folder is a success, and each list is written as [] instead of being left out.
  EXPECT_EQ(run(R"({"command":"scan-logs","logs":{"folder":"C:\\Logs"}})"),
            R"({"ok":true,"command":"scan-logs","data":{"checkpoints":[],"context":{"sessions":{}},"profiles":[],)"
            R"("events":[],"generations":[],"scannedFiles":0,"scannedBytes":0}})");
  // The name list is checked before the folder: the folder is missing too, yet the error speaks of
  // the list. Once names are given, the missing folder is no error of the command but an entry in
  // "failures" of a successful reply.
  EXPECT_EQ(run(R"({"command":"delete-screenshots","folder":"C:\\Nope"})"),
            R"({"ok":false,"command":"delete-screenshots","error":"explicit cleanup target list is required"})");
  EXPECT_EQ(run(R"({"command":"delete-screenshots","folder":"C:\\Nope","names":["a"]})"),
            R"({"ok":true,"command":"delete-screenshots","data":{"failures":["folder"]}})");
  files_.add_directory("C:\\Shots");
  files_.add_file("C:\\Shots\\2024-05-01[20-15] (0).png", "x");
  EXPECT_EQ(run(R"({"command":"delete-screenshots","folder":"C:\\Shots","names":["2024-05-01[20-15] (0).png"]})"),
            R"({"ok":true,"command":"delete-screenshots","data":{"failures":[]}})");
}

TEST_F(HandleTest, ScreenshotCommands) {
  files_.add_directory("C:\\Shots");
  // With no screenshots the baseline key is the fixed word "__empty__", not an empty string.
  EXPECT_EQ(run(R"({"command":"scan-screenshots","folder":"C:\\Shots","mapId":"customs"})"),
            R"({"ok":true,"command":"scan-screenshots","data":{"baselineKey":"__empty__","recognizedCount":0}})");
  EXPECT_EQ(run(R"({"command":"preview-screenshot-cleanup","folder":"C:\\Shots"})"),
            R"({"ok":true,"command":"preview-screenshot-cleanup","data":{"count":0,"totalBytes":0,"names":[]}})");
  // Unlike delete-screenshots, the preview fails as a whole when the folder cannot be reached.
  EXPECT_EQ(run(R"({"command":"preview-screenshot-cleanup","folder":"C:\\Nope"})"),
            R"({"ok":false,"command":"preview-screenshot-cleanup","error":"folder is not accessible"})");
}

TEST_F(HandleTest, DiscoverFolders) {
  // The kind is compared with its case, so "Screenshots" is refused. A known kind that finds
  // nothing gives a successful reply with an empty list.
  EXPECT_EQ(run(R"({"command":"discover-folders","kind":"Screenshots"})"),
            R"({"ok":false,"command":"discover-folders","error":"unsupported folder discovery kind"})");
  EXPECT_EQ(run(R"({"command":"discover-folders","kind":"logs"})"),
            R"({"ok":true,"command":"discover-folders","data":[]})");
}

TEST_F(HandleTest, PickFolderRepliesAndTitles) {
  files_.add_directory("C:\\Games\\EFT");
  platform::FakeFolderDialog::Seen seen;
  platform::FakeFolderDialog::Seen* last = &seen;
  halvane::Result<platform::PickOutcome> outcome = platform::PickOutcome{false, "C:\\Games\\EFT\\"};
  // Captures outcome and seen by reference, so assigning outcome below changes what the next
  // dialog returns, and seen keeps the last title, start folder and count.
  services_.make_folder_dialog = [&]() -> halvane::Result<std::unique_ptr<platform::FolderDialog>> {
    return std::unique_ptr<platform::FolderDialog>(std::make_unique<platform::FakeFolderDialog>(outcome, seen));
  };
  EXPECT_EQ(run(R"({"command":"pick-folder","kind":"logs","initialFolder":"C:\\Games"})"),
            R"({"ok":true,"command":"pick-folder","data":{"folder":"C:\\Games\\EFT"}})");
  EXPECT_EQ(last->title, "Escape from Tarkov Logs folder");
  EXPECT_EQ(last->initial, "C:\\Games");
  // The reply is dropped because only the title matters. An unknown kind, such as "Logs" with a
  // capital, is no error here but gets the general title.
  run(R"({"command":"pick-folder","kind":"screenshots"})");
  EXPECT_EQ(last->title, "Escape from Tarkov Screenshots folder");
  run(R"({"command":"pick-folder","kind":"Logs"})");
  EXPECT_EQ(last->title, "EFT folder");
  outcome = platform::PickOutcome{true, ""};
  EXPECT_EQ(run(R"({"command":"pick-folder"})"),
            R"({"ok":true,"command":"pick-folder","canceled":true,"data":{"folder":""}})");
  // The choice from the dialog is checked like any other path: this folder was not added, so
  // picking it fails.
  outcome = platform::PickOutcome{false, "C:\\Gone"};
  EXPECT_EQ(run(R"({"command":"pick-folder"})"),
            R"({"ok":false,"command":"pick-folder","error":"folder is not accessible"})");
  outcome = halvane::fail("selected folder path is empty");
  EXPECT_EQ(run(R"({"command":"pick-folder"})"),
            R"({"ok":false,"command":"pick-folder","error":"selected folder path is empty"})");
  // Taken after the earlier picks, so the comparison below shows that the bad initial folder added
  // no further dialog.
  int opened = seen.opened;
  EXPECT_EQ(run(R"({"command":"pick-folder","initialFolder":"C:\\a\u0000"})"),
            R"({"ok":false,"command":"pick-folder","error":"invalid argument"})");
  EXPECT_EQ(seen.opened, opened);  // refused before any dialog opens
  services_.make_folder_dialog = []() -> halvane::Result<std::unique_ptr<platform::FolderDialog>> {
    return halvane::fail("folder dialog is unavailable: cannot open display");
  };
  EXPECT_EQ(run(R"({"command":"pick-folder"})"),
            R"({"ok":false,"command":"pick-folder","error":"folder dialog is unavailable: cannot open display"})");
}

// Mutated requests of every command: each reply is one line of valid JSON
// whose "ok" agrees with the presence of "error" and "data".
TEST_F(HandleTest, EveryReplyIsWellFormed) {
  files_.add_directory("C:\\Shots");
  files_.add_file("C:\\Shots\\2024-05-01[20-15]_1, 2, 3_0, 0, 0, 1 (0).png", "x", 5);
  const std::string seeds[] = {
      R"({"command":"validate-folder","folder":"C:\\Shots"})",
      R"({"command":"scan-screenshots","folder":"C:\\Shots","mapId":"customs","baselineKey":"k"})",
      R"({"command":"preview-screenshot-cleanup","folder":"C:/Shots/"})",
      R"({"command":"delete-screenshots","folder":"C:\\Shots","names":["2024-05-01[20-15] (0).png","\u0000<&>"]})",
      R"({"command":"discover-folders","kind":"logs"})",
      R"({"command":"wait-folder-change","folder":"C:\\Shots","kind":"screenshots","timeoutMs":1000})",
      R"({"command":"capabilities"})",
  };
  // The fixed seed makes every run try the same 20000 requests, so a failure can be repeated.
  std::mt19937_64 rng(99);
  // Mostly characters with a meaning in JSON, plus a control character and bytes that break UTF-8
  // when they stand alone. Such bytes can come back in a reply, for example in an echoed command,
  // and it must still be valid JSON.
  const char bytes[] = "\"\\{}[],: \x01\xff\xc3\xa9<&aZ09.-";
  for (int i = 0; i < 20000; ++i) {
    std::string text = seeds[rng() % std::size(seeds)];
    // Zero to three edits: with none the seed goes through whole, so the commands' normal paths
    // are covered too.
    int edits = static_cast<int>(rng() % 4);
    for (int k = 0; k < edits && !text.empty(); ++k) {
      std::size_t at = rng() % text.size();
      // The array's size counts its closing NUL, so 1 is taken off to keep that byte from being
      // picked.
      if (rng() % 2 == 0) text[at] = bytes[rng() % (sizeof bytes - 1)];
      else text.erase(at, 1);
    }
    auto request = decode_request(text);
    // A request that does not decode has no command to repeat, so its reply is made under the name
    // "unknown" and held to the same rules.
    Response response =
        request.ok() ? handle_request(*request, services_) : Response::failure("unknown", request.error().message);
    std::string line = response.encode();
    // A raw line feed inside the reply would split it in two for a reader that takes one line per
    // reply.
    ASSERT_EQ(line.find('\n'), std::string::npos) << text;
    ASSERT_TRUE(nlohmann::json::accept(line)) << text << " -> " << line;
    auto reply = nlohmann::json::parse(line);
    EXPECT_EQ(reply["ok"].get<bool>(), !reply.contains("error")) << line;
    EXPECT_EQ(reply["ok"].get<bool>(), reply.contains("data")) << line;
  }
}

TEST(WaitTimeout, OnlyOneToSixtySecondsAreTaken) {
  // Both ends of the range are included. A value outside it is replaced by 30000, not moved to the
  // nearest end: 60001 gives 30000, not 60000. An absent "timeoutMs" arrives as 0 and so gets the
  // same 30 seconds.
  const std::pair<std::int64_t, std::int64_t> cases[] = {
      {0, 30000}, {999, 30000}, {1000, 1000}, {60000, 60000}, {60001, 30000}, {-5, 30000}, {INT64_MAX, 30000}};
  for (auto [in, want] : cases) EXPECT_EQ(wait_timeout_ms(in), want) << in;
}

}  // namespace
}  // namespace brannock

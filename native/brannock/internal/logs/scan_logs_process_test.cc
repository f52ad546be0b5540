// Runs the real brannock program on a copy of the fixture tree and feeds each
// reply's checkpoints and context into the next request.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "json/json.h"

// POSIX leaves this declaration to the program; run() copies the environment from it.
extern char** environ;

namespace brannock::logs {
namespace {

namespace stdfs = std::filesystem;

// Looks for the program in the directory of the running test binary. If the link cannot be read
// the path is empty, which the fixture treats as a program that was not built.
stdfs::path program_path() {
  std::error_code ec;
  const stdfs::path self = stdfs::read_symlink("/proc/self/exe", ec);
  return ec ? stdfs::path() : self.parent_path() / "brannock";
}

// One process: the request line in, the reply line out.
std::string run(const stdfs::path& program, const std::string& request, const char* tz = "UTC") {
  // `in` feeds the child's standard input and `out` brings back its standard output; index 0 is
  // the reading end, 1 the writing end.
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // The child must not keep the parent's ends: holding the writing end of its own input, it would
  // never see that input end.
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> env_text = {std::string("TZ=") + tz};
  for (char** e = environ; *e != nullptr; ++e) {
    // The inherited TZ is left out because the wanted one is already first in the list, and a
    // second entry would make the choice between them unclear.
    if (std::string_view(*e).starts_with("TZ=")) continue;
    env_text.emplace_back(*e);
  }
  // These pointers refer to the strings in `env_text`, which must stay unchanged until the spawn.
  // The list ends with a null pointer.
  std::vector<char*> env;
  env.reserve(env_text.size() + 1);
  for (std::string& s : env_text) env.push_back(s.data());
  env.push_back(nullptr);
  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent gives up the child's ends. While it held out[1] open, the reading loop below would
  // never reach the end of the reply.
  close(in[0]);
  close(out[1]);
  if (spawned != 0) {
    close(in[1]);
    close(out[0]);
    return "";
  }
  const std::string line = request + "\n";
  std::size_t done = 0;
  // A pipe can take part of a long line, so writing goes on from where it stopped. The reply is
  // read only after this loop, so the program has to take in the request before its output fills
  // the other pipe.
  while (done < line.size()) {
    const ssize_t n = write(in[1], line.data() + done, line.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // Ends the child's input, so that it does not wait for another request.
  close(in[1]);
  std::string reply;
  char buffer[65536];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) reply.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  // Collects the exit status so that no zombie is left. A signal or a non-zero status fails the
  // test, yet the reply is still returned.
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return reply;
}

// Gives each test its own copy of the fixture tree, so that appending to or deleting files leaves
// the test data unchanged.
class ScanLogsProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = program_path();
    if (!stdfs::exists(program_)) GTEST_SKIP() << "brannock program not built beside the tests";
    std::string tmpl = (stdfs::temp_directory_path() / "brannock-logs-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    stdfs::copy(stdfs::path(BRANNOCK_TESTDATA) / "logs" / "session_tree", dir_, stdfs::copy_options::recursive);
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, when no folder has been made yet.
    if (!dir_.empty()) stdfs::remove_all(dir_);
  }

  // The request: the folder plus the previous reply's state.
  std::string request(const json::Value* previous, std::vector<std::string> targets = {}) {
    json::Value logs = json::Value::object();
    logs.set("folder", "C:" + dir_.string());
    // Only the checkpoints and the context are state. Events, generations and profiles of the
    // earlier reply are results and are not sent back.
    if (previous != nullptr) {
      logs.set("checkpoints", *previous->find("checkpoints"));
      logs.set("context", *previous->find("context"));
    }
    // The member is left out when there are no targets, which asks for a scan of the whole folder.
    if (!targets.empty()) {
      json::Value paths = json::Value::array();
      for (std::string& t : targets) paths.push(std::move(t));
      logs.set("relativePaths", std::move(paths));
    }
    json::Value request = json::Value::object();
    request.set("command", "scan-logs");
    request.set("logs", std::move(logs));
    return json::write(request);
  }
  json::Value scan(const json::Value* previous, std::vector<std::string> targets = {}, const char* tz = "UTC") {
    const std::string reply_text = run(program_, request(previous, std::move(targets)), tz);
    halvane::Result<json::Value> reply = json::parse(reply_text);
    EXPECT_TRUE(reply) << reply_text;
    // Without a parsed reply there is nothing to look into, so a null value goes back after the
    // failure is recorded.
    if (!reply) return json::Value();
    EXPECT_TRUE(reply->find("ok")->as_bool()) << reply_text;
    const json::Value* data = reply->find("data");
    return data == nullptr ? json::Value() : *data;
  }
  void append(const std::string& relative, const std::string& text) {
    std::ofstream(dir_ / relative, std::ios::app | std::ios::binary) << text;
  }
  static std::int64_t count(const json::Value& data, const char* key) {
    // A member that is not an integer gives -1, which no expected count equals.
    return data.find(key)->as_int64().value_or(-1);
  }
  static std::size_t size(const json::Value& data, const char* key) { return data.find(key)->as_array().size(); }

  stdfs::path program_;
  stdfs::path dir_;
};

constexpr const char* kSession = "log_2024.05.01_18-00-00";

// One log entry in two lines, a header and its JSON body. The header is at +02:00, so 18:10 here
// is expected as 16:10Z in a reply.
std::string notification(const char* time, const char* event_id, const char* task) {
  return std::string("2024-05-01 ") + time +
         " +02:00|0.14|Info|push-notifications|Got notification | ChatMessageReceived\n"
         "{\"eventId\":\"" +
         event_id + "\",\"message\":{\"type\":10,\"templateId\":\"" + task + "\",\"text\":\"t\"}}\n";
}

TEST_F(ScanLogsProcessTest, RepliesChainIntoTheNextRequest) {
  const json::Value first = scan(nullptr);
  EXPECT_EQ(size(first, "profiles"), 2u);
  EXPECT_EQ(size(first, "events"), 4u);
  EXPECT_EQ(size(first, "generations"), 1u);
  EXPECT_EQ(count(first, "scannedFiles"), 7);

  // Nothing was appended, so no bytes are read and no events or generations are reported again.
  // The profiles come from the carried context and are still there.
  const json::Value second = scan(&first);
  EXPECT_EQ(count(second, "scannedBytes"), 0);
  EXPECT_EQ(size(second, "events"), 0u);
  EXPECT_EQ(size(second, "generations"), 0u);
  EXPECT_EQ(size(second, "profiles"), 2u);

  append(std::string(kSession) + "/push-notifications_000.log",
         notification("18:10:00.000", "proc-1", "5967530a86f77462ba22226b"));
  const json::Value third = scan(&second);
  ASSERT_EQ(size(third, "events"), 1u);
  EXPECT_EQ(third.find("events")->as_array()[0].find("occurredAt")->as_string(), "2024-05-01T16:10:00Z");

  // A task reported before a character creation that this scan also reads
  // belongs to the old character.
  append(std::string(kSession) + "/backend_000.log",
         notification("18:20:00.000", "proc-old", "5967530a86f77462ba22226c") +
             "2024-05-01 18:30:00.000 +02:00|0.14|Info|backend|POST /client/game/profile/create\n");
  // The task at 18:20 precedes the creation at 18:30, so the scan reports one generation and no
  // event.
  const json::Value fourth = scan(&third);
  EXPECT_EQ(size(fourth, "events"), 0u);
  ASSERT_EQ(size(fourth, "generations"), 1u);
  EXPECT_EQ(fourth.find("generations")->as_array()[0].find("occurredAt")->as_string(), "2024-05-01T16:30:00Z");

  const std::string target = std::string(kSession) + "/push-notifications_000.log";
  const std::string appended = notification("18:40:00.000", "proc-2", "5967530a86f77462ba22226d");
  append(target, appended);
  const json::Value fifth = scan(&fourth, {target});
  EXPECT_EQ(count(fifth, "scannedFiles"), 1);
  // The stored offset is at the file's former end, so exactly the appended bytes are read.
  EXPECT_EQ(count(fifth, "scannedBytes"), static_cast<std::int64_t>(appended.size()));
  ASSERT_EQ(size(fifth, "events"), 1u);
  EXPECT_EQ(size(fifth, "checkpoints"), 7u);  // the others pass through
}

// The shell passes a request on with every object's members in key order,
// the folder after the stored state: the program then walks the folder while
// it decodes the rest. A wide folder's scans answer as in the writer's order.
TEST_F(ScanLogsProcessTest, TheShellsSpellingAnswersAsTheWritersDoes) {
  // Adds 90 folders of two files to the fixture's seven, which makes the 187 files expected below.
  // The name log_150 used later is the folder for i = 50.
  for (int i = 0; i < 90; ++i) {
    const stdfs::path session = dir_ / ("log_" + std::to_string(100 + i));
    stdfs::create_directories(session);
    std::ofstream(session / "application_000.log")
        << "2024-05-01 18:00:0" << i % 10 << ".000 +00:00|0.14|Info|application|Session mode: PVE\n"
        << "2024-05-01 18:00:0" << i % 10 << ".000 +00:00|0.14|Info|application|SelectedProfile ProfileId:p" << i % 3
        << "\n";
    std::ofstream(session / "backend_000.log")
        << notification("20:00:00.000", ("b" + std::to_string(i)).c_str(), "5967530a86f77462ba22226b");
  }
  const json::Value first = scan(nullptr);
  ASSERT_EQ(count(first, "scannedFiles"), 187);
  append("log_150/backend_000.log", notification("20:10:00.000", "later", "5967530a86f77462ba22226c"));
  const std::string target = "log_150/backend_000.log";
  for (const std::vector<std::string>& targets : {std::vector<std::string>{}, std::vector<std::string>{target}}) {
    const std::string writers = request(&first, targets);
    // The nlohmann object type sorts members by key, so "folder" moves behind "checkpoints" and
    // "context", while the writer puts it first.
    const std::string shells = nlohmann::json::parse(writers).dump();
    ASSERT_GT(shells.size(), std::size_t{1} << 16);  // large enough to be read in pieces
    ASSERT_NE(shells.find("\"folder\""), writers.find("\"folder\""));
    const std::string reply = run(program_, shells);
    // Both runs start from the same request state and the program keeps nothing in between, so the
    // replies can be compared byte for byte.
    EXPECT_EQ(reply, run(program_, writers));
    const nlohmann::json data = nlohmann::json::parse(reply)["data"];
    EXPECT_EQ(data["scannedFiles"], targets.empty() ? 187 : 1);
    // The one line appended to log_150 is the only news, whether the whole folder is scanned or
    // just that file.
    EXPECT_EQ(data["events"].size(), 1u);
  }
}

// A reply several times the size of a pipe leaves as one line, whole and in
// order, however the reader takes it in.
TEST_F(ScanLogsProcessTest, AReplyLargerThanThePipeArrivesWhole) {
  const json::Value first = scan(nullptr);
  json::Value checkpoints = *first.find("checkpoints");
  constexpr int kStored = 30'000;
  for (int i = 0; i < kStored; ++i) {
    json::Value c = json::Value::object();
    // Starting at 100,000 keeps the numbers at six digits, from gone_100000 to gone_129999, so
    // path order is also number order.
    c.set("relativePath", "gone_" + std::to_string(100'000 + i) + "/application_000.log");
    c.set("size", std::int64_t{i});
    c.set("modifiedTime", "2024-05-01T18:00:00Z");
    c.set("offset", std::int64_t{i});
    c.set("parserVersion", "p3-v093-parity-v3");
    checkpoints.push(std::move(c));
  }
  json::Value previous = json::Value::object();
  previous.set("checkpoints", std::move(checkpoints));
  previous.set("context", *first.find("context"));
  // Targeted at a file that is not there: every other checkpoint passes through.
  const std::string text = run(program_, request(&previous, {"none/application_000.log"}));
  // 3 MiB over 30,000 records is about 105 bytes a record, far beyond the 64 KiB a Linux pipe
  // holds by default.
  ASSERT_GT(text.size(), std::size_t{3} << 20);
  // The first newline is the last character, so the reply is a single line.
  EXPECT_EQ(text.find('\n'), text.size() - 1);
  halvane::Result<json::Value> reply = json::parse(text);
  ASSERT_TRUE(reply) << text.substr(0, 200);
  const json::Value& returned = *reply->find("data")->find("checkpoints");
  ASSERT_EQ(returned.as_array().size(), first.find("checkpoints")->as_array().size() + kStored);
  int next = 0;  // every stored one, in path order
  for (const json::Value& c : returned.as_array()) {
    const std::string& path = c.find("relativePath")->as_string();
    // The fixture's own checkpoints stand in the same list and are passed over; `next` counts just
    // the added ones and so finds gaps, repeats and wrong order.
    if (!path.starts_with("gone_")) continue;
    ASSERT_EQ(path, "gone_" + std::to_string(100'000 + next) + "/application_000.log");
    EXPECT_EQ(c.find("offset")->as_int64(), next);
    ++next;
  }
  EXPECT_EQ(next, kStored);
}

TEST_F(ScanLogsProcessTest, HeadersWithoutOffsetAreLocalTime) {
  // Starts from an empty folder, so the fixture's records do not mix with the two local files.
  stdfs::remove_all(dir_);
  stdfs::create_directories(dir_ / "local");
  std::ofstream(dir_ / "local" / "application.log")
      << "2024-05-01 18:00:00.000|Session mode: PVE SelectedProfile ProfileId:local-one\n";
  std::ofstream(dir_ / "local" / "backend.log")
      << "2024-05-01 18:30:00.500|Got notification | ChatMessageReceived\n"
         "{\"message\":{\"type\":10,\"templateId\":\"5967530a86f77462ba22226b\",\"text\":\"t\"}}\n"
         "2024-05-01 18:40:00.000 +00:00|Got notification | ChatMessageReceived\n"
         "{\"message\":{\"type\":12,\"templateId\":\"5967530a86f77462ba22226b\",\"text\":\"t\"}}\n";
  const json::Value data = scan(nullptr, {}, "Europe/Berlin");  // summer time: UTC+2
  ASSERT_EQ(size(data, "events"), 2u);
  // 18:30:00.500 in local summer time is 16:30:00.5Z, with the trailing zeros of the fraction
  // dropped. The next header names +00:00 and keeps its 18:40 whatever TZ says.
  EXPECT_EQ(data.find("events")->as_array()[0].find("occurredAt")->as_string(), "2024-05-01T16:30:00.5Z");
  EXPECT_EQ(data.find("events")->as_array()[1].find("occurredAt")->as_string(), "2024-05-01T18:40:00Z");
  EXPECT_EQ(data.find("profiles")->as_array()[0].find("lastSelectedAt")->as_string(), "2024-05-01T16:00:00Z");
}

TEST_F(ScanLogsProcessTest, FailuresAreRepliesWithoutData) {
  json::Value request = json::Value::object();
  request.set("command", "scan-logs");
  request.set("logs", json::Value::object().set("folder", "C:" + (dir_ / "missing").string()));
  // Compares the whole line, so a data member or another order would show. run() also expects exit
  // status 0: a failed scan is an ordinary reply, not a failed process.
  EXPECT_EQ(run(program_, json::write(request)),
            "{\"ok\":false,\"command\":\"scan-logs\",\"error\":\"folder is not accessible\"}\n");
}

}  // namespace
}  // namespace brannock::logs

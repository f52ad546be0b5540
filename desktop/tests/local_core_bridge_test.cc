// local_core_request against real processes: the fake scanner built beside
// this test, and the real brannock.
#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <chrono>
#include <fstream>
#include <future>

#include "bridge/local_core.h"
#include "bridge/local_core_runner.h"
#include "bridge/runtime.h"

namespace halvane::shell {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// The reply's text as the page gets it.
Result<std::string> call_text(Runtime& rt, const json& request, const std::string& program = FAKE_SCANNER) {
  std::promise<Result<std::string>> p;
  auto f = p.get_future();
  run_local_core_request(rt.io(), request, std::filesystem::path(program),
                         [&p](Result<std::string> r) { p.set_value(std::move(r)); });
  return f.get();
}

Result<json> call(Runtime& rt, const json& request, const std::string& program = FAKE_SCANNER) {
  auto text = call_text(rt, request, program);
  if (!text) return text.error();
  return json::parse(text.value());
}

// Children of this process that have exited but were not reaped.
int zombie_children() {
  int zombies = 0;
  DIR* proc = opendir("/proc");
  const pid_t self = getpid();
  while (dirent* e = readdir(proc)) {
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string text;
    if (!std::getline(stat, text)) continue;
    auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == self && state == 'Z') ++zombies;
  }
  closedir(proc);
  return zombies;
}

int wait_for_no_zombies() {
  for (int i = 0; i < 100; ++i) {
    if (zombie_children() == 0) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return zombie_children();
}

TEST(LocalCoreBridge, RelaysOneSortedLineAndTheReply) {
  Runtime rt(2);
  auto r = call(rt, json::parse(R"({"z": 1, "command": "scan-logs", "a": {"y": true, "b": "\u65e5"}})"));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r.value()["line"], "{\"a\":{\"b\":\"\xE6\x97\xA5\",\"y\":true},\"command\":\"scan-logs\",\"z\":1}");
  auto text = call(rt, "just text");
  ASSERT_TRUE(text);
  EXPECT_EQ(text.value()["line"], "\"just text\"");
}

TEST(LocalCoreBridge, Endings) {
  Runtime rt(2);
  struct Case {
    json request;
    bool ok;
    std::string expect;  // the reply's text, exact error, or error prefix ending in ": "
  } cases[] = {
      {{{"fake", "exit"}, {"code", 1}, {"stderr", "  word \n"}}, false, "word"},
      {{{"fake", "exit"}, {"code", 3}}, false, ""},
      {{{"fake", "exit"}, {"code", 0}, {"stderr", "ignored"}}, true, R"({"ok":true})"},
      {{{"fake", "signal"}}, false, "about to die"},
      {{{"fake", "empty"}}, false, "invalid brannock response: "},
      {{{"fake", "trailing"}}, false, "invalid brannock response: "},
      // Many chunks, keys not in order: the bytes as written, nothing sorted.
      {{{"fake", "chunks"}}, true, R"({"ok":true,"data":{"items":[1,2,3,4,5,6,7,8,9,10]}})"},
  };
  for (const auto& c : cases) {
    auto r = call_text(rt, c.request);
    ASSERT_EQ(r.ok(), c.ok) << c.request.dump() << " -> " << (r ? r.value() : r.error().message);
    if (c.ok) {
      EXPECT_EQ(r.value(), c.expect);
    } else if (c.expect.ends_with(": ")) {
      EXPECT_TRUE(r.error().message.starts_with(c.expect)) << r.error().message;
    } else {
      EXPECT_EQ(r.error().message, c.expect);
    }
  }
  auto big = call(rt, {{"fake", "big"}});
  ASSERT_TRUE(big);
  EXPECT_EQ(big.value().get<std::string>().size(), std::size_t{8} << 20);
  EXPECT_EQ(wait_for_no_zombies(), 0);
}

TEST(LocalCoreBridge, LargestRequestIsSentWhole) {
  Runtime rt(2);
  // {"fake":"len","pad":"…"} is 23 bytes plus the pad.
  json request = {{"fake", "len"}, {"pad", std::string(kMaxLocalCoreRequestBytes - 1 - 23, 'a')}};
  auto r = call(rt, request);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r.value()["bytes"], kMaxLocalCoreRequestBytes);
  request["pad"] = std::string(kMaxLocalCoreRequestBytes - 23, 'a');
  auto refused = call(rt, request);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "brannock request exceeds 67108864 bytes");
}

TEST(LocalCoreBridge, ChildThatQuitsBeforeReading) {
  // The fake scanner quits unread when started under this name.
  const auto dir = std::filesystem::temp_directory_path() / ("halvane-early-exit-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto early = dir / "early-exit-scanner";
  std::filesystem::remove(early);
  std::filesystem::create_symlink(FAKE_SCANNER, early);
  Runtime rt(2);
  auto r = call(rt, {{"pad", std::string(4 << 20, 'a')}}, early.string());
  std::filesystem::remove_all(dir);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "brannock stdin failed: Broken pipe (os error 32)");
  EXPECT_EQ(wait_for_no_zombies(), 0);
}

TEST(LocalCoreBridge, MissingProgram) {
  Runtime rt(2);
  auto r = call(rt, json::object(), "/nonexistent/brannock");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "brannock could not start: No such file or directory (os error 2)");
}

// Waiting holds no worker thread: eight 4-second calls on a 2-thread runtime
// overlap instead of queueing (queued they would take 16 s or more). The
// limit leaves a loaded machine 8 s to start eight children.
TEST(LocalCoreBridge, ConcurrentCallsDoNotQueue) {
  Runtime rt(2);
  const auto start = Clock::now();
  std::vector<std::future<Result<json>>> calls;
  calls.reserve(8);
  for (int i = 0; i < 8; ++i) {
    calls.push_back(std::async(std::launch::async, [&rt] { return call(rt, {{"fake", "sleep"}, {"ms", 4000}}); }));
  }
  for (auto& c : calls) {
    auto r = c.get();
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r.value()["slept"], true);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_LT(seconds, 12.0);
  EXPECT_EQ(wait_for_no_zombies(), 0);
}

// Pipes are close-on-exec: a quick call started beside a slow one gets its
// end of file when its own child ends, not when the slow one does. The slow
// child sleeps 8 s so that quick calls slowed by a loaded machine still end
// well before it.
TEST(LocalCoreBridge, PipesDoNotLeakIntoOtherChildren) {
  Runtime rt(2);
  const auto started = std::filesystem::temp_directory_path() / ("halvane-slow-started-" + std::to_string(getpid()));
  std::filesystem::remove(started);
  auto slow = std::async(std::launch::async, [&] {
    return call(rt, {{"fake", "sleep"}, {"ms", 8000}, {"started", started.string()}});
  });
  // The slow child holds its pipes before the quick ones start.
  for (int i = 0; i < 3000 && !std::filesystem::exists(started); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(std::filesystem::exists(started));
  std::filesystem::remove(started);
  const auto start = Clock::now();
  std::vector<std::future<Result<json>>> quick;
  quick.reserve(4);
  for (int i = 0; i < 4; ++i) quick.push_back(std::async(std::launch::async, [&rt] { return call(rt, "quick"); }));
  for (auto& q : quick) ASSERT_TRUE(q.get());
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 6.0);
  ASSERT_TRUE(slow.get());
}

// The real scanner's reply passes through whole.
TEST(LocalCoreBridge, RealBrannockRoundTrip) {
  Runtime rt(2);
  auto r = call(rt, {{"command", "capabilities"}}, REAL_BRANNOCK);
  ASSERT_TRUE(r) << r.error().message;
  const json& reply = r.value();
  ASSERT_EQ(reply["ok"], true) << reply.dump();
  EXPECT_EQ(reply["command"], "capabilities") << reply.dump();
  ASSERT_TRUE(reply["data"].is_object() && reply["data"].contains("canReadLogs")) << reply.dump();
  for (const auto& [key, value] : reply["data"].items()) EXPECT_TRUE(value.is_boolean()) << key;
  std::printf("brannock capabilities reply: %s\n", reply.dump().substr(0, 300).c_str());
}

// The page's mix of requests, a dozen at once against the real scanner:
// every one is answered with the scanner's reply.
TEST(LocalCoreBridge, ConcurrentRealScannerCallsAllSucceed) {
  const auto drives = std::filesystem::temp_directory_path() / ("halvane-drives-" + std::to_string(getpid()));
  std::filesystem::create_directories(drives / "c" / "Shots");
  ::setenv("BRANNOCK_DRIVE_ROOT", drives.c_str(), 1);
  const json requests[] = {
      {{"command", "capabilities"}},
      {{"command", "validate-folder"}, {"folder", "C:\\Shots"}},
      {{"command", "scan-screenshots"}, {"folder", "C:\\Shots"}, {"mapId", "customs"}, {"baselineKey", "__empty__"}},
      {{"command", "discover-folders"}, {"kind", "screenshots"}},
  };
  Runtime rt(4);
  const int workers = 12, rounds = 100;
  std::vector<std::future<std::vector<std::string>>> runs;
  runs.reserve(workers);
  for (int w = 0; w < workers; ++w) {
    runs.push_back(std::async(std::launch::async, [&, w] {
      std::vector<std::string> failures;
      for (int i = 0; i < rounds; ++i) {
        const json& request = requests[(w + i) % std::size(requests)];
        auto r = call(rt, request, REAL_BRANNOCK);
        if (!r) failures.push_back(request["command"].get<std::string>() + ": \"" + r.error().message + "\"");
        else if (r.value()["command"] != request["command"]) failures.push_back(r.value().dump());
      }
      return failures;
    }));
  }
  std::vector<std::string> failures;
  for (auto& run : runs) {
    auto f = run.get();
    failures.insert(failures.end(), f.begin(), f.end());
  }
  ::unsetenv("BRANNOCK_DRIVE_ROOT");
  std::filesystem::remove_all(drives);
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << workers * rounds << " failed, first: " << failures[0];
  EXPECT_EQ(wait_for_no_zombies(), 0);
}

}  // namespace
}  // namespace halvane::shell

// Replies of a chain of scans over a large generated folder and a stored
// state full of irregular members, pinned by their SHA-256: any change to how
// requests are read, contexts cleaned or replies written shows up here. On a
// mismatch the reply is written to HALVANE_TEST_OUTPUT for a diff.

#include <sodium.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "fs/memory_file_system.h"
#include "platform/fakes.h"
#include "service/service.h"

namespace brannock {
namespace {

// Deterministic on every platform (no library distributions).
class Lcg {
 public:
  explicit Lcg(std::uint64_t seed) : state_(seed) {}
  std::uint32_t next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    // Keeps the top 31 of the 64 state bits, since the low bits of such a generator repeat with
    // short periods. The result stays below 2^31.
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  // Yields 0 to n - 1. n must be positive, as n = 0 would divide by zero. Each call uses up one
  // draw, so adding, dropping or reordering a call changes everything generated after it.
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }

 private:
  std::uint64_t state_;
};

std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// The day is folded into 1 to 28 and the fraction into 100 to 999, so the date is valid and the
// columns keep their width. Day 299 with second 2162 gives 2024-03-20 00:36:02.462.
std::string header(int day, int second, std::string_view message, std::string_view zone = "+00:00") {
  return "2024-03-" + two(day % 28 + 1) + " " + two(second / 3600 % 24) + ":" + two(second / 60 % 60) + ":" +
         two(second % 60) + "." + std::to_string(100 + second % 900) + " " + std::string(zone) + "|0.1|Info|x|" +
         std::string(message) + "\n";
}

std::string task_id(Lcg& rng) {
  static const char* const kTasks[] = {"59674cd986f7744ab26e32f2", "5967530a86f77462ba22226b",
                                       "5967725e86f774601a446662", "aaaaaaaaaaaaaaaaaaaaaaaa"};
  return kTasks[rng.below(4)];
}

std::string notification(int day, int second, Lcg& rng) {
  std::string json = "{";
  // The id is drawn only when the member is written, so the number of draws per notification
  // varies. Only 5000 ids exist, so the same one can turn up in several files.
  if (rng.below(3) != 0) json += "\"eventId\":\"ev-" + std::to_string(rng.next() % 5000) + "\",";
  // Drawn one by one, in the order GCC evaluated them when the replies were pinned (clang's differs).
  const std::string template_id = task_id(rng);
  const char* type = rng.below(2) ? "10" : "12";
  json += "\"message\":{\"type\":" + std::string(type) + ",\"templateId\":\"" + template_id + " 0\",\"text\":\"t\"}}";
  // The cut after ten characters falls right behind the first key, as {"eventId" and {"message"
  // are both ten long. The colon then starts the next line, and an empty line separates the header
  // from the JSON.
  if (rng.below(4) == 0) {
    // Spread over lines, as the game writes some of them.
    return header(day, second, "Got notification | ChatMessageReceived") + "\n" + json.substr(0, 10) + "\n" +
           json.substr(10) + "\n";
  }
  return header(day, second, "Got notification | ChatMessageReceived") + json + "\n";
}

std::string application_log(int s, Lcg& rng, int lines) {
  static const char* const kModes[] = {"PVE", "PVP", "Regular", "pvp-season", "weird mode"};
  std::string out;
  for (int i = 0; i < lines; ++i) {
    // Times rise by three seconds per record. task_log adds one more second, so for the same s its
    // records never share a second with these.
    const int second = s * 7 + i * 3;
    switch (rng.below(5)) {
      case 0:
        out += header(s, second, std::string("Session mode: ") + kModes[rng.below(5)]);
        break;
      case 1: {
        // Drawn in the order GCC evaluated them when the replies were pinned (clang's differs).
        const int account = rng.below(99);
        const int player = rng.below(9);
        out += header(
            s, second,
            "SelectedProfile ProfileId:player" + std::to_string(player) + " AccountId:" + std::to_string(account));
        break;
      }
      case 2:
        out += header(s, second, "Request /client/game/profile/create done");
        break;
      case 3:
        // The same wall clock text with a +09:00 zone means an instant nine hours earlier than the
        // neighbouring +00:00 records, so text order and time order disagree within one file.
        out += header(s, second, "SelectedProfile ProfileId:player" + std::to_string(s % 4), "+09:00");
        break;
      default:
        out += header(s, second, "nothing of interest");
        break;
    }
  }
  return out;
}

// The profile creation branch tests backend first, so push notification logs never make that
// second draw. Swapping the two operands would shift the whole sequence.
std::string task_log(int s, Lcg& rng, int lines, bool backend) {
  std::string out;
  for (int i = 0; i < lines; ++i) {
    const int second = s * 7 + i * 3 + 1;
    if (rng.below(3) == 0) {
      out += notification(s, second, rng);
    } else if (backend && rng.below(9) == 0) {
      out += header(s, second, "POST /client/game/profile/create");
    } else {
      out += header(s, second, "Request HTTPS, id [" + std::to_string(i) + "]: URL: https://example.invalid/x");
    }
  }
  return out;
}

constexpr int kSessions = 300;
const char* const kRoot = R"(C:\Logs)";

// The result is relative to kRoot and uses backslashes. It is not unique per session: 0 and 5 both
// give log_0, and only the file number s % 3 (0 and 2) keeps their logs apart.
std::string session_dir(int s) {
  switch (s % 7) {
    case 0:
      return "log_" + std::to_string(s);
    case 1:
      return "log_" + std::to_string(s) + "\\sub";
    case 2:
      return "Log-" + std::to_string(s) + ".d";
    case 3:
      return "ログ " + std::to_string(s);
    case 4:
      return "log_" + std::to_string(s) + "-a";
    case 5:
      return "log_" + std::to_string(s / 10);  // several sessions share a folder
    default:
      return "a\\b\\log " + std::to_string(s);
  }
}

// dir + family + "_00" + n + ".log", built in one string.
std::string log_path(const std::string& dir, std::string_view family, const std::string& n) {
  // No separator is added, so dir has to end with a backslash already.
  std::string path = dir;
  path.append(family).append("_00").append(n).append(".log");
  return path;
}

// Every file draws from the one generator, so the order in which files are added is part of the
// pinned input, as is the count drawn just before each log is built.
void fill_tree(fs::MemoryFileSystem& files, Lcg& rng) {
  files.add_directory(kRoot);
  files.add_file(std::string(kRoot) + "\\application.log", application_log(5000, rng, 12), 1);
  files.add_file(std::string(kRoot) + "\\readme.txt", "not a log", 1);
  for (int s = 0; s < kSessions; ++s) {
    const std::string dir = std::string(kRoot) + "\\" + session_dir(s) + "\\";
    const std::string n = std::to_string(s % 3);
    // Equal times on purpose for some, so ties fall to the path order.
    // The times the replies were pinned with: the step's product wraps at 32 bits.
    const auto step = static_cast<std::int32_t>(static_cast<std::uint32_t>(s % 50) * 1'000'000'123u);
    const std::int64_t mtime = 1'700'000'000'000'000'000 + step;
    files.add_file(log_path(dir, "application", n), application_log(s, rng, 5 + rng.below(20)), mtime);
    files.add_file(log_path(dir, "backend", n), task_log(s, rng, 5 + rng.below(30), true), mtime + 7);
    if (s % 4 != 3) {
      // For even s this equals the time of the application log in the same folder; for odd s it is
      // one nanosecond-scale unit later.
      files.add_file(log_path(dir, "push-notifications", n), task_log(s, rng, 5 + rng.below(30), false),
                     mtime + (s % 2));
    }
    if (s % 11 == 0) files.add_file(log_path(dir, "backend", n) + ".1", "old", mtime);
  }
}

// A stored state as a careless or older writer might have produced it.
std::string irregular_state(Lcg& rng) {
  std::string out = "\"checkpoints\" : [ null,";
  out +=
      R"({"relativePath":"gone/application_000.log","size":10,"modifiedTime":"x","offset":10,"parserVersion":"p3-v093-parity-v3"},)";
  // Same path as the last checkpoint below, under a differently cased member name, so one file is
  // described twice with different sizes.
  out +=
      R"({"RELATIVEPATH":"log_0/application_000.log","size":1,"offset":1,"parserVersion":"old","extra":[1,{"a":null}]},)";
  // This file exists in the tree but is far smaller than the size claimed here. The next entry has
  // the reverse problem, an offset beyond its own size.
  out += R"({"relativePath":"log_7/backend_001.log","size":99999999,"offset":5,"parserVersion":"p3-v093-parity-v3"},)";
  out += R"({"relativePath":"log_14/backend_002.log","size":0,"offset":99999999,"parserVersion":"p3-v093-parity-v3"},)";
  out += R"({"relativePath":"log_0/application_000.log","size":0,"offset":0,"parserVersion":"p3-v093-parity-v3"}],)";
  out += "\n\"context\":{\"seenTaskEvents\":[\"\",";
  for (int i = 0; i < 4200; ++i) {
    char key[40];
    // In the order GCC evaluated the arguments when the replies were pinned.
    const std::uint32_t third = i % 97 == 0 ? 0u : rng.next();
    const std::uint32_t second = rng.next();
    const std::uint32_t first = rng.next();
    std::snprintf(key, sizeof key, "\"%08x%08x%08x%08x\",", first, second, third, static_cast<unsigned>(i % 300));
    out += key;
  }
  // Each key above ends with a comma, so this last entry without one is what closes the array
  // correctly.
  out += "\"00000000000000000000000000000000\"],\"sessions\":{";
  // These go into the JSON text as they are: a doubled backslash here leaves one for the JSON
  // reader to decode. The set mixes escaped and raw forms of U+2026, bytes that are never valid
  // UTF-8, and a surrogate with and without its partner.
  static const char* const kLabels[] = {
      "Profile \\u2026yer0", "quote \\\" and back\\\\slash", "tab\\t\\u0001", "raw \xE2\x80\xA6",
      "bad \xFF\xFE utf8",   "\\ud83d\\ude00 pair",          "\\ud800 alone", "\\/slash"};
  // The first two name the same instant in different zones, so events can tie on time while their
  // text differs. Others lie a nanosecond after it or a millisecond before it.
  static const char* const kTimes[] = {"2024-01-01T00:00:00Z",
                                       "2024-01-01T09:00:00+09:00",
                                       "2024-01-01T00:00:00.500000000Z",
                                       "2024-01-01T00:00:01.1Z",
                                       "not a time",
                                       "2024-01-01T00:00:00.000000001Z",
                                       "2023-12-31T23:59:59.999Z"};
  for (int s = 0; s < kSessions + 40; ++s) {
    if (s > 0) out += ",\n ";
    // The last 40 keys have no folder in the tree. Shared folders also make repeated keys: log_0
    // is written as null for session 0 and as an object for session 5.
    const std::string key = s < kSessions ? session_dir(s) : "vanished/" + std::to_string(s);
    std::string slashed;
    // A raw backslash would start a JSON escape, and the \s in log_1\sub is not a legal one. Going
    // byte by byte leaves the Japanese name whole, since UTF-8 continuation bytes never equal a
    // backslash.
    for (char c : key) slashed += c == '\\' ? '/' : c;
    out += "\"" + slashed + "\" : ";
    if (s % 53 == 0) {
      out += "null";
      continue;
    }
    out += s % 5 == 0 ? "{\"ProfileKey\":\"stale\",\"MODE\":\"pvp\"," : "{\"profileKey\":\"\",\"mode\":null,";
    out += "\"unknown\":{\"deep\":[1,2,3]},\"events\":[";
    // Every ninth session has an empty list and makes no draw for its length; the others get 1 to
    // 12 events.
    const int events = s % 9 == 0 ? 0 : 1 + rng.below(12);
    for (int e = 0; e < events; ++e) {
      if (e > 0) out += ",";
      if (rng.below(15) == 0) {
        out += "null";
        continue;
      }
      static const char* const kKinds[] = {"mode", "profile", "generation", "task", "Mode"};
      // Two draws either way: eight times in ten one of the first three kinds, otherwise task or
      // the capitalised Mode. The comparisons below are case-sensitive, so Mode gets a generation
      // value.
      const char* kind = kKinds[rng.below(10) < 8 ? rng.below(3) : 3 + rng.below(2)];
      out += "{\"kind\":\"" + std::string(kind) + "\",";
      if (std::string_view(kind) == "profile") {
        // In the order GCC evaluated them when the replies were pinned.
        const char* label = kLabels[rng.below(8)];
        const int value = rng.below(4);
        out += "\"value\":\"" + std::to_string(value) + "abcdef0123456789abcdef\",\"label\":\"" + label + "\",";
      } else if (std::string_view(kind) == "mode") {
        static const char* const kModes[] = {"pve", "pvp", "pvp-season", "unknown", ""};
        out += "\"value\":\"" + std::string(kModes[rng.below(5)]) + "\",";
      } else {
        out += "\"value\":\"generation-" + std::to_string(1704067200000 + rng.below(5)) + "\",";
      }
      out += std::string("\"occurredAt\":\"") + kTimes[rng.below(7)] + "\",";
      const int order = rng.below(6);
      // Draws 0 to 4 become orders -1 to 3, and 5 becomes the largest signed 64-bit value, so
      // negative, repeated and extreme orders all occur.
      out += order == 5 ? "\"order\":9223372036854775807}" : "\"order\":" + std::to_string(order - 1) + "}";
    }
    out += "]}";
  }
  // Closes sessions and context only; run() adds the braces for logs and the request.
  out += "}}";
  return out;
}

std::string hex_sha256(const std::string& text) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  static const char* const kHex = "0123456789abcdef";
  std::string out;
  // High half first, so byte 0xf2 becomes "f2" and the digest 64 lowercase characters, the form of
  // the pinned values.
  for (unsigned char b : digest) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

void keep_for_diff(const std::string& name, const std::string& reply) {
  const char* dir = std::getenv("HALVANE_TEST_OUTPUT");
  if (dir == nullptr) return;
  std::filesystem::create_directories(dir);
  // Binary mode keeps line ends untranslated, so the file holds the very bytes that were hashed.
  std::ofstream(std::filesystem::path(dir) / name, std::ios::binary) << reply;
}

// The checkpoints and context of a reply, cut out as text.
std::string state_of(const std::string& reply) {
  const std::size_t start = reply.find("\"checkpoints\"");
  const std::size_t end = reply.find(",\"profiles\"");
  // Relies on checkpoints and context standing together right before profiles. The cut has no
  // comma at either end, so it can be passed to run() as it is. If checkpoints is absent substr
  // throws; if only profiles is, the rest of the reply is taken.
  return reply.substr(start, end - start);
}

class ScanReplyGoldenTest : public ::testing::Test {
 protected:
  // logs_members must be non-empty and start without a comma, as it follows the one after folder.
  // The files persist between calls, but scan state continues only if the caller passes it in.
  std::string run(const std::string& logs_members) {
    auto request =
        decode_request("{\"command\":\"scan-logs\",\"logs\":{\"folder\":\"C:\\\\Logs\"," + logs_members + "}}");
    // A decode failure becomes the reply text, so it shows up as a digest mismatch with the
    // message in the output.
    if (!request.ok()) return "decode: " + request.error().message;
    return handle_request(std::move(*request), services_).encode();
  }
  void expect_reply(const std::string& name, const std::string& reply, const char* digest) {
    // A mismatch does not stop the test, so later replies are still compared and kept for a diff.
    EXPECT_EQ(hex_sha256(reply), digest) << name << " starts: " << reply.substr(0, 300);
    if (hex_sha256(reply) != digest) keep_for_diff(name, reply);
  }

  fs::MemoryFileSystem files_;
  platform::FixedClock clock_{1'700'000'000'000'000'000};
  platform::FakeEnvironment env_;
  platform::FakeRegistry registry_;
  platform::FakeNotifier notifier_;
  // Members are initialised in declaration order, so this has to stay below the five it is built
  // from.
  Services services_{files_, clock_, env_, registry_, notifier_, {}};
};

TEST_F(ScanReplyGoldenTest, ChainOfScansOverALargeTree) {
  Lcg rng(20240301);
  fill_tree(files_, rng);

  // From an irregular stored state: everything is read and cleaned.
  const std::string first = run(irregular_state(rng));
  // Fatal, unlike the digest checks, because every later step feeds on the state cut from this
  // reply.
  ASSERT_NE(first.find("\"ok\":true"), std::string::npos) << first.substr(0, 300);
  expect_reply("golden-first.json", first, "f2d1082d895ae0c7e1a6244786075dac0d038edd832e12f7d926ffa8f81765ca");

  // Appends to some files, then the state of the first reply comes back.
  for (int s = 0; s < kSessions; s += 9) {
    const std::string dir = std::string(kRoot) + "\\" + session_dir(s) + "\\";
    const std::string n = std::to_string(s % 3);
    // s + 1 gives the appended records a later time of day than the session's own first records.
    // The path must match the one fill_tree built; s is a multiple of 9 here, so n is always 0.
    files_.append(log_path(dir, "backend", n), task_log(s + 1, rng, 6, true));
    if (s % 18 == 0) files_.append(log_path(dir, "application", n), application_log(s + 2, rng, 4));
  }
  const std::string second = run(state_of(first));
  expect_reply("golden-second.json", second, "0cf2ab18725ba20704c31f8361e01ad2c7f9d8b5b7719c2c560241c0d39d5938");

  // Nothing new: the state passes through.
  const std::string third = run(state_of(second));
  expect_reply("golden-third.json", third, "da36e3967c332e6eceb57e942e3f03b5636a3675d03169e4bb2c199bfe75de94");
  // Compares the state directly as well, so a drift between two idle scans is told apart from a
  // mere change of digest.
  EXPECT_EQ(state_of(third), state_of(second));

  // One file targeted, the others' checkpoints carried along.
  const std::string dir = session_dir(24);
  std::string slashed;
  for (char c : dir) slashed += c == '\\' ? '/' : c;
  files_.append(std::string(kRoot) + "\\" + dir + "\\push-notifications_000.log", task_log(30, rng, 8, false));
  const std::string targeted =
      run(state_of(third) + ",\"relativePaths\":[\"" + slashed + "/push-notifications_000.log\",\"../x.log\"]");
  expect_reply("golden-targeted.json", targeted, "9e9b97aed45b9e16b2038d9d746760287174f84dab27bb9b9d53eed13d8bb69e");
}

}  // namespace
}  // namespace brannock

// Cost of the log scan on a generated 5,000-file tree of about 250 MB, beside
// `cat` of the same files (both in wall-clock bytes per second), plus the
// request codec and one large session.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <benchmark/benchmark.h>

#include "fs/drive_map.h"
#include "json/json.h"
#include "logs/scan_logs.h"
#include "logs/scan_reply_writer.h"
#include "logs/scan_request_reader.h"
#include "logs/session_context.h"
#include "system/linux_file_system.h"
#include "testsupport/generated_logs.h"

namespace brannock::logs {
namespace {

namespace stdfs = std::filesystem;

// With five files in a session's folder this makes the 5,000 files: 1000 x 5.
constexpr int kSessions = 1000;
using testsupport::kLogFamilies;
using testsupport::log_file_content;
using testsupport::log_header;

// Owns the generated folder: the constructor writes it, the destructor deletes it. The clock
// stands still, so the time of a run cannot change a scan's result.
struct Tree {
  stdfs::path dir;
  std::int64_t bytes = 0;
  fs::LinuxFileSystem files{fs::DriveMap("", "/")};
  platform::FixedClock clock{0};

  Tree() {
    std::string tmpl = (stdfs::temp_directory_path() / "brannock-bench-XXXXXX").string();
    // mkdtemp replaces the Xs in place, so it needs a mutable string and `dir` is set only
    // afterwards.
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    dir = tmpl;
    for (int s = 0; s < kSessions; ++s) {
      const stdfs::path session = dir / ("log_" + std::to_string(s));
      stdfs::create_directories(session);
      for (int f = 0; f < 5; ++f) {
        const std::string content = log_file_content(s, f);
        std::ofstream(session / kLogFamilies[f], std::ios::binary) << content;
        bytes += static_cast<std::int64_t>(content.size());
      }
    }
  }
  ~Tree() { stdfs::remove_all(dir); }
  // The scan is given a path with a drive letter, which `files` resolves through its drive map:
  // /tmp/x is passed as C:/tmp/x.
  std::string folder() const { return "C:" + dir.string(); }
};

// Built on first use and shared by the benchmarks, so what one of them appends is still there for
// those that run later.
Tree& tree() {
  static Tree t;
  return t;
}

// Carries over just the state a caller has to send back. The relative paths stay empty, which asks
// for the whole folder.
LogsScanRequest next_request(const LogsScanResult& previous) {
  LogsScanRequest r;
  r.folder = tree().folder();
  r.checkpoints = previous.checkpoints;
  r.context = previous.context;
  return r;
}

// A request whose state has consumed the whole tree.
const LogsScanRequest& warm_request() {
  static const LogsScanRequest kRequest = [] {
    LogsScanRequest r;
    r.folder = tree().folder();
    // One scan stops at its byte budget, so the state is fed back until a scan reads nothing. At
    // 64 MiB a scan, about 250 MB takes four scans and a fifth that finds no new bytes.
    for (;;) {
      halvane::Result<LogsScanResult> result = run_log_scan(r, tree().files, tree().clock);
      if (!result) std::abort();
      const bool done = result->scanned_bytes == 0;
      r = next_request(*result);
      if (done) return r;
    }
  }();
  return kRequest;
}

// The request never receives the reply's checkpoints, so each iteration reads the same first
// budget's worth from the start. Copying the request is part of the measured time.
void BM_BudgetedFirstScan(benchmark::State& state) {
  LogsScanRequest request;
  request.folder = tree().folder();
  std::int64_t bytes = 0;
  for (auto _ : state) {
    halvane::Result<LogsScanResult> result = run_log_scan(request, tree().files, tree().clock);
    if (!result) state.SkipWithError(result.error().message.c_str());
    bytes += result ? result->scanned_bytes : 0;
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_BudgetedFirstScan)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// `cat` of the files the budgeted first scan consumed, for its bytes per second.
void BM_CatSameFiles(benchmark::State& state) {
  LogsScanRequest request;
  request.folder = tree().folder();
  halvane::Result<LogsScanResult> scanned = run_log_scan(request, tree().files, tree().clock);
  if (!scanned) {
    state.SkipWithError("scan failed");
    return;
  }
  const stdfs::path list = tree().dir / "cat-list.txt";
  std::int64_t bytes = 0;
  {
    std::ofstream out(list, std::ios::binary);
    for (const LogsCheckpoint& c : scanned->checkpoints) {
      // A file still at offset zero gave the scan no bytes. For the others the whole size counts,
      // since `cat` reads a file to its end.
      if (c.offset == 0) continue;
      // Paths end in a NUL to match `xargs -0`, so no character in a path can split it.
      out << (tree().dir / c.relative_path.view()).string() << '\0';
      bytes += c.size;
    }
  }
  const std::string command = "xargs -0 cat < '" + list.string() + "' > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("cat failed");
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  stdfs::remove(list);
}
// The work is done in child processes, whose CPU time is not charged to this one; only real time
// gives a usable rate.
BENCHMARK(BM_CatSameFiles)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// Has to run before the benchmark that appends to the shared tree: the kept request stays at its
// old offsets and would then find new bytes.
void BM_WarmRescanNoNewBytes(benchmark::State& state) {
  const LogsScanRequest& request = warm_request();
  for (auto _ : state) {
    halvane::Result<LogsScanResult> result = run_log_scan(request, tree().files, tree().clock);
    if (!result || result->scanned_bytes != 0) state.SkipWithError("rescan read bytes");
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_WarmRescanNoNewBytes)->Unit(benchmark::kMillisecond);

void BM_TargetedScanAfterAppend(benchmark::State& state) {
  // A copy, since the state moves on with each iteration while the shared request stays as it was.
  // A new run starts again from that warm state, so its first scan also reads lines appended by
  // earlier runs.
  LogsScanRequest request = warm_request();
  const std::string relative = "log_7/push-notifications_000.log";
  request.relative_paths = {relative};
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The stream is a temporary, closed and flushed at the end of the statement, so the line is in
    // the file before the scan starts.
    std::ofstream(tree().dir / relative, std::ios::app | std::ios::binary)
        << log_header(7, 50'000 + n, "Got notification | ChatMessageReceived") << "{\"eventId\":\"append-" << n
        << "\",\"message\":{\"type\":10,\"templateId\":\"" << std::string(24, 'c') << "\",\"text\":\"t\"}}\n";
    ++n;
    state.ResumeTiming();
    halvane::Result<LogsScanResult> result = run_log_scan(request, tree().files, tree().clock);
    if (!result || result->scanned_files != 1) state.SkipWithError("targeted scan failed");
    state.PauseTiming();
    // Without the new state each scan would read all lines appended so far, and the cost would
    // grow with the iteration count.
    request.checkpoints = result->checkpoints;
    request.context = result->context;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TargetedScanAfterAppend)->Unit(benchmark::kMillisecond);

// 2,000 sessions of 50 events each, as the web application sends them back.
const std::string& large_context_request() {
  static const std::string kText = [] {
    LogsScanResult stored;
    for (int s = 0; s < 2000; ++s) {
      SessionContext& c = stored.context.sessions["log_" + std::to_string(s)];
      for (int e = 0; e < 50; ++e) {
        ContextEvent ev;
        ev.kind = e % 2 == 0 ? "mode" : "profile";
        ev.value = e % 2 == 0 ? "pve" : "0123456789abcdef01234567";
        // The literal is split because a hex escape takes in all hex digits that follow: joined,
        // \xA6 would swallow the 4567.
        ev.label = e % 2 == 0 ? ""
                              : "Profile \xE2\x80\xA6"
                                "4567";
        // The seconds run from 10 for e = 0 to 59 for e = 49, so they have two digits without
        // padding.
        ev.occurred_at = "2024-05-01T10:00:" + std::to_string(10 + e % 50) + ".125Z";
        ev.order = e;
        c.events.push_back(ev);
      }
    }
    json::Value logs = json::Value::object();
    logs.set("folder", "C:\\Logs");
    // Takes the context from an encoded reply, so the text has the writer's own spelling, as a
    // returned state would.
    logs.set("context", *json::parse(encode_logs_scan_result(stored))->find("context"));
    return json::write(logs);
  }();
  return kText;
}

void BM_ReadLargeContextRequest(benchmark::State& state) {
  const std::string& text = large_context_request();
  for (auto _ : state) {
    halvane::Result<LogsScanRequest> request = decode_logs_scan_request(text);
    benchmark::DoNotOptimize(request);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ReadLargeContextRequest)->Unit(benchmark::kMillisecond);

void BM_WriteLargeContextReply(benchmark::State& state) {
  const std::string& text = large_context_request();
  LogsScanResult reply;
  reply.context = decode_logs_scan_request(text)->context;
  for (auto _ : state) {
    const std::string written = encode_logs_scan_result(reply);
    benchmark::DoNotOptimize(written);
  }
  // Counts the request text's size, as the reading benchmark does, which puts both rates on the
  // same base.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_WriteLargeContextReply)->Unit(benchmark::kMillisecond);

// Every scan normalises every stored session before reading anything.
void BM_NormaliseLargeContext(benchmark::State& state) {
  const LogsContext context = decode_logs_scan_request(large_context_request())->context;
  for (auto _ : state) {
    std::size_t events = 0;
    for (const auto& [key, session] : context.sessions) {
      // Appending no records leaves just the work on the events already stored.
      events += append_session_context_records(session, {})->events.size();
    }
    benchmark::DoNotOptimize(events);
  }
}
BENCHMARK(BM_NormaliseLargeContext)->Unit(benchmark::kMillisecond);

// One session of n events folded and then resolved for n task instants.
void BM_SessionOfEvents(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  std::vector<RawLogRecord> records(static_cast<std::size_t>(n));
  // The factor 7919 shares no divisor with 50,000 or 100,000, so each instant occurs once. The
  // product is an int: it stays below 792 million here, but n above about 271,000 would overflow
  // it.
  for (int i = 0; i < n; ++i) {
    RawLogRecord& r = records[static_cast<std::size_t>(i)];
    // The kinds take turns: i = 7 gives the profile "profile2", i = 8 gives "generation-8" and i =
    // 9 the mode "pve".
    r.kind = i % 3 == 0 ? RecordKind::kMode : i % 3 == 1 ? RecordKind::kProfile : RecordKind::kGeneration;
    r.value = i % 3 == 0   ? (i % 2 ? "pve" : "pvp")
              : i % 3 == 1 ? "profile" + std::to_string(i % 5)
                           : "generation-" + std::to_string(i);
    // Shuffled instants so the sort does real work.
    r.at = Instant{1'700'000'000 + static_cast<std::int64_t>((i * 7919) % n), 0};
  }
  // These point into `records`, which must not grow from here on.
  std::vector<const RawLogRecord*> pointers;
  pointers.reserve(records.size());
  for (const RawLogRecord& r : records) pointers.push_back(&r);
  for (auto _ : state) {
    halvane::Result<SessionContext> context = append_session_context_records(SessionContext{}, pointers);
    const SessionResolver resolver(context->events);
    std::size_t found = 0;
    // Summing the key lengths uses every lookup's result, so the lookups cannot be optimised away.
    for (const RawLogRecord& r : records) found += resolver.with_fallback(r.at).profile_key.size();
    benchmark::DoNotOptimize(found);
  }
  // Two sizes are run so that the time can be fitted against n log n.
  state.SetComplexityN(n);
}
BENCHMARK(BM_SessionOfEvents)->Arg(50'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

}  // namespace
}  // namespace brannock::logs

// Benchmarks: the embedded table's size against the web build, serving the
// entry page and the application script (decompressed on each request), and
// the local-core round trip against running the scanner directly.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>

#include "assets/asset_table.h"
#include "bridge/local_core_runner.h"
#include "bridge/runtime.h"

extern char** environ;

namespace {

using halvane::assets::embedded_assets;

void BM_EmbeddedTableSize(benchmark::State& state) {
  double raw = 0, packed = 0;
  for (auto _ : state) {
    raw = packed = 0;
    for (const auto& e : embedded_assets().entries()) {
      raw += static_cast<double>(e.size);
      packed += static_cast<double>(e.compressed.size());
    }
    benchmark::DoNotOptimize(raw);
  }
  state.counters["files"] = static_cast<double>(embedded_assets().entries().size());
  state.counters["raw_bytes"] = raw;
  state.counters["embedded_bytes"] = packed;
  state.counters["ratio"] = raw > 0 ? packed / raw : 0;
}
BENCHMARK(BM_EmbeddedTableSize)->Iterations(1);

void serve(benchmark::State& state, const std::string& path) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto served = halvane::assets::serve_asset(embedded_assets(), path);
    if (!served) {
      state.SkipWithError(served.error().message.c_str());
      return;
    }
    bytes = served.value().bytes.size();
    benchmark::DoNotOptimize(served.value().bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_ServeEntryPage(benchmark::State& state) { serve(state, "/"); }
BENCHMARK(BM_ServeEntryPage);

// The largest script of the build: the application itself.
void BM_ServeApplicationScript(benchmark::State& state) {
  std::string key;
  std::size_t largest = 0;
  for (const auto& e : embedded_assets().entries()) {
    if (e.key.ends_with(".js") && e.size > largest) {
      largest = e.size;
      key = std::string(e.key);
    }
  }
  if (key.empty()) {
    state.SkipWithError("no script in the embedded build");
    return;
  }
  state.SetLabel(key);
  serve(state, key);
}
BENCHMARK(BM_ServeApplicationScript);

std::string scanner() { return REAL_BRANNOCK; }

constexpr const char* kRequest = "{\"command\":\"capabilities\"}\n";

void BM_LocalCoreRoundTrip(benchmark::State& state) {
  halvane::shell::Runtime rt(2);
  const std::string program = scanner();
  state.SetLabel(program);
  for (auto _ : state) {
    std::promise<bool> done;
    halvane::shell::run_local_core_request(rt.io(), nlohmann::json{{"command", "capabilities"}},
                                           std::filesystem::path(program),
                                           [&done](const halvane::Result<std::string>& r) { done.set_value(r.ok()); });
    if (!done.get_future().get()) {
      state.SkipWithError("local-core request failed");
      return;
    }
  }
}
BENCHMARK(BM_LocalCoreRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same request with plain pipes, blocking, as a baseline.
void BM_ScannerDirect(benchmark::State& state) {
  const std::string program = scanner();
  state.SetLabel(program);
  for (auto _ : state) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) {
      state.SkipWithError("pipe failed");
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid;
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    benchmark::DoNotOptimize(write(in[1], kRequest, strlen(kRequest)));
    std::string reply;
    char buf[65536];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) reply.append(buf, static_cast<size_t>(n));
    close(in[1]);
    close(out[0]);
    int status;
    waitpid(pid, &status, 0);
    benchmark::DoNotOptimize(reply.data());
  }
}
BENCHMARK(BM_ScannerDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

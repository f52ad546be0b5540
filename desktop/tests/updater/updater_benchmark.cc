// Throughput of the updater's installer download over loopback HTTPS, beside
// the curl command fetching the same file in the same run; the whole prepare
// beside curl writing the file plus one fsync of it; and the verify step's
// SHA-256. The two ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>

#include "standard_update/fetch_bounded.h"
#include "standard_update/standard_updater.h"
#include "standard_update/test_support/fake_app.h"
#include "standard_update/test_support/minisign_fixture.h"
#include "standard_update/test_support/temp_dir.h"
#include "standard_update_cache/digest.h"
#include "standard_update_cache/installer_match.h"
#include "standard_update_records/records.h"
#include "tests/updater/test_https_host.h"

namespace halvane::updater::test {
namespace {

constexpr std::size_t kInstallerBytes = 26214400;  // the policy's largest installer
constexpr const char* kHost = "updates.halvane.test";
constexpr const char* kPath = "/releases/9.9.9/Halvane-9.9.9-x64-setup.exe";
constexpr const char* kDescriptorPath = "/releases/9.9.9/standard-update.json";

// Shared by the benchmarks. Members are destroyed in reverse order, so the host stops before `dir`
// goes.
struct Setup {
  TempDir dir;
  TestPki pki;
  std::unique_ptr<TestHttpsHost> host;
  std::string installer;
  std::string url = std::string("https://") + kHost + kPath;

  Setup() {
    pki = make_test_pki(dir.path(), kHost);
    host = std::make_unique<TestHttpsHost>(pki.host_cert, pki.host_key);
    // Lets one client fetch several paths, as prepare does, without a new handshake for each.
    host->keep_connections_open(true);
    installer.resize(kInstallerBytes);
    // The content is the same in each run. Byte 0 is 0; for byte 1 the shift gives 324027, whose
    // low eight bits are 187.
    for (std::size_t i = 0; i < installer.size(); ++i) installer[i] = static_cast<char>((i * 2654435761u) >> 13);
    host->route(kPath, Route{.body = installer});
    write_file(dir.path() / "installer.bin", installer);
    auto& o = options;
    o.transport.ca_file = pki.ca_cert.string();
    // The URL keeps the host name and port 443, so the certificate's name matches, while the TCP
    // connection goes to the local port.
    o.transport.connect_to = {std::string(kHost) + ":443:127.0.0.1:" + std::to_string(host->port())};
    o.transport.bypass_proxy = true;
    // Without minisign the key stays empty, which BM_UpdaterPrepare checks; the other benchmarks
    // need no signature.
    if (minisign_available()) {
      // A signed release 9.9.9 of the same installer, for the whole prepare.
      key = make_minisign_key(dir.path(), "release");
      o.policy_text = policy_text(std::string("https://") + kHost, key.policy_key, kInstallerBytes);
      Descriptor d{"9.9.9", 3, url, kInstallerBytes, sha256_hex(installer)};
      // The served bytes and the signed bytes must be identical, including the final newline.
      std::string descriptor = descriptor_to_json(d) + "\n";
      host->route(kDescriptorPath, Route{.body = descriptor});
      host->route(std::string(kDescriptorPath) + ".sig",
                  Route{.body = base64(minisign_sign(key, dir.path(), descriptor, "timestamp:1"))});
    }
  }
  MinisignKey key;
  UpdaterOptions options;
};

// CPU time of the finished child processes (the shell and curl), in ms.
double children_cpu_ms() {
  // The totals cover children already waited for since the process began, openssl runs included,
  // so a caller has to take a difference.
  rusage u{};
  ::getrusage(RUSAGE_CHILDREN, &u);
  // 1 s and 500000 us give 1000 + 500 = 1500 ms.
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

Setup& setup() {
  // Built on first use. Each benchmark calls this before its loop, so the key and certificate work
  // is not timed.
  static Setup s;
  return s;
}

void BM_UpdaterDownload(benchmark::State& state) {
  auto& s = setup();
  for (auto _ : state) {
    // A new client in each iteration means each download pays for its own connection and
    // handshake, as each curl process does.
    auto client = HttpsClient::create(s.options.transport, kConnectTimeoutSeconds);
    std::uint64_t last = 0;
    // Keeps the progress callback in the measured work; `last` is handed to DoNotOptimize so it
    // counts as used.
    ByteObserver observer = [&](std::string_view, std::uint64_t n) { last = n; };
    auto out = client->fetch_bounded(s.url, kInstallerBytes, 180, &observer, nullptr);
    if (out.kind != FetchOutcome::Kind::kBody || out.body.size() != kInstallerBytes) {
      state.SkipWithError("download failed");
      return;
    }
    benchmark::DoNotOptimize(last);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kInstallerBytes));
}
BENCHMARK(BM_UpdaterDownload)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlCommandDownload(benchmark::State& state) {
  auto& s = setup();
  // Same CA, mapping and proxy bypass as the updater's options, so both take the same route.
  // Starting the shell and curl is part of the measured time.
  const std::string command = "curl -sS -o /dev/null --noproxy '*' --cacert " + shell_quote(s.pki.ca_cert.string()) +
                              " --connect-to " + shell_quote(s.options.transport.connect_to[0]) + " " +
                              shell_quote(s.url);
  // Taken after setup, so its child processes are left out. The difference is averaged: 300 ms
  // over 10 iterations reports 30.
  const double cpu_before = children_cpu_ms();
  for (auto _ : state) {
    if (!run_shell(command)) {
      state.SkipWithError("curl failed");
      return;
    }
  }
  // The CPU column counts this thread only; curl's own time is its process's.
  state.counters["curl_cpu_ms"] =
      benchmark::Counter((children_cpu_ms() - cpu_before) / static_cast<double>(state.iterations()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kInstallerBytes));
}
// Real time is needed here because curl works in another process, whose time this thread's CPU
// clock does not show.
BENCHMARK(BM_CurlCommandDownload)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole prepare command from an empty cache: descriptor, signature,
// installer, hash, store with its flushes.
void BM_UpdaterPrepare(benchmark::State& state) {
  auto& s = setup();
  if (s.key.policy_key.empty()) {
    state.SkipWithError("minisign is not installed");
    return;
  }
  FakeApp app(s.dir.path() / "data");
  for (auto _ : state) {
    state.PauseTiming();
    // Removes what the previous iteration stored, with the clock stopped, so that each prepare has
    // to download again.
    std::filesystem::remove_all(s.dir.path() / "data");
    // New in each iteration so that no updater state carries over. Only its construction is
    // untimed; it is destroyed after timing has resumed.
    StandardUpdater updater(s.options);
    state.ResumeTiming();
    // The version and major match the descriptor published by Setup. The callback discards
    // progress messages.
    auto answer = prepare_standard_update(updater, app, "9.9.9", 3, "bench", [](const std::string&) { return true; });
    if (!answer.ok) {
      state.SkipWithError(("prepare failed: " + answer.code).c_str());
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kInstallerBytes));
}
BENCHMARK(BM_UpdaterPrepare)->Unit(benchmark::kMillisecond)->UseRealTime();

// What prepare is measured against: curl writing the file, then one fsync of it.
void BM_CurlCommandDownloadAndFsync(benchmark::State& state) {
  auto& s = setup();
  const auto file = s.dir.path() / "curl.out";
  const std::string command = "curl -sS -o " + shell_quote(file.string()) + " --noproxy '*' --cacert " +
                              shell_quote(s.pki.ca_cert.string()) + " --connect-to " +
                              shell_quote(s.options.transport.connect_to[0]) + " " + shell_quote(s.url);
  for (auto _ : state) {
    state.PauseTiming();
    // curl then creates the file each time instead of overwriting the last one.
    std::filesystem::remove(file);
    state.ResumeTiming();
    int fd = -1;
    // The order matters: the file is opened once curl has finished, and fsync flushes what curl
    // wrote although this descriptor is read-only. `fd` starts at -1, so a failed curl leaves
    // nothing to close.
    if (!run_shell(command) || (fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC)) < 0 || ::fsync(fd) != 0) {
      if (fd >= 0) ::close(fd);
      state.SkipWithError("curl failed");
      return;
    }
    ::close(fd);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kInstallerBytes));
}
BENCHMARK(BM_CurlCommandDownloadAndFsync)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VerifyInstallerInMemory(benchmark::State& state) {
  auto& s = setup();
  // The expected digest is computed once, outside the timed loop.
  Descriptor d{"9.9.9", 3, s.url, kInstallerBytes, sha256_hex(s.installer)};
  for (auto _ : state) benchmark::DoNotOptimize(installer_bytes_match(s.installer, d));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kInstallerBytes));
}
// Without UseRealTime the byte rate is based on this thread's CPU time.
BENCHMARK(BM_VerifyInstallerInMemory)->Unit(benchmark::kMillisecond);

void BM_VerifyInstallerFile(benchmark::State& state) {
  auto& s = setup();
  const std::string digest = sha256_hex(s.installer);
  const auto path = s.dir.path() / "installer.bin";
  for (auto _ : state) {
    // Opened anew each time, so each check starts at offset 0; the open and close are included in
    // the measurement.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    benchmark::DoNotOptimize(file_matches_descriptor(fd, kInstallerBytes, digest));
    ::close(fd);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kInstallerBytes));
}
BENCHMARK(BM_VerifyInstallerFile)->Unit(benchmark::kMillisecond);

// Console output as usual, keeping each benchmark's real time (the median
// when repeated) for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_None) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      // A failed run has no usable time, and its missing entry makes print_ratios skip the ratio.
      if (run.error_occurred) continue;
      const bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      // The key is the bare function name, without suffixes such as "/real_time", as print_ratios
      // looks it up. With repetitions the single runs are stored first and the median, reported
      // after them, replaces them. Times are per iteration in the registered unit, milliseconds
      // for the four used.
      if (run.run_type == Run::RT_Iteration || mean) real_ms[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
  }
  std::map<std::string, double> real_ms;
};

// A benchmark that was filtered out or failed reads as 0, and its ratio is not printed.
void print_ratios(const RatioReporter& r) {
  auto time = [&](const char* name) {
    auto it = r.real_ms.find(name);
    return it == r.real_ms.end() ? 0.0 : it->second;
  };
  if (double ours = time("BM_UpdaterDownload"), curl = time("BM_CurlCommandDownload"); ours > 0 && curl > 0) {
    // Both move the same bytes, so throughput is the inverse of time: 50 ms against curl's 45 ms
    // gives 90 %.
    std::printf("download throughput vs curl -o: %.0f %% (updater %.1f ms, curl %.1f ms; at least 90 %% wanted)\n",
                100.0 * curl / ours, ours, curl);
  }
  if (double ours = time("BM_UpdaterPrepare"), curl = time("BM_CurlCommandDownloadAndFsync"); ours > 0 && curl > 0) {
    // Here the times are divided directly: 60 ms against 50 ms gives 1.20x.
    std::printf("prepare vs curl -o + fsync: %.2fx (prepare %.1f ms, curl + fsync %.1f ms; at most 1.3x wanted)\n",
                ours / curl, ours, curl);
  }
}

}  // namespace
}  // namespace halvane::updater::test

// Written out instead of BENCHMARK_MAIN so the ratios can be printed from the reporter after the
// runs. They do not affect the exit status.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize removes the flags it knows from argv; anything left over is an error.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  halvane::updater::test::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  halvane::updater::test::print_ratios(reporter);
  benchmark::Shutdown();
  return 0;
}

// Start-to-reply time of the scanner process, against starting /bin/true.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "testsupport/temp_dir.h"

namespace {

// Runs `program`, writes `input` to it (standard input kept open) and reads
// until the reply's line feed or the end of output.
bool run_once(const char* program, const std::string& input) {
  int in_pipe[2], out_pipe[2];
  // Close-on-exec drops the child's spare copies of the pipe ends at execl. The copies dup2 puts
  // on 0 and 1 do not carry the flag and stay open.
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0) return false;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    execl(program, program, static_cast<char*>(nullptr));
    // Leaves without running the exit handlers copied from the parent; 127 makes the run count as
    // failed.
    _exit(127);
  }
  close(in_pipe[0]);
  // While the parent held this end, read would not see the end of output from a program that
  // prints nothing, such as /bin/true.
  close(out_pipe[1]);
  if (!input.empty() && write(in_pipe[1], input.data(), input.size()) < 0) return false;
  char buffer[4096];
  while (true) {
    ssize_t n = read(out_pipe[0], buffer, sizeof buffer);
    // The test for n <= 0 comes first, so a negative count is not cast to a size.
    if (n <= 0 || std::string_view(buffer, static_cast<std::size_t>(n)).find('\n') != std::string_view::npos) break;
  }
  close(out_pipe[0]);
  int status = 0;
  // Standard input is still open here, so the program has to exit by itself after replying.
  waitpid(pid, &status, 0);
  close(in_pipe[1]);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_StartBinTrue(benchmark::State& state) {
  for (auto _ : state) {
    if (!run_once("/bin/true", "")) state.SkipWithError("/bin/true failed");
  }
}
// Real time, because the work is done in a child process.
BENCHMARK(BM_StartBinTrue)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BrannockCapabilities(benchmark::State& state) {
  for (auto _ : state) {
    if (!run_once(BRANNOCK_PROGRAM, "{\"command\":\"capabilities\"}\n")) state.SkipWithError("brannock failed");
  }
}
BENCHMARK(BM_BrannockCapabilities)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole request as the shell sends it: a folder of 20,000 files, of which
// 18,000 are screenshots.
void BM_BrannockScanScreenshots20000(benchmark::State& state) {
  brannock::testsupport::TempDir tmp;
  std::filesystem::create_directories(tmp.path() + "/c/Shots");
  for (int i = 0; i < 20000; ++i) {
    // The number in parentheses keeps the names distinct, as the x values repeat every 600 files.
    std::string name = i % 10 == 0 ? "other-" + std::to_string(i) + ".txt"
                                   : "2024-05-01[20-15]_" + std::to_string(i % 600) + ", 1.5, -20_0, 0.1, 0, 1 (" +
                                         std::to_string(i) + ").png";
    std::ofstream(tmp.path() + "/c/Shots/" + name) << "x";
  }
  // Each child inherits this through fork and execl.
  setenv("BRANNOCK_DRIVE_ROOT", tmp.path().c_str(), 1);
  const std::string request =
      R"({"command":"scan-screenshots","folder":"C:\\Shots","mapId":"customs","baselineKey":"__empty__"})"
      "\n";
  for (auto _ : state) {
    if (!run_once(BRANNOCK_PROGRAM, request)) state.SkipWithError("brannock failed");
  }
  unsetenv("BRANNOCK_DRIVE_ROOT");
}
BENCHMARK(BM_BrannockScanScreenshots20000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

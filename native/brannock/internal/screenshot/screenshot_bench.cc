// scan-screenshots over a folder of 20,000 files on the real file system.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "fs/drive_map.h"
#include "platform/clock.h"
#include "screenshot/screenshot_scan.h"
#include "system/linux_file_system.h"
#include "testsupport/temp_dir.h"

namespace brannock::screenshot {
namespace {

void BM_ScanScreenshots20000(benchmark::State& state) {
  testsupport::TempDir tmp;
  std::filesystem::create_directories(tmp.path() + "/c/Shots");
  // 18,000 of the names are recognised. Their x runs from 0 to 599 with z at -20, inside the
  // customs corners, so whichever file is newest yields a position.
  for (int i = 0; i < 20000; ++i) {
    // Most are screenshots with a payload; every tenth is some other file.
    std::string name = i % 10 == 0 ? "other-" + std::to_string(i) + ".txt"
                                   : "2024-05-01[20-15]_" + std::to_string(i % 600) + ", 1.5, -20_0, 0.1, 0, 1 (" +
                                         std::to_string(i) + ").png";
    std::ofstream(tmp.path() + "/c/Shots/" + name) << "x";
  }
  fs::LinuxFileSystem files(fs::DriveMap(tmp.path(), "/"));
  // Decades later than the files' real modification times, so the newest file is past the
  // one-second settle delay and the scan goes on to derive a position.
  platform::FixedClock clock(4'000'000'000'000'000'000);
  std::int64_t count = 0;
  for (auto _ : state) {
    auto r = scan_screenshots(files, clock, "C:\\Shots", "customs", "__empty__", 1'000'000'000);
    // A missing position also counts as failure, so a scan that stops early is not reported as a
    // fast one.
    if (!r.ok() || !r->position) state.SkipWithError("scan failed");
    count = r.ok() ? r->recognized_count : 0;
  }
  state.counters["recognized"] = static_cast<double>(count);
}
// Wall time is measured because CPU time would leave out waiting on the file system.
BENCHMARK(BM_ScanScreenshots20000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace brannock::screenshot

// libFuzzer target of the incremental log reader: the input is a log file,
// read whole and in steps of a byte limit, each from where the one before
// stopped; no input may crash it, offsets stay inside the file, and the steps
// end where the whole read ends.
#include <cstdlib>
#include <string>

#include "fs/memory_file_system.h"
#include "fuzz_input.h"
#include "logs/log_reader.h"
#include "platform/clock.h"

namespace {

using namespace brannock;
using namespace brannock::logs;

constexpr std::string_view kFamilies[] = {"application", "backend", "push-notifications"};
constexpr const char* kPath = "/logs/s/backend.log";

void check(const AppendScan& r, std::int64_t offset, std::int64_t size) {
  if (r.failed) return;
  if (r.committed < offset || r.committed > size || r.consumed != r.committed - offset) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::string_view family = kFamilies[in.byte() % 3];
  const std::int64_t limit = std::int64_t{in.byte()} * 16;
  const std::string content(in.rest());
  const auto file_size = static_cast<std::int64_t>(content.size());

  fs::MemoryFileSystem fs;
  fs.add_directory("/logs/s");
  fs.add_file(kPath, content);
  const platform::FixedClock clock(0);
  const LogFile file{kPath, "s/backend.log", family, "s", file_size, 0};

  const AppendScan whole = scan_log_append(fs, clock, file, 0, 0, 0);
  check(whole, 0, file_size);
  // Read in steps, each from where the one before committed, the file ends
  // where a whole read ends. (The records of lines past a step's committed
  // offset are read again by the next: counts are not comparable.)
  std::int64_t offset = 0;
  std::int64_t sequence = 0;
  bool finished = limit <= 0;
  for (int step = 0; step < 16 && !finished; ++step) {
    const AppendScan part = scan_log_append(fs, clock, file, offset, sequence, limit);
    check(part, offset, file_size);
    if (part.failed) return 0;
    finished = part.committed == offset || part.committed == file_size;
    for (const RawLogRecord& r : part.records) sequence = std::max(sequence, r.sequence);
    offset = part.committed;
  }
  if (limit > 0 && finished && offset != whole.committed) std::abort();
  return 0;
}

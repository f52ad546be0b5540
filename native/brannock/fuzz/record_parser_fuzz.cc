// libFuzzer target of the log record parser: every line of the input as a
// header line of each log family, and the input whole as a notification's
// JSON; no input may crash it, and what it reads back must stay in bounds.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "json/json.h"
#include "logs/instant.h"
#include "logs/record_parser.h"
#include "platform/clock.h"

namespace {

using namespace brannock;
using namespace brannock::logs;

constexpr std::string_view kFamilies[] = {"application", "backend", "push-notifications"};

void check_instant(const Instant& at) {
  if (at.nanos < 0 || at.nanos > 999'999'999) std::abort();
  // A time read back from its own text is the same time.
  const std::string text = format_time_text(at);
  if (const std::optional<Instant> again = parse_rfc3339(text); again && *again != at) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const platform::FixedClock clock(0, 3600);
  std::vector<RawLogRecord> records;
  std::int64_t sequence = 0;
  for (std::size_t begin = 0; begin <= text.size();) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(begin, end - begin);
    begin = end + 1;
    const std::optional<HeaderLine> header = match_header_line(line);
    if (!header) continue;
    const std::optional<Instant> at = parse_log_timestamp(header->timestamp, clock);
    if (!at) continue;
    check_instant(*at);
    for (std::string_view family : kFamilies) {
      header_records(family, header->message, *at, ++sequence, records);
      (void)starts_notification(family, header->message);
    }
  }
  if (const std::optional<Instant> at = parse_rfc3339(text)) check_instant(*at);
  for (std::string_view family : kFamilies) {
    if (std::optional<RawLogRecord> task = task_event_from_json(text, family, Instant{}, 1)) {
      records.push_back(std::move(*task));
    }
  }
  if (halvane::Result<json::Value> value = json::parse(text)) {
    if (bounded_event_id(&*value).size() > 160) std::abort();
  }
  (void)normalize_logs_mode(text);
  (void)masked_profile_label(text);
  // Event ids of numbers are written shortest: they read back to the same number.
  if (size >= sizeof(double)) {
    double value = 0;
    std::memcpy(&value, data, sizeof value);
    if (std::isfinite(value) && std::strtod(shortest_g_format(value).c_str(), nullptr) != value) std::abort();
  }
  return 0;
}

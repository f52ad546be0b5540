#pragma once

// Instants of the log scanner: whole seconds plus nanoseconds, so that times
// up to 9999-12-31T23:59:59.999999999Z (the resolution horizon) stay exact
// where a single int64 of nanoseconds would overflow.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brannock::platform {
class Clock;
}

namespace brannock::logs {

struct Instant {
  std::int64_t seconds = 0;  // since 1970-01-01T00:00:00Z
  std::int32_t nanos = 0;    // 0 to 999,999,999

  friend auto operator<=>(const Instant&, const Instant&) = default;

  static Instant from_unix_ns(std::int64_t ns);
  // Milliseconds since the epoch, rounded towards the past.
  std::int64_t unix_millis() const;
};

// 9999-12-31T23:59:59.999999999Z: after every event a context can hold.
Instant end_of_time();

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t year, int month, int day);
bool valid_civil_date(std::int64_t year, int month, int day);

// UTC time text: date "T" time, a fraction of up to nine digits with trailing
// zeros removed (none when zero), "Z".
std::string format_time_text(const Instant& at);
// The same into `out`, which holds kTimeTextCapacity bytes; returns the length.
inline constexpr std::size_t kTimeTextCapacity = 48;
std::size_t format_time_text(const Instant& at, char* out);

// An RFC 3339 time: date "T" time, optional fraction, "Z" or a numeric offset.
std::optional<Instant> parse_rfc3339(std::string_view text);

// A log header timestamp "YYYY-MM-DD hh:mm:ss.mmm" optionally followed by a
// blank and "+hh:mm"/"-hh:mm"; without an offset it is local time of `clock`.
// Impossible dates and times give nullopt.
std::optional<Instant> parse_log_timestamp(std::string_view text, const platform::Clock& clock);

}  // namespace brannock::logs

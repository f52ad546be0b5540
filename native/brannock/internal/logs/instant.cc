/*
 * Converts between instants, held as whole seconds since 1970 plus nanoseconds, and the texts that
 * logs and replies use. Parsing reads the fixed-position date and time first, checks it against
 * the calendar, then handles fraction and offset by format; formatting goes the other way through
 * the day-count functions. Throughout, the nanoseconds count forward from the second, so times
 * before 1970 are rounded down and not toward zero.
 */
#include "logs/instant.h"

#include <cstdio>

#include "platform/clock.h"

namespace brannock::logs {

namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

bool is_leap(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must be 1 to 12, as it indexes the table.
int days_in_month(std::int64_t year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && is_leap(year)) return 29;
  return kDays[month - 1];
}

// Civil date of a day count (inverse of days_from_civil).
void civil_from_days(std::int64_t z, std::int64_t& year, int& month, int& day) {
  // Moves day 0 from 1970-01-01 to 0000-03-01. With years starting in March the leap day comes
  // last, so it does not shift the months after it.
  z += 719468;
  // Division truncates toward zero, so negative counts are lowered first to land in the right
  // 400-year era of 146,097 days.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, and each run of five from March takes 153 days. For 1970-01-01
  // the day of the year is 306, giving mp 10, so month 1 and day 1, and the year goes up by one
  // because January belongs to the March year before.
  const std::int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

// Reads exactly `count` ASCII digits at `pos`.
bool digits(std::string_view text, std::size_t pos, std::size_t count, int& out) {
  // On failure `out` is left as it was, as it is written only after the last digit.
  if (pos + count > text.size()) return false;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  out = value;
  return true;
}

struct Civil {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// "YYYY-MM-DD" + separator + "hh:mm:ss"; 19 bytes.
bool parse_date_time(std::string_view text, char separator, Civil& c) {
  // Longer text is accepted; what follows byte 19 is for the caller to judge.
  if (text.size() < 19) return false;
  if (!digits(text, 0, 4, c.year) || text[4] != '-' || !digits(text, 5, 2, c.month) || text[7] != '-' ||
      !digits(text, 8, 2, c.day) || text[10] != separator || !digits(text, 11, 2, c.hour) || text[13] != ':' ||
      !digits(text, 14, 2, c.minute) || text[16] != ':' || !digits(text, 17, 2, c.second)) {
    return false;
  }
  // Hour 24 and second 60 are refused, so a leap second does not parse.
  return valid_civil_date(c.year, c.month, c.day) && c.hour <= 23 && c.minute <= 59 && c.second <= 59;
}

std::int64_t civil_seconds(const Civil& c) {
  return days_from_civil(c.year, c.month, c.day) * 86400 + std::int64_t{c.hour} * 3600 + std::int64_t{c.minute} * 60 +
         c.second;
}

// "+hh:mm" or "-hh:mm" as seconds east of UTC.
bool parse_offset(std::string_view text, int max_hour, int max_minute, std::int64_t& offset) {
  // The length must match exactly, so trailing text fails too. The limits come from the caller
  // because the two formats differ. "-05:30" gives -19800.
  int hh = 0, mm = 0;
  if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || !digits(text, 1, 2, hh) || text[3] != ':' ||
      !digits(text, 4, 2, mm) || hh > max_hour || mm > max_minute) {
    return false;
  }
  offset = (std::int64_t{hh} * 3600 + std::int64_t{mm} * 60) * (text[0] == '-' ? -1 : 1);
  return true;
}

}  // namespace

Instant Instant::from_unix_ns(std::int64_t ns) {
  std::int64_t s = ns / kNanosPerSecond;
  std::int64_t rest = ns % kNanosPerSecond;
  // Keeps the nanoseconds in 0 to 999,999,999: -1 ns becomes second -1 with 999,999,999 ns.
  if (rest < 0) {
    rest += kNanosPerSecond;
    --s;
  }
  return Instant{s, static_cast<std::int32_t>(rest)};
}

std::int64_t Instant::unix_millis() const { return seconds * 1000 + nanos / 1'000'000; }

// The last nanosecond of year 9999, the latest instant whose year still takes four digits in the
// text form.
Instant end_of_time() { return Instant{days_from_civil(9999, 12, 31) * 86400 + 86399, 999'999'999}; }

std::int64_t days_from_civil(std::int64_t year, int month, int day) {
  // January and February count as the end of the previous year, matching the March-based years of
  // civil_from_days. So 1970-01-01 is day 306 of year 1969, and the sum comes to 0.
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yoe = year - era * 400;
  const std::int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool valid_civil_date(std::int64_t year, int month, int day) {
  // The month is tested first, since days_in_month may only be called with a valid one.
  return month >= 1 && month <= 12 && day >= 1 && day <= days_in_month(year, month);
}

// Writes no terminating zero and returns the length; `out` must have room for kTimeTextCapacity
// bytes.
std::size_t format_time_text(const Instant& at, char* out) {
  std::int64_t days = at.seconds / 86400;
  std::int64_t rest = at.seconds % 86400;
  // Rounds down to the day for times before 1970: second -1 becomes day -1 with 86,399 seconds,
  // which is 1969-12-31T23:59:59Z.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  std::int64_t year = 0;
  int month = 0, day = 0;
  civil_from_days(days, year, month, day);
  const int hour = static_cast<int>(rest / 3600);
  const int minute = static_cast<int>(rest / 60 % 60);
  const int second = static_cast<int>(rest % 60);
  // Written by hand, two digits at a time: every checkpoint and event of a
  // reply carries one.
  char* p = out;
  // Takes values from 0 to 99 only; a larger one would not give a digit.
  const auto two = [&p](int value) {
    p[0] = static_cast<char>('0' + value / 10);
    p[1] = static_cast<char>('0' + value % 10);
    p += 2;
  };
  if (year >= 0 && year <= 9999) {
    two(static_cast<int>(year / 100));
    two(static_cast<int>(year % 100));
  } else {
    // Other years get a sign if negative and at least four digits, so -5 is written "-0005". The
    // digits come out last first and are buffered to be reversed.
    if (year < 0) *p++ = '-';
    std::int64_t rest_of_year = year < 0 ? -year : year;
    char buffer[24];
    int n = 0;
    do {
      buffer[n++] = static_cast<char>('0' + rest_of_year % 10);
      rest_of_year /= 10;
    } while (rest_of_year > 0);
    for (int i = n; i < 4; ++i) *p++ = '0';
    while (n > 0) *p++ = buffer[--n];
  }
  *p++ = '-';
  two(month);
  *p++ = '-';
  two(day);
  *p++ = 'T';
  two(hour);
  *p++ = ':';
  two(minute);
  *p++ = ':';
  two(second);
  if (at.nanos != 0) {
    *p++ = '.';
    int nanos = at.nanos;
    // All nine places are written first, then trailing zeros are cut: 120,000,000 ns ends up as
    // ".12".
    for (int i = 8; i >= 0; --i) {
      p[i] = static_cast<char>('0' + nanos % 10);
      nanos /= 10;
    }
    int width = 9;
    while (p[width - 1] == '0') --width;  // the fraction is not zero, so a digit stays
    p += width;
  }
  *p++ = 'Z';
  return static_cast<std::size_t>(p - out);
}

std::string format_time_text(const Instant& at) {
  char buffer[kTimeTextCapacity];
  return std::string(buffer, format_time_text(at, buffer));
}

// Needs the zone and accepts a fraction of any length, but a dot must have at least one digit
// after it.
std::optional<Instant> parse_rfc3339(std::string_view text) {
  Civil c;
  if (!parse_date_time(text, 'T', c)) return std::nullopt;
  std::size_t pos = 19;
  std::int64_t nanos = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    const std::size_t start = pos;
    std::int64_t scale = 100'000'000;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      nanos += (text[pos] - '0') * scale;  // digits past the ninth are dropped
      // Reaches 0 after nine digits, which is what makes further ones count for nothing and keeps
      // `nanos` below a full second.
      scale /= 10;
      ++pos;
    }
    if (pos == start) return std::nullopt;
  }
  std::int64_t offset = 0;
  const std::string_view zone = text.substr(pos);
  if (zone != "Z" && !parse_offset(zone, 23, 59, offset)) return std::nullopt;
  // The offset is east of UTC, so it is subtracted: 12:00:00+02:00 is 10:00:00 UTC.
  return Instant{civil_seconds(c) - offset, static_cast<std::int32_t>(nanos)};
}

// Reads "YYYY-MM-DD hh:mm:ss.mmm", 23 bytes with exactly three fraction digits, optionally
// followed by a space and an offset.
std::optional<Instant> parse_log_timestamp(std::string_view text, const platform::Clock& clock) {
  Civil c;
  if (!parse_date_time(text, ' ', c) || text.size() < 23 || text[19] != '.') return std::nullopt;
  int millis = 0;
  if (!digits(text, 20, 3, millis)) return std::nullopt;
  const std::int64_t wall = civil_seconds(c);
  std::int64_t offset = 0;
  if (text.size() == 23) {
    // The offset is asked for the text's own wall time and not for the present moment, as local
    // offsets can change over the year.
    offset = clock.utc_offset_for_local(wall);
  } else {
    // Offsets of 24 hours or 60 minutes are written by some loggers; accept them.
    if (text[23] != ' ' || !parse_offset(text.substr(24), 24, 60, offset)) return std::nullopt;
  }
  return Instant{wall - offset, millis * 1'000'000};
}

}  // namespace brannock::logs

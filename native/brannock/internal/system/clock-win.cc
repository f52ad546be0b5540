/*
 * Reads wall-clock time and derives the local zone's UTC offset from FILETIME values, which count
 * 100-ns ticks from 1601.
 */
#include <windows.h>

#include "system/windows_platform.h"

namespace brannock::platform {

namespace {
// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kUnixEpochTicks = 116'444'736'000'000'000;

// The high half is widened before the shift, since shifting a 32-bit DWORD by 32 is undefined.
std::int64_t ticks(const FILETIME& ft) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}
}  // namespace

std::int64_t WindowsClock::now_ns() const {
  FILETIME ft;
  GetSystemTimePreciseAsFileTime(&ft);
  return (ticks(ft) - kUnixEpochTicks) * 100;
}

std::int64_t WindowsClock::utc_offset_for_local(std::int64_t local_seconds) const {
  // Two hours ahead of UTC, 7200 becomes the epoch plus 72,000,000,000 ticks. The zone rules turn
  // that into the epoch itself, and the difference divided by 10,000,000 gives 7200 again.
  const std::uint64_t local_ticks = static_cast<std::uint64_t>(local_seconds * 10'000'000 + kUnixEpochTicks);
  FILETIME local{static_cast<DWORD>(local_ticks & 0xffffffffU), static_cast<DWORD>(local_ticks >> 32)};
  SYSTEMTIME local_fields, utc_fields;
  if (!FileTimeToSystemTime(&local, &local_fields)) return 0;
  // Uses the zone's rules for that date, summer time included.
  if (!TzSpecificLocalTimeToSystemTime(nullptr, &local_fields, &utc_fields)) return 0;
  FILETIME utc;
  if (!SystemTimeToFileTime(&utc_fields, &utc)) return 0;
  return (static_cast<std::int64_t>(local_ticks) - ticks(utc)) / 10'000'000;
}

}  // namespace brannock::platform

/*
 * Reads wall-clock time and derives the local zone's UTC offset through the C library.
 */
#include <time.h>

#include "system/linux_platform.h"

namespace brannock::platform {

std::int64_t LinuxClock::now_ns() const {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

std::int64_t LinuxClock::utc_offset_for_local(std::int64_t local_seconds) const {
  time_t as_utc = static_cast<time_t>(local_seconds);
  struct tm fields;
  gmtime_r(&as_utc, &fields);
  // Lets mktime decide about summer time. Two hours ahead of UTC, 7200 becomes 02:00, mktime
  // returns 0, and the offset is 7200.
  fields.tm_isdst = -1;
  time_t actual = mktime(&fields);
  if (actual == static_cast<time_t>(-1)) return 0;
  return local_seconds - static_cast<std::int64_t>(actual);
}

}  // namespace brannock::platform

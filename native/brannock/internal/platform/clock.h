#pragma once

#include <cstdint>

namespace brannock::platform {

// Wall clock and the computer's local time zone.
class Clock {
 public:
  virtual ~Clock() = default;
  // Nanoseconds since 1970-01-01T00:00:00Z.
  virtual std::int64_t now_ns() const = 0;
  // Offset of local time from UTC, in seconds, for a local wall-clock time
  // given as seconds since 1970-01-01T00:00:00 of that wall clock.
  virtual std::int64_t utc_offset_for_local(std::int64_t local_seconds) const = 0;
};

// A clock that stays where tests put it.
class FixedClock : public Clock {
 public:
  explicit FixedClock(std::int64_t now_ns, std::int64_t offset_seconds = 0) : now_(now_ns), offset_(offset_seconds) {}
  std::int64_t now_ns() const override { return now_; }
  std::int64_t utc_offset_for_local(std::int64_t) const override { return offset_; }
  void set(std::int64_t now_ns) { now_ = now_ns; }

 private:
  std::int64_t now_;
  std::int64_t offset_;
};

}  // namespace brannock::platform

/*
 * Pins the conversions between text and Instant to exact literals. Valid texts are parsed and
 * formatted again, so a slip in either direction shows as a text mismatch, while malformed ones
 * must give nullopt. Log timestamps are read against a clock with a fixed offset, which keeps the
 * results independent of the machine's own zone.
 */
#include "logs/instant.h"

#include <gtest/gtest.h>

#include "platform/clock.h"

namespace brannock::logs {
namespace {

// The offset is subtracted, so 20:04:05.5+02:00 is written as 18:04:05.5Z. A tenth fraction digit
// is cut, not rounded.
TEST(InstantTest, TimeTextRoundTripsWithTrimmedFraction) {
  struct Case {
    const char* text;
    const char* written;
  } cases[] = {
      {"2024-05-01T18:04:05.12Z", "2024-05-01T18:04:05.12Z"},
      {"2024-05-01T18:04:05.000Z", "2024-05-01T18:04:05Z"},
      {"2024-05-01T20:04:05.5+02:00", "2024-05-01T18:04:05.5Z"},
      {"1970-01-01T00:00:00.000000001Z", "1970-01-01T00:00:00.000000001Z"},
      {"1969-12-31T23:59:59.999999999Z", "1969-12-31T23:59:59.999999999Z"},
      {"9999-12-31T23:59:59.999999999Z", "9999-12-31T23:59:59.999999999Z"},
      {"2000-01-01T00:00:00.1234567891Z", "2000-01-01T00:00:00.123456789Z"},
  };
  for (const Case& c : cases) {
    const std::optional<Instant> at = parse_rfc3339(c.text);
    ASSERT_TRUE(at.has_value()) << c.text;
    EXPECT_EQ(format_time_text(*at), c.written) << c.text;
  }
  EXPECT_EQ(*parse_rfc3339("9999-12-31T23:59:59.999999999Z"), end_of_time());

  // Years beyond four digits and before year 0 keep every digit and the sign.
  const auto day = [](std::int64_t y, int m, int d, std::int32_t nanos = 0) {
    // 3723 seconds are 1 h 2 min 3 s, hence 01:02:03 in each text below, also for negative day
    // counts.
    return Instant{days_from_civil(y, m, d) * 86400 + 3723, nanos};
  };
  EXPECT_EQ(format_time_text(day(10000, 1, 1)), "10000-01-01T01:02:03Z");
  EXPECT_EQ(format_time_text(day(0, 2, 29, 10)), "0000-02-29T01:02:03.00000001Z");
  EXPECT_EQ(format_time_text(day(-1, 12, 31, 500'000'000)), "-0001-12-31T01:02:03.5Z");
  EXPECT_EQ(format_time_text(day(-12345, 6, 7)), "-12345-06-07T01:02:03Z");
}

TEST(InstantTest, Rfc3339RejectsWhatIsNotATime) {
  // Among the broken rules are a blank for "T", a missing offset, a point without digits, an
  // offset without its colon and trailing text.
  for (const char* text : {"", "2024-05-01 18:04:05Z", "2024-05-01T18:04:05", "2024-13-01T00:00:00Z",
                           "2023-02-29T00:00:00Z", "2024-05-01T24:00:00Z", "2024-05-01T18:04:05.Z",
                           "2024-05-01T18:04:05+0200", "2024-05-01T18:04:05Zjunk", "task"}) {
    EXPECT_FALSE(parse_rfc3339(text).has_value()) << text;
  }
  // 2024 is a leap year, so the same day that fails for 2023 must pass here.
  EXPECT_TRUE(parse_rfc3339("2024-02-29T00:00:00Z").has_value());
}

TEST(InstantTest, LogTimestampsUseTheOffsetOrTheLocalZone) {
  const platform::FixedClock tokyo(0, std::int64_t{9} * 3600);
  // Without an offset the wall clock is local time; with one it is not.
  EXPECT_EQ(format_time_text(*parse_log_timestamp("2024-05-01 18:00:00.125", tokyo)), "2024-05-01T09:00:00.125Z");
  EXPECT_EQ(format_time_text(*parse_log_timestamp("2024-05-01 18:00:00.125 +00:00", tokyo)),
            "2024-05-01T18:00:00.125Z");
  // A zone behind UTC adds to the time: 18:00 plus 5:30 is 23:30. The clock's nine hours play no
  // part.
  EXPECT_EQ(format_time_text(*parse_log_timestamp("2024-05-01 18:00:00.000 -05:30", tokyo)), "2024-05-01T23:30:00Z");
  for (const char* bad : {"2024-02-30 10:00:00.000", "2024-05-01 24:00:00.000", "2024-05-01 10:60:00.000",
                          "2024-05-01 10:00:60.000", "2024-00-01 10:00:00.000", "2024-05-01 10:00:00.000 +25:00"}) {
    EXPECT_FALSE(parse_log_timestamp(bad, tokyo).has_value()) << bad;
  }
}

TEST(InstantTest, MillisecondsRoundTowardsThePast) {
  // One nanosecond before the epoch lies in millisecond -1; plain integer division would cut it to
  // 0.
  EXPECT_EQ(Instant::from_unix_ns(-1).unix_millis(), -1);
  EXPECT_EQ(Instant::from_unix_ns(1'714'586'645'123'999'999).unix_millis(), 1'714'586'645'123);
  EXPECT_EQ(end_of_time().unix_millis(), 253'402'300'799'999);
}

}  // namespace
}  // namespace brannock::logs

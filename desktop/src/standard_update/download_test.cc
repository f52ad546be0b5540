/*
 * Pins download_percent to whole percents, rounded down and stopped at 99: 1 of 200 gives 0, 2 of
 * 200 gives 1, and 200 of 200 still gives 99.
 */
#include "standard_update/download.h"

#include <gtest/gtest.h>

namespace halvane::updater {
namespace {

TEST(DownloadPercent, FloorsAndStopsAt99) {
  struct Case {
    std::uint64_t received, total;
    int percent;
  } cases[] = {
      {1, 1, 99},
      {1, 200, 0},
      {2, 200, 1},
      {198, 200, 99},
      {199, 200, 99},
      {200, 200, 99},
      {13107200, 26214400, 50},
      {26214399, 26214400, 99},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(download_percent(c.received, c.total), c.percent) << c.received << "/" << c.total;
  }
}

}  // namespace
}  // namespace halvane::updater

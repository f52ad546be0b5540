/*
 * Checks the screenshot code against an in-memory file system and a settable clock, so that file
 * times, settling and failures are exact. The plain tests cover names, content keys, map
 * arithmetic and folder validation. The two fixtures cover what is built on them, the baseline
 * scan and the cleanup. Scan tests pass a key from one scan, or one worked out with content_key,
 * into the next scan, the way a caller carries its baseline. Several expected values are literal
 * text, which pins the wire format as well as the logic.
 */
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <cmath>

#include "fs/memory_file_system.h"
#include "platform/clock.h"
#include "screenshot/cleanup.h"
#include "screenshot/map_transform.h"
#include "screenshot/screenshot_name.h"
#include "screenshot/screenshot_scan.h"
#include "screenshot/validate_directory.h"

namespace brannock::screenshot {
namespace {

constexpr std::int64_t kSecond = 1'000'000'000;
// Nanoseconds since the Unix epoch, 2023-11-14T22:13:20.1234567Z. The seven fraction digits let
// BaselineLifecycle check that updated_at drops none of them.
constexpr std::int64_t kT0 = 1'700'000'000'123'456'700;  // a time with 100 ns resolution
const char kFolder[] = "C:\\Shots";
// Position 0, 1.5, 0, then the identity quaternion 0, 0, 0, 1, then a further field that parsing
// has to tolerate.
const char kCustomsName[] = "2024-05-01[20-15]_0, 1.5, 0_0, 0, 0, 1_12.34 (0).png";

TEST(ScreenshotName, Recognition) {
  // Covers no payload at all, an upper-case extension, two number groups, and payload bytes that
  // are not valid UTF-8.
  for (const char* good :
       {"2024-05-01[20-15] (0).png", "2024-05-01[20-15]_x (0).PNG", "2024-05-01[20-15]_1, 2, 3_0, 0, 0, 1 (0) (1).png",
        kCustomsName, "2024-05-01[20-15]_\xff\xc3\xa9 (0).png"}) {
    EXPECT_TRUE(is_screenshot_name(good)) << good;
  }
  // Each name breaks one part of the form: no time, wrong extension, no number group, text after
  // the bracket without an underscore, text before the date or after the extension, a one-digit
  // month, a line feed in the payload.
  for (const char* bad : {"2024-05-01_x (0).png", "2024-05-01[20-15] (0).jpg", "2024-05-01[20-15].png",
                          "2024-05-01[20-15]x (0).png", "x2024-05-01[20-15] (0).png", "2024-05-01[20-15] (0).png.txt",
                          "2024-5-01[20-15] (0).png", "2024-05-01[20-15]_a\nb (0).png"}) {
    EXPECT_FALSE(is_screenshot_name(bad)) << bad;
  }
}

// The written-out recognition against the pattern itself, on names put
// together from near misses of each of its parts.
TEST(ScreenshotName, RecognitionAgreesWithThePattern) {
  // Latin-1 makes RE2 match byte by byte, so the dot takes a lone \xff; in UTF-8 mode it would not
  // match and the two sides would differ.
  RE2::Options latin1;
  latin1.set_encoding(RE2::Options::EncodingLatin1);
  // The anchors turn PartialMatch into a whole-name match, and without multi-line mode $ does not
  // match before a final line feed, so ".png\n" is refused. The lazy payload leaves number groups
  // to the part after it: "_ (1).png" has an empty payload and the group (1).
  const RE2 pattern(R"((?i)^\d{4}-\d{2}-\d{2}\[\d{2}-\d{2}\](?:_(.*?))?(?: \(\d+\))+\.png$)", latin1);
  ASSERT_TRUE(pattern.ok());
  const std::string stamps[] = {"2024-05-01[20-15]", "2024-05-0x[20-15]", "2024-05-01(20-15)", "2024-05-01[20-1]", ""};
  // The last entry gives its length because a plain literal would end at the NUL.
  const std::string payloads[] = {"",      "_",     "_x",
                                  "x",     "_a\nb", "\n",
                                  "_ (1)", " (1)x", "_1, 2, 3_0, 0, 0, 1",
                                  "_(1)",  "_\xff", std::string("_\0", 2)};
  const std::string groups[] = {"", " (0)", " (12) (3)", " ()", "(0)", " (0)x", " (0) ", "  (0)", " (a)", " (1)(2)"};
  const std::string exts[] = {".png", ".PNG", ".pNg", ".png\n", ".jpg", "png", ".png.txt", ".p\xeeg", ".pn", ""};
  int recognised = 0;
  // Builds 5 * 12 * 10 * 10 = 6000 names.
  for (const std::string& stamp : stamps) {
    for (const std::string& payload : payloads) {
      for (const std::string& group : groups) {
        for (const std::string& ext : exts) {
          std::string name = stamp;
          name.append(payload).append(group).append(ext);
          const bool expected = RE2::PartialMatch(name, pattern);
          EXPECT_EQ(is_screenshot_name(name), expected) << name;
          recognised += expected;
        }
      }
    }
  }
  // Without this the test would also pass if both sides refused every name.
  EXPECT_GT(recognised, 20);
}

// The fixed digest pins the hashed text. A change to its format would leave baseline keys that
// callers still hold matching no file.
TEST(ScreenshotName, ContentKeyHashesNameTimeAndSize) {
  // SHA-256 of "a.png|1700000000123456700|12345".
  EXPECT_EQ(content_key("a.png", 1700000000123456700, 12345),
            "681c11bb81deb4423af7e7cba3b42e9423a71238e0bd1543983a3398c2518eff");
  // 32 digest bytes written as hex.
  EXPECT_EQ(content_key("a.png", 1, 2).size(), 64u);
  EXPECT_NE(content_key("a.png", 1, 2), content_key("a.png", 1, 3));
  EXPECT_NE(content_key("a.png", 1, 2), content_key("a.png", 2, 2));
}

TEST(ScreenshotName, PayloadReasons) {
  struct Case {
    std::string name;
    std::string reason;  // "" for success
  };
  // Text without the accepted number form (a, 1e3, +0) is reported as missing. 400 nines have the
  // form but overflow a double, so they are reported as invalid. In the last case forward turns
  // onto the vertical axis; 0.7071067811865476 squared is slightly above 0.5 in a double, so the
  // horizontal part need not come out as exactly zero.
  const Case cases[] = {
      {kCustomsName, ""},
      {"2024-05-01[20-15] (0).png", "coordinate payload is missing"},
      {"2024-05-01[20-15]_   (0).png", "coordinate payload is missing"},
      {"2024-05-01[20-15]_a, b, c (0).png", "coordinate payload is missing"},
      {"2024-05-01[20-15]_1e3, 1, 1_0, 0, 0, 1 (0).png", "coordinate payload is missing"},
      {"2024-05-01[20-15]_1, 2, 3 (0).png", "quaternion payload is missing"},
      {"2024-05-01[20-15]_1, 2, 3_+0, 0, 0, 1 (0).png", "quaternion payload is missing"},
      {"2024-05-01[20-15]_" + std::string(400, '9') + ", 2, 3_0, 0, 0, 1 (0).png", "coordinate values are invalid"},
      {"2024-05-01[20-15]_1, 2, 3_" + std::string(400, '9') + ", 0, 0, 1 (0).png", "quaternion values are invalid"},
      {"2024-05-01[20-15]_1, 2, 3_0, 0, 0, 0 (0).png", "quaternion is zero"},
      // Looking straight down: rotation of 90 degrees about x.
      {"2024-05-01[20-15]_1, 2, 3_0.7071067811865476, 0, 0, 0.7071067811865476 (0).png",
       "quaternion has no horizontal direction"},
  };
  for (const Case& c : cases) {
    auto pose = parse_screenshot_name(c.name);
    if (c.reason.empty()) {
      EXPECT_TRUE(pose.ok()) << c.name;
    } else {
      ASSERT_FALSE(pose.ok()) << c.name;
      EXPECT_EQ(pose.error().message, c.reason) << c.name;
    }
  }
  // The identity quaternion leaves forward at +z, hence forward 0, 1.
  auto pose = parse_screenshot_name(kCustomsName);
  EXPECT_EQ(pose->x, 0);
  EXPECT_EQ(pose->y, 1.5);
  EXPECT_EQ(pose->z, 0);
  EXPECT_EQ(pose->forward.x, 0);
  EXPECT_EQ(pose->forward.z, 1);
}

TEST(MapTransform, WorkedValues) {
  struct Case {
    const char* map;
    double wx, wz, x, y;
  };
  // The customs rows can be worked by hand in percent as x = (698 - wx) / 1070 and y = (wz + 307)
  // / 544: wx 100 gives 598 / 1070 = 55.887850, and wz -50 gives 257 / 544 = 47.242647. World x
  // therefore runs against map x.
  const Case cases[] = {
      {"customs", 0, 0, 65.233645, 56.433824},
      {"customs", 100, -50, 55.887850, 47.242647},
      {"laboratory", -200, -300, 62.323944, 42.028986},
  };
  for (const Case& c : cases) {
    auto m = normalize_world_coordinate(c.map, c.wx, c.wz);
    ASSERT_TRUE(m.ok()) << c.map;
    EXPECT_NEAR(m->x, c.x, 5e-7) << c.map;
    EXPECT_NEAR(m->y, c.y, 5e-7) << c.map;
    // No height is passed in, so z comes back as 0.
    EXPECT_EQ(m->z, 0);
  }
  // World 0, 0 lies inside the customs box but outside this one.
  EXPECT_EQ(normalize_world_coordinate("laboratory", 0, 0).error().message,
            "screenshot coordinate is outside the selected Map");
  // Map ids match by exact case.
  EXPECT_EQ(normalize_world_coordinate("Customs", 0, 0).error().message, "verified map transform is unavailable");
  EXPECT_EQ(normalize_world_coordinate("", 0, 0).error().message, "verified map transform is unavailable");
  // The box's edges are inside.
  EXPECT_TRUE(normalize_world_coordinate("customs", 698, -307).ok());
  // A finite value, however large, is reported as outside the box. NaN compares false with any
  // bound, so it needs a check of its own and has its own message.
  EXPECT_EQ(normalize_world_coordinate("customs", 1e308, 0).error().message,
            "screenshot coordinate is outside the selected Map");
  EXPECT_EQ(normalize_world_coordinate("customs", NAN, 0).error().message, "map coordinate transform failed");
}

TEST(MapTransform, FacingOnRotatedMaps) {
  struct Case {
    const char* map;
    double yaw;
  };
  // The same forward, +z, gives a different yaw on differently rotated maps.
  for (const Case& c : {Case{"customs", 180}, Case{"factory", 270}, Case{"laboratory", 90}, Case{"icebreaker", 180}}) {
    auto d = normalize_map_direction(c.map, Forward{0, 1});
    ASSERT_TRUE(d.ok());
    EXPECT_NEAR(d->yaw_degrees, c.yaw, 1e-9) << c.map;
    // Yaw is kept in the half-open range 0 to 360, so a full turn has to read as 0.
    EXPECT_GE(d->yaw_degrees, 0);
    EXPECT_LT(d->yaw_degrees, 360);
    EXPECT_NEAR(std::hypot(d->x, d->z), 1, 1e-12);
  }
  auto customs = normalize_map_direction("customs", Forward{0, 1});
  // A half turn takes 0, 1 to 0, -1. The tolerance is there because the sine of a rounded pi is
  // not exactly zero.
  EXPECT_NEAR(customs->x, 0, 1e-12);
  EXPECT_NEAR(customs->z, -1, 1e-12);
}

// Scans with a settle delay of one second and a clock 10 s past kT0. A file stamped kT0 is thus
// settled by default and well within the 120 s freshness window.
class ScanTest : public ::testing::Test {
 protected:
  void SetUp() override { files_.add_directory(kFolder); }
  // Only the length of the contents matters, since the size is part of the content key.
  void add(const std::string& name, std::int64_t mtime, std::size_t size = 10) {
    files_.add_file(std::string(kFolder) + "\\" + name, std::string(size, 'x'), mtime);
  }
  // An ASSERT cannot be used in a function that returns a value, so a failed scan is recorded and
  // an empty result lets the test go on.
  ScanResult scan(std::string_view baseline, std::string_view map = "customs") {
    auto r = scan_screenshots(files_, clock_, kFolder, map, baseline, kSecond);
    EXPECT_TRUE(r.ok());
    return r.ok() ? *r : ScanResult{};
  }
  fs::MemoryFileSystem files_;
  platform::FixedClock clock_{kT0 + 10 * kSecond};
};

TEST_F(ScanTest, BaselineLifecycle) {
  // Empty folder: "__empty__" and no count.
  ScanResult empty = scan("");
  EXPECT_EQ(empty.baseline_key, "__empty__");
  EXPECT_EQ(empty.recognized_count, 0);
  // A first screenshot after that yields a position once settled.
  add(kCustomsName, kT0);
  // Newer than the screenshot but not recognised; the directory added next has a recognised name.
  // Counting either would raise recognized_count above 1.
  add("notes.txt", kT0 + 5);
  files_.add_directory(std::string(kFolder) + "\\2024-05-01[20-15] (9).png");
  // The marker says the folder was seen without screenshots, so one that turns up later is new
  // although there is no baseline file to compare it with.
  ScanResult first = scan("__empty__");
  ASSERT_TRUE(first.position.has_value());
  EXPECT_EQ(first.recognized_count, 1);
  EXPECT_EQ(first.baseline_key, content_key(kCustomsName, kT0, 10));
  EXPECT_EQ(first.position->event_key, first.baseline_key);
  EXPECT_EQ(first.position->updated_at, "2023-11-14T22:13:20.1234567Z");
  // The WorkedValues row for customs at world 0, 0, here reached through the file name.
  EXPECT_NEAR(first.position->coordinate.x, 65.233645, 5e-7);
  EXPECT_NEAR(first.position->direction.yaw_degrees, 180, 1e-9);
  // The same newest again: nothing new.
  ScanResult again = scan(first.baseline_key);
  EXPECT_EQ(again.baseline_key, first.baseline_key);
  EXPECT_FALSE(again.position.has_value());
  // An empty baseline (first run) never yields a position from files already there.
  ScanResult fresh = scan("");
  EXPECT_EQ(fresh.baseline_key, first.baseline_key);
  EXPECT_FALSE(fresh.position.has_value());
}

// An unsettled newest file must leave the baseline where it was. If the key moved on early, the
// later scan would find the newest equal to its baseline and yield no position.
TEST_F(ScanTest, SettleDelayHoldsTheOldBaseline) {
  add("2024-05-01[20-15]_1, 0, 1_0, 0, 0, 1 (0).png", kT0);
  std::string old_key = content_key("2024-05-01[20-15]_1, 0, 1_0, 0, 0, 1 (0).png", kT0, 10);
  add("2024-05-01[20-16]_2, 0, 2_0, 0, 0, 1 (0).png", kT0 + 5 * kSecond);
  // The newest file is half a second old, under the one-second delay.
  clock_.set(kT0 + 5 * kSecond + kSecond / 2);
  ScanResult early = scan(old_key);
  EXPECT_EQ(early.baseline_key, old_key);
  EXPECT_FALSE(early.position.has_value());
  clock_.set(kT0 + 4 * kSecond);  // modified in the future: not settled either
  EXPECT_FALSE(scan(old_key).position.has_value());
  // Exactly one second old: the delay is inclusive.
  clock_.set(kT0 + 6 * kSecond);
  ScanResult settled = scan(old_key);
  EXPECT_TRUE(settled.position.has_value());
  EXPECT_NE(settled.baseline_key, old_key);
}

TEST_F(ScanTest, EqualTimesPickTheLastNameAndUnplaceableFilesStillAdvance) {
  add("2024-05-01[20-15]_0, 0, 0_0, 0, 0, 1 (0).png", kT0);
  add("2024-05-01[20-15]_1, 0, 0_0, 0, 0, 0 (1).png", kT0);  // same time, sorts last, zero quaternion
  // The key matches no file, but the newest is 10 s old and so within the freshness window. The
  // missing position comes from the zero quaternion, not from the lost baseline.
  ScanResult r = scan("some-old-key-that-was-deleted-long-ago");
  EXPECT_EQ(r.baseline_key, content_key("2024-05-01[20-15]_1, 0, 0_0, 0, 0, 0 (1).png", kT0, 10));
  // The other file could be placed, but it is not used in place of the newest.
  EXPECT_FALSE(r.position.has_value());
  EXPECT_EQ(r.recognized_count, 2);
}

TEST_F(ScanTest, UnknownMapOrOutsideBoxAdvancesWithoutPosition) {
  add(kCustomsName, kT0);
  // The first two have no transform, and world 0, 0 is outside the laboratory box. The baseline
  // moves in each case, so the same file is not tried again on the next scan.
  for (const char* map : {"", "unknown", "laboratory"}) {
    ScanResult r = scan("__empty__", map);
    EXPECT_EQ(r.baseline_key, content_key(kCustomsName, kT0, 10)) << map;
    EXPECT_FALSE(r.position.has_value()) << map;
  }
}

// A real key survives an empty folder, whereas an empty key turns into "__empty__" there.
TEST_F(ScanTest, AllDeletedKeepsTheBaseline) {
  ScanResult r = scan("abc");
  EXPECT_EQ(r.baseline_key, "abc");
  EXPECT_EQ(r.recognized_count, 0);
}

TEST_F(ScanTest, DeletingTheNewestNeverRevivesAnOlderScreenshot) {
  add("2024-05-01[20-15]_0, 0, 0_0, 0, 0, 1 (0).png", kT0);
  add("2024-05-01[20-16]_1, 0, 1_0, 0, 0, 1 (0).png", kT0 + kSecond);
  // The key depends on name, time and size alone, so it can still be used after the file is
  // removed.
  std::string newest = content_key("2024-05-01[20-16]_1, 0, 1_0, 0, 0, 1 (0).png", kT0 + kSecond, 10);
  ASSERT_TRUE(files_.remove(std::string(kFolder) + "\\2024-05-01[20-16]_1, 0, 1_0, 0, 0, 1 (0).png").ok());
  // The file left is now 600 s old, beyond the 120 s window, so it becomes the baseline without
  // yielding a position.
  clock_.set(kT0 + 600 * kSecond);
  ScanResult r = scan(newest);
  EXPECT_FALSE(r.position.has_value());
  EXPECT_EQ(r.baseline_key, content_key("2024-05-01[20-15]_0, 0, 0_0, 0, 0, 1 (0).png", kT0, 10));
  // A screenshot taken just now after the baseline file vanished still counts.
  add("2024-05-01[20-30]_2, 0, 2_0, 0, 0, 1 (0).png", kT0 + 598 * kSecond);
  // The new file is 2 s old, past the settle delay and inside the window, and the baseline passed
  // in is still one that is not in the folder.
  EXPECT_TRUE(scan(newest).position.has_value());
}

TEST_F(ScanTest, ABaselineStillListedLetsAnOldNewestThrough) {
  // The newest is older than the freshness window, but the baseline is still in the folder: it is newer.
  add("2024-05-01[20-15]_0, 0, 0_0, 0, 0, 1 (0).png", kT0);
  add("2024-05-01[20-16]_1, 0, 1_0, 0, 0, 1 (0).png", kT0 + kSecond);
  // Older than the baseline: it adds to the count but is not a candidate for the position.
  add("2024-05-01[20-14]_2, 0, 2_0, 0, 0, 1 (0).png", kT0 - kSecond);
  // Makes the newest 599 s old, against a window of 120 s.
  clock_.set(kT0 + 600 * kSecond);
  ScanResult r = scan(content_key("2024-05-01[20-15]_0, 0, 0_0, 0, 0, 1 (0).png", kT0, 10));
  ASSERT_TRUE(r.position.has_value());
  EXPECT_EQ(r.baseline_key, content_key("2024-05-01[20-16]_1, 0, 1_0, 0, 0, 1 (0).png", kT0 + kSecond, 10));
  EXPECT_EQ(r.recognized_count, 3);
}

TEST_F(ScanTest, FolderFailures) {
  EXPECT_EQ(scan_screenshots(files_, clock_, "C:\\Missing", "customs", "", kSecond).error().message,
            "folder is not accessible");
  // The folder exists but cannot be listed; callers get the same message as for a missing one.
  files_.fail_list(kFolder);
  EXPECT_EQ(scan_screenshots(files_, clock_, kFolder, "customs", "", kSecond).error().message,
            "folder is not accessible");
}

TEST(ValidateDirectory, CleansAndRequiresADirectory) {
  fs::MemoryFileSystem files;
  files.add_directory("C:\\Games\\EFT");
  files.add_file("C:\\Games\\file.txt", "x");
  files.add_symlink("C:\\Link", "C:\\Games\\EFT");
  // Outer spaces go, slashes turn into backslashes, and the doubled and trailing separators are
  // dropped.
  EXPECT_EQ(*validate_directory(files, " C:/Games//EFT/ "), "C:\\Games\\EFT");
  // The link is followed for the check only; the path returned is the link's own.
  EXPECT_EQ(*validate_directory(files, "C:\\Link"), "C:\\Link");
  // The length of 10 keeps the NUL in the last path. Cut at the NUL it would read C:\Games, the
  // parent of the directory added above.
  for (const std::string& bad :
       std::vector<std::string>{"C:\\Games\\file.txt", "C:\\Nope", std::string("C:\\Games\0x", 10)}) {
    EXPECT_EQ(validate_directory(files, bad).error().message, "folder is not accessible") << bad;
  }
}

// Holds two deletable files, whose name order is also their time order, among decoys: an
// unrecognised name, a recognised name outside the folder, and a directory with a recognised name.
class CleanupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files_.add_directory(kFolder);
    files_.add_file("C:\\Shots\\2024-05-01[20-15] (0).png", "aaa", 2);
    files_.add_file("C:\\Shots\\2024-05-01[20-14] (0).png", "bb", 1);
    files_.add_file("C:\\Shots\\Screenshot (0).png", "c", 3);
    files_.add_file("C:\\2024-05-01[20-15] (0).png", "outside", 1);
    files_.add_directory("C:\\Shots\\2024-05-01[20-16] (0).png");
  }
  fs::MemoryFileSystem files_;
};

TEST_F(CleanupTest, PreviewCountsRecognisedFilesOldestFirst) {
  auto p = preview_screenshot_cleanup(files_, kFolder);
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->count, 2);
  // 3 + 2 bytes; the unrecognised file and the directory add nothing.
  EXPECT_EQ(p->total_bytes, 5);
  EXPECT_EQ(p->names, (std::vector<std::string>{"2024-05-01[20-14] (0).png", "2024-05-01[20-15] (0).png"}));
  EXPECT_EQ(json::write(to_json(*p)),
            R"({"count":2,"totalBytes":5,"names":["2024-05-01[20-14] (0).png","2024-05-01[20-15] (0).png"]})");
  // With no files the names must still be written as an empty array.
  fs::MemoryFileSystem empty;
  empty.add_directory(kFolder);
  EXPECT_EQ(json::write(to_json(*preview_screenshot_cleanup(empty, kFolder))),
            R"({"count":0,"totalBytes":0,"names":[]})");
  EXPECT_EQ(preview_screenshot_cleanup(files_, "C:\\Nope").error().message, "folder is not accessible");
}

TEST_F(CleanupTest, DeleteIsConfinedToRecognisedFilesInTheFolder) {
  std::vector<std::string> names = {
      "..\\2024-05-01[20-15] (0).png",                 // climbs out
      "C:\\2024-05-01[20-15] (0).png",                 // a full path
      "sub/2024-05-01[20-15] (0).png",                 // a path element
      "C:2024-05-01[20-15] (0).png",                   // a drive prefix
      std::string("2024-05-01[20-15]\0 (0).png", 26),  // NUL
      "Screenshot (0).png",                            // not a screenshot name
      "2024-05-01[20-16] (0).png",                     // a directory
      "2024-05-01[20-17] (0).png",                     // missing
      "2024-05-01[20-14] (0).PNG",                     // other letter case: accepted
      "2024-05-01[20-14] (0).png",                     // given twice: gone the second time
      "",
  };
  // Failures come back in the order given and spelled as given, so a caller can match them to its
  // list.
  auto failures = delete_recognized_screenshots(files_, kFolder, names);
  std::vector<std::string> want = names;
  want.erase(want.begin() + 8);  // only the case-insensitive name was deleted
  EXPECT_EQ(failures, want);
  EXPECT_FALSE(files_.exists("C:\\Shots\\2024-05-01[20-14] (0).png"));
  // The file that the climbing and full-path names would have reached.
  EXPECT_TRUE(files_.exists("C:\\2024-05-01[20-15] (0).png"));
  EXPECT_TRUE(files_.exists("C:\\Shots\\2024-05-01[20-15] (0).png"));
  EXPECT_TRUE(files_.exists("C:\\Shots\\2024-05-01[20-16] (0).png"));
  EXPECT_TRUE(files_.exists("C:\\Shots\\Screenshot (0).png"));
}

// A refused folder gives the single entry "folder" in place of the names.
TEST_F(CleanupTest, DeleteReportsRefusedFolderAndRemoveFailures) {
  EXPECT_EQ(delete_recognized_screenshots(files_, "C:\\Nope", {"2024-05-01[20-15] (0).png"}),
            std::vector<std::string>{"folder"});
  // One failed removal does not stop the rest: the second name is absent from the failures.
  files_.fail_remove("C:\\Shots\\2024-05-01[20-15] (0).png");
  EXPECT_EQ(delete_recognized_screenshots(files_, kFolder, {"2024-05-01[20-15] (0).png", "2024-05-01[20-14] (0).png"}),
            std::vector<std::string>{"2024-05-01[20-15] (0).png"});
}

}  // namespace
}  // namespace brannock::screenshot

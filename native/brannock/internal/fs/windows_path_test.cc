/*
 * Checks the Windows path helpers with fixed inputs and expected strings, with no file system
 * access. Most tests are tables, and the loops print the failing input because the expectation
 * line is shared. Together they pin how a drive or share prefix limits cleaning, joining,
 * splitting and relative paths.
 */
#include "fs/windows_path.h"

#include <gtest/gtest.h>

namespace brannock::winpath {
namespace {

TEST(WindowsPath, CleanFollowsWindowsRules) {
  // A drive without a backslash is relative to that drive, so "C:" becomes "C:.", while "C:\" is a
  // root and absorbs any "..". In "a\..\c:" the leading ".\" stops the remaining name from reading
  // as a drive.
  const std::pair<std::string, std::string> cases[] = {
      {" C:/Games//EFT/ ", "C:\\Games\\EFT"},
      {"", "."},
      {"   ", "."},
      {".", "."},
      {"C:", "C:."},
      {"C:\\", "C:\\"},
      {"C:/", "C:\\"},
      {"C:\\..", "C:\\"},
      {"c:\\a\\..\\..\\b", "c:\\b"},
      {"C:\\a\\.\\b\\.\\", "C:\\a\\b"},
      {"C:rel\\x", "C:rel\\x"},
      {"a/../..", ".."},
      {"..\\a\\..\\b", "..\\b"},
      {"a\\b\\..\\..\\..\\c", "..\\c"},
      {"\\x\\..\\..", "\\"},
      {"//server/share", "\\\\server\\share"},
      {"\\\\server\\share\\x\\..\\", "\\\\server\\share\\"},
      {"\\\\server\\share\\..\\..\\y", "\\\\server\\share\\y"},
      {"a\\..\\c:", ".\\c:"},
      {"\tD:\\Games\\EFT\\Logs\\\n", "D:\\Games\\EFT\\Logs"},
      {"C:\\Games\\Escape from Tarkov ", "C:\\Games\\Escape from Tarkov"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(clean(in), want) << "[" << in << "]";
}

TEST(WindowsPath, JoinCleansTheNonEmptyElements) {
  EXPECT_EQ(join({"C:\\Users\\me\\", "", "Documents", "Escape from Tarkov"}),
            "C:\\Users\\me\\Documents\\Escape from Tarkov");
  EXPECT_EQ(join("D:\\Games\\EFT", "Logs"), "D:\\Games\\EFT\\Logs");
  // With nothing to join the result stays empty, unlike clean(""), which gives ".".
  EXPECT_EQ(join("", ""), "");
  EXPECT_EQ(join("C:\\a", "..\\..\\b"), "C:\\b");
}

TEST(WindowsPath, BaseDirExtension) {
  const std::pair<std::string, std::string> bases[] = {
      {"a\\b", "b"}, {"a/b", "b"}, {"C:foo", "foo"}, {"foo\\", "foo"}, {"", "."}, {"C:\\", "\\"}, {"x", "x"}};
  for (const auto& [in, want] : bases) EXPECT_EQ(base(in), want) << in;
  EXPECT_EQ(dir("C:\\a\\b.png"), "C:\\a");
  EXPECT_EQ(dir("C:\\b.png"), "C:\\");
  EXPECT_EQ(dir("\\\\srv\\share\\b.png"), "\\\\srv\\share\\");
  EXPECT_EQ(extension("C:\\a.b\\file.PNG"), ".PNG");
  EXPECT_EQ(extension("C:\\a.b\\file"), "");
}

TEST(WindowsPath, BareNames) {
  for (const char* good : {"2024-05-01[20-15] (0).png", "a", ".."}) EXPECT_TRUE(is_bare_name(good)) << good;
  // A separator or a drive prefix disqualifies a name; ".." has neither, so it counts as bare.
  for (const char* bad : {"", "a\\b", "a/b", "..\\x", "C:x", "C:", "x\\", "\\x", "\\\\srv\\share"}) {
    EXPECT_FALSE(is_bare_name(bad)) << bad;
  }
}

TEST(WindowsPath, RelativePaths) {
  EXPECT_EQ(relative("C:\\Logs", "C:\\Logs\\2024\\application.log"), "2024\\application.log");
  // Names compare without regard to case, and equal paths give ".".
  EXPECT_EQ(relative("C:\\Logs", "c:\\logs"), ".");
  EXPECT_EQ(relative("C:\\Logs", "C:\\Other\\x"), "..\\Other\\x");
  EXPECT_EQ(relative("C:\\", "C:\\x"), "x");
  EXPECT_EQ(relative("\\\\srv\\share", "\\\\srv\\share\\x"), "x");
  EXPECT_FALSE(relative("C:\\a", "D:\\a").has_value());
  EXPECT_FALSE(relative("C:\\a", "a").has_value());
}

TEST(WindowsPath, Volumes) {
  EXPECT_EQ(volume_length("C:\\x"), 2u);
  // The share belongs to the volume: 2 + 6 + 1 + 5 = 14 characters.
  EXPECT_EQ(volume_length("\\\\server\\share\\x"), 14u);
  EXPECT_EQ(volume_length("\\\\server"), 0u);
  EXPECT_EQ(volume_length("\\x"), 0u);
  EXPECT_TRUE(is_absolute("C:\\x"));
  EXPECT_FALSE(is_absolute("C:x"));
  // The explicit length keeps the text after the NUL, where a plain literal would end.
  EXPECT_TRUE(has_nul(std::string("C:\\a\0b", 6)));
}

}  // namespace
}  // namespace brannock::winpath

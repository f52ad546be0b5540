/*
 * Checks which log files a scan picks, from the name alone up to whole folder walks. The
 * classifier is tested with fixed names and then against regular expressions over generated ones.
 * Path cleaning is tested apart from the collection that relies on it. The collection tests build
 * an in-memory file system, run either the full walk or the targeted mode, and compare order,
 * session keys and file details.
 */
#include "logs/log_files.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <cctype>

#include "fs/memory_file_system.h"

namespace brannock::logs {
namespace {

// The family word needs a start or a non-alphanumeric byte before it, and only "_" may open a
// suffix: "application_000.log" counts, "application-1.log" does not. The last name is split into
// two literals because "b" would otherwise be read as another hex digit of the escape.
TEST(LogFilesTest, ClassifiesByNameAndExtension) {
  struct Case {
    const char* name;
    const char* family;
  } cases[] = {
      {"application.log", "application"},
      {"my application_000.log", "application"},
      {"Application.LOG", "application"},
      {"APPLICATION_2.log", "application"},
      {"2024.05.01_18-00-00_0.14.1 application_000.log", "application"},
      {"Backend.LOG", "backend"},
      {"backend_0 copy.log", "backend"},
      {"push_notifications.log", "push-notifications"},
      {"push notifications_2.log", "push-notifications"},
      {"push-notifications.log", "push-notifications"},
      {"xapplication.log", ""},
      {"preapplication.log", ""},
      {"application.log.old", ""},
      {"application.log.1", ""},
      {"backend.txt", ""},
      {"pushnotifications.log", ""},
      {"application-1.log", ""},
      {"\xff"
       "backend.log",
       "backend"},
  };
  for (const Case& c : cases) EXPECT_EQ(classify_log_file(c.name), c.family) << c.name;
}

// The family patterns as regular expressions, over bytes: the classifier
// must agree with them on every generated name.
TEST(LogFilesTest, ClassifierAgreesWithTheFamilyPatterns) {
  // Latin-1 makes every byte one character, so lone bytes such as 0xFF can match the negated
  // classes as they do in the bytewise classifier.
  RE2::Options latin1;
  latin1.set_encoding(RE2::Options::EncodingLatin1);
  const RE2 application(R"((?i)(^|[^a-z0-9])application(?:_[^\\/]*)?\.log$)", latin1);
  const RE2 backend(R"((?i)(^|[^a-z0-9])backend(?:_[^\\/]*)?\.log$)", latin1);
  const RE2 push(R"((?i)(^|[^a-z0-9])push[-_ ]notifications(?:_[^\\/]*)?\.log$)", latin1);
  const auto by_pattern = [&](const std::string& name) -> std::string {
    const std::size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? "" : name.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext != ".log") return "";
    // Tried in the classifier's own order, since a name that fits two families belongs to the
    // first.
    if (RE2::PartialMatch(name, application)) return "application";
    if (RE2::PartialMatch(name, backend)) return "backend";
    if (RE2::PartialMatch(name, push)) return "push-notifications";
    return "";
  };
  // "x", "1" and "app" put a letter or digit right before the word and so block a match there; the
  // high bytes count as separators.
  const char* prefixes[] = {"", "x", "1", "_", " ", "-", ".", "\xff", "\xc0", "a b ", "\n", "app"};
  const char* words[] = {"application",
                         "APPLICATION",
                         "Backend",
                         "backenD",
                         "push-notifications",
                         "Push_Notifications",
                         "push notifications",
                         "push.notifications",
                         "pushnotifications",
                         "applicatio",
                         "backend_backend"};
  // A suffix may hold dots, line breaks and high bytes but no slash or backslash: "_a.log" can
  // match before ".log", "_x/y" cannot.
  const char* middles[] = {"", "_", "_000", "_a.log", "_x\\y", "_x/y", "-000", "000", " _1", "_\n", "_\xe9", ".log_1"};
  const char* endings[] = {".log", ".LOG", ".Log", ".log.1", ".txt", "log", ".log ", ".l0g"};
  int checked = 0;
  for (const char* p : prefixes) {
    for (const char* w : words) {
      for (const char* m : middles) {
        for (const char* e : endings) {
          const std::string name = std::string(p) + w + m + e;
          EXPECT_EQ(std::string(classify_log_file(name)), by_pattern(name)) << name;
          ++checked;
        }
      }
    }
  }
  // The lists give 12 * 11 * 12 * 8 = 12,672 names; the bound catches a list that is cut down by
  // mistake.
  EXPECT_GT(checked, 10000);
}

// One leading slash is taken as relative to the root, two as a network share. ".." is judged after
// cleaning: "a/../b.log" stays inside, "sub/../../x.log" leaves, and "sub/.." is refused because
// it names the root itself.
TEST(LogFilesTest, SafeRelativePaths) {
  struct Case {
    const char* value;
    const char* relative;  // nullptr: rejected
  } cases[] = {
      {"sub/application.log", "sub/application.log"},
      {"/sub/application.log", "sub/application.log"},
      {"sub\\application.log", "sub/application.log"},
      {"./sub/application.log", "sub/application.log"},
      {"  a//b/./c.log ", "a/b/c.log"},
      {"a/../b.log", "b.log"},
      {"../x.log", nullptr},
      {"..\\x.log", nullptr},
      {"sub/../../x.log", nullptr},
      {"C:\\Logs\\x.log", nullptr},
      {"C:/x.log", nullptr},
      {"\\\\server\\share\\x.log", nullptr},
      {"//server/share/x.log", nullptr},
      {".", nullptr},
      {"", nullptr},
      {"sub/..", nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<SafeRelativePath> p = safe_relative_log_path(R"(C:\Logs)", c.value);
    if (c.relative == nullptr) {
      EXPECT_FALSE(p.has_value()) << c.value;
    } else {
      ASSERT_TRUE(p.has_value()) << c.value;
      EXPECT_EQ(p->relative, c.relative) << c.value;
      // The full path must be the root joined with the same relative path, written with
      // backslashes.
      EXPECT_EQ(
          p->path, std::string(R"(C:\Logs\)") +
                       [&] {
                         std::string s = c.relative;
                         for (char& ch : s) ch = ch == '/' ? '\\' : ch;
                         return s;
                       }())
          << c.value;
    }
  }
}

TEST(LogFilesTest, FullWalkOrdersByTimeThenPathAndKeysSessions) {
  fs::MemoryFileSystem fs;
  // Shares time 200 with log_a's backend.log and is added first, so only the path comparison can
  // put it second of the two.
  fs.add_file(R"(C:\Logs\log_b\backend.log)", "", 200);
  fs.add_file(R"(C:\Logs\log_a\sub\application.log)", "", 100);
  fs.add_file(R"(C:\Logs\log_a\backend.log)", "", 200);
  fs.add_file(R"(C:\Logs\application.log)", "", 300);
  fs.add_file(R"(C:\Logs\log_a\notes.txt)", "", 1);
  // With time 1 this file would lead the list if its folder could be read.
  fs.add_file(R"(C:\Logs\log_c\application.log)", "", 1);
  fs.fail_list(R"(C:\Logs\log_c)");                       // unreadable directories are skipped
  fs.add_directory(R"(C:\Logs\push_notifications.log)");  // a directory is never a file

  // The blanks, forward slashes and trailing slash must be gone from the paths in the result.
  halvane::Result<CollectedLogFiles> c = collect_log_files(fs, " C:/Logs/ ", {});
  ASSERT_TRUE(c);
  std::vector<std::pair<std::string, std::string>> got;
  for (const LogFile& f : c->files) got.emplace_back(f.relative_path, f.session_key);
  const std::vector<std::pair<std::string, std::string>> want = {
      {"log_a/sub/application.log", "log_a/sub"},
      {"log_a/backend.log", "log_a"},
      {"log_b/backend.log", "log_b"},
      {"application.log", "__root__"},
  };
  EXPECT_EQ(got, want);
  EXPECT_EQ(c->files[0].path, R"(C:\Logs\log_a\sub\application.log)");
  EXPECT_TRUE(c->targeted.empty());

  // A missing folder and a file given as the folder fail alike, before any walk starts.
  EXPECT_EQ(collect_log_files(fs, R"(C:\Missing)", {}).error().message, "folder is not accessible");
  EXPECT_EQ(collect_log_files(fs, R"(C:\Logs\application.log)", {}).error().message, "folder is not accessible");
}

TEST(LogFilesTest, LinkedFilesCarryTheirTargetsDetailsAndLinkedDirectoriesAreNotEntered) {
  fs::MemoryFileSystem fs;
  fs.add_file(R"(C:\Elsewhere\real.log)", "0123456789", 50);
  fs.add_file(R"(C:\Elsewhere\dir\backend.log)", "", 1);
  fs.add_directory(R"(C:\Logs\s)");
  // The family comes from the link's name; "real.log" itself belongs to none.
  fs.add_symlink(R"(C:\Logs\s\backend.log)", R"(C:\Elsewhere\real.log)");
  // Entering this link would add a second backend.log to the result.
  fs.add_symlink(R"(C:\Logs\linked)", R"(C:\Elsewhere\dir)");
  halvane::Result<CollectedLogFiles> c = collect_log_files(fs, R"(C:\Logs)", {});
  ASSERT_TRUE(c);
  ASSERT_EQ(c->files.size(), 1u);
  EXPECT_EQ(c->files[0].relative_path, "s/backend.log");
  EXPECT_EQ(c->files[0].size, 10);  // the target's size, since reads go through the link
  EXPECT_EQ(c->files[0].mtime_ns, 50);
}

TEST(LogFilesTest, TargetedModeKeepsRequestOrderAndDropsRepeats) {
  fs::MemoryFileSystem fs;
  fs.add_file(R"(C:\Logs\sub\application.log)", "abc", 5);
  fs.add_file(R"(C:\Logs\backend.log)", "", 1);
  fs.add_file(R"(C:\Logs\notes.txt)", "", 1);
  fs.add_directory(R"(C:\Logs\dir.log)");
  // The first three spellings clean to one relative path, and repeats are recognised by that
  // cleaned form.
  halvane::Result<CollectedLogFiles> c =
      collect_log_files(fs, R"(C:\Logs)",
                        {"/sub/application.log", "sub\\application.log", "./sub/application.log", "backend.log",
                         "../escape.log", "gone/backend.log", "notes.txt", "dir.log"});
  ASSERT_TRUE(c);
  ASSERT_EQ(c->files.size(), 2u);
  EXPECT_EQ(c->files[0].relative_path, "sub/application.log");
  EXPECT_EQ(c->files[0].size, 3);
  EXPECT_EQ(c->files[1].session_key, "__root__");
  // Paths are listed here before the file is looked up, so a missing file, a foreign name and a
  // directory stay in. Only the path that leaves the root is absent.
  const std::vector<std::string> targeted = {"sub/application.log", "backend.log", "gone/backend.log", "notes.txt",
                                             "dir.log"};
  EXPECT_EQ(c->targeted, targeted);
}

TEST(LogFilesTest, FileCountCap) {
  // The cap is tested on both sides: the walk stops when a matching name turns up while 5000 files
  // are already held.
  for (const int count : {5000, 5001}) {
    fs::MemoryFileSystem fs;
    for (int i = 0; i < count; ++i) {
      // Spread over 50 folders, so the count has to run across the whole walk and not per folder.
      fs.add_file("C:\\Logs\\s" + std::to_string(i % 50) + "\\backend_" + std::to_string(i) + ".log", "");
    }
    // Its name has no family, so it is skipped before the cap is checked, and the run with 5000
    // log files still passes.
    fs.add_file(R"(C:\Logs\s0\unrelated.txt)", "");  // not counted
    halvane::Result<CollectedLogFiles> c = collect_log_files(fs, R"(C:\Logs)", {});
    if (count == 5000) {
      ASSERT_TRUE(c);
      EXPECT_EQ(c->files.size(), 5000u);
    } else {
      // Going over the limit gives an error in place of a shortened list.
      ASSERT_FALSE(c);
      EXPECT_EQ(c.error().message, "relevant log file limit exceeded");
    }
  }
}

}  // namespace
}  // namespace brannock::logs

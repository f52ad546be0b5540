/*
 * Checks the installer command line, the splitting of executable paths and the folder and name
 * checks against literal expected values. Windows paths are plain strings here, so those rows run
 * on other platforms too.
 */
#include "standard_update/installer_command.h"

#include <gtest/gtest.h>

namespace halvane::updater {
namespace {

// The folder stays unquoted even with a space in it. In the second row it ends in a backslash,
// which needs no escaping because no closing quote follows.
TEST(InstallerCommand, WindowsCommandLineKeepsTheFolderRaw) {
  struct Case {
    const char* installer;
    const char* folder;
    const char* line;
  } cases[] = {
      {R"(C:\Users\u\AppData\Local\app\standard-update\pending.exe)", R"(C:\Program Files\App)",
       R"("C:\Users\u\AppData\Local\app\standard-update\pending.exe" /P /UPDATE /R /D=C:\Program Files\App)"},
      {R"(C:\c\pending.exe)", R"(C:\)", R"("C:\c\pending.exe" /P /UPDATE /R /D=C:\)"},
  };
  for (const auto& c : cases) EXPECT_EQ(windows_installer_command_line(c.installer, c.folder), c.line);
  EXPECT_EQ(installer_arguments("/opt/Halvane App"),
            (std::vector<std::string>{"/P", "/UPDATE", "/R", "/D=/opt/Halvane App"}));
}

// The rows pair an ordinary folder with a root for each path style; a root keeps its separator, so
// "/halvane-desktop" gives "/" and not an empty folder.
TEST(InstallerCommand, ProgramFolderOfTheExecutable) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
  } cases[] = {
      {R"(C:\Program Files\App\halvane-desktop.exe)", R"(C:\Program Files\App)", "halvane-desktop.exe"},
      {R"(C:\halvane-desktop.exe)", R"(C:\)", "halvane-desktop.exe"},
      {"/opt/halvane/halvane-desktop", "/opt/halvane", "halvane-desktop"},
      {"/halvane-desktop", "/", "halvane-desktop"},
  };
  for (const auto& c : cases) {
    auto loc = split_executable_path(c.path);
    ASSERT_TRUE(loc.has_value()) << c.path;
    EXPECT_EQ(loc->folder, c.folder);
    EXPECT_EQ(loc->file_name, c.name);
  }
  // A bare file name has no separator and therefore no folder to report.
  EXPECT_FALSE(split_executable_path("halvane-desktop").has_value());
}

TEST(InstallerCommand, UsableFoldersAndNameComparison) {
  EXPECT_TRUE(is_usable_program_folder("/opt/Halvane App"));
  for (const char* bad : {"", "/opt/a\"b", "/opt/a\rb", "/opt/a\nb"}) EXPECT_FALSE(is_usable_program_folder(bad));
  EXPECT_TRUE(equals_ignoring_ascii_case("HALVANE-DESKTOP", "halvane-desktop"));
  // The trailing space makes the lengths differ, which is enough to refuse before comparing
  // characters.
  EXPECT_FALSE(equals_ignoring_ascii_case("halvane-desktop ", "halvane-desktop"));
  EXPECT_FALSE(equals_ignoring_ascii_case("halvane_desktop", "halvane-desktop"));
}

}  // namespace
}  // namespace halvane::updater

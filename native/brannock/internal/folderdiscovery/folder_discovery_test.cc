/*
 * Checks folder discovery from end to end against an in-memory file system and fake environment
 * and registry. Most tests fill the fakes, compare the number of raw candidates with the list that
 * survives discovery, and so cover both gathering and filtering. The rest test single steps: the
 * retry after a failed lookup, the cap on registry names and the reading of the launcher's
 * settings.
 */
#include "folderdiscovery/folder_discovery.h"

#include <gtest/gtest.h>

#include "fs/memory_file_system.h"
#include "platform/fakes.h"

namespace brannock::folderdiscovery {
namespace {

using platform::KnownFolder;
using platform::RegistryRoot;

// Repeats the keys that are local to eft_install_locations_from_registry. The two must agree, or
// the fake entries below are not looked up at all.
constexpr char kUninstall[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr char kUninstall32[] = "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// FolderCandidate has no equality operator, so the lists are turned into pairs that EXPECT_EQ can
// compare and print.
std::vector<std::pair<std::string, std::string>> pairs(const std::vector<FolderCandidate>& list) {
  std::vector<std::pair<std::string, std::string>> out;
  out.reserve(list.size());
  for (const auto& c : list) out.emplace_back(c.path, c.source);
  return out;
}

// Wrong case, an empty kind and a leading space are all refused, since the kind is neither trimmed
// nor folded.
TEST(DiscoverFolders, RejectsOtherKinds) {
  fs::MemoryFileSystem files;
  platform::FakeEnvironment env;
  platform::FakeRegistry registry;
  for (const char* kind : {"Screenshots", "", "LOGS", " logs"}) {
    EXPECT_EQ(discover_folders(kind, env, registry, files).error().message, "unsupported folder discovery kind");
  }
  // A valid kind that finds nothing gives an empty list, not an error.
  EXPECT_TRUE(discover_folders("logs", env, registry, files)->empty());
}

TEST(DiscoverFolders, ScreenshotSourcesInOrderWithDuplicatesDropped) {
  fs::MemoryFileSystem files;
  platform::FakeEnvironment env;
  platform::FakeRegistry registry;
  // The same folder as the Documents one below, written with forward slashes, other case, outer
  // spaces and a trailing backslash. Cleaning and lower-casing must make the two equal.
  env.variables["EFT_SCREENSHOTS_DIR"] = "  c:/users/me/documents/escape from tarkov/screenshots\\ ";
  env.known[KnownFolder::kDocuments] = "C:\\Users\\me\\Documents";
  env.known[KnownFolder::kOneDriveDocuments] = "C:\\Users\\me\\OneDrive\\Documents";
  env.variables["USERPROFILE"] = "C:\\Users\\you";
  env.variables["OneDrive"] = "C:\\Users\\me\\OneDrive";  // same as the known folder
  env.variables["OneDriveCommercial"] = "D:\\Work";
  // Set but empty, so it must add no candidate.
  env.variables["OneDriveConsumer"] = "";
  env.home = "C:\\Users\\you";  // same as USERPROFILE
  files.add_directory("C:\\Users\\me\\Documents\\Escape from Tarkov\\Screenshots");
  files.add_directory("C:\\Users\\me\\OneDrive\\Documents\\Escape from Tarkov\\Screenshots");
  files.add_directory("C:\\Users\\you\\Documents\\Escape from Tarkov\\Screenshots");
  files.add_directory("D:\\Work\\Documents\\Escape from Tarkov\\Screenshots");

  auto raw = screenshot_folder_candidates(env);
  // One from the variable, two from known folders, one from USERPROFILE, two from the OneDrive
  // variables that are not empty, and one from the home directory.
  EXPECT_EQ(raw.size(), 7u);
  auto found = discover_folders("screenshots", env, registry, files);
  ASSERT_TRUE(found.ok());
  // Three of the seven are repeats: Documents, the OneDrive variable and the home directory. The
  // first path keeps the variable's lower-case spelling because it was accepted first.
  EXPECT_EQ(pairs(*found), (std::vector<std::pair<std::string, std::string>>{
                               {"c:\\users\\me\\documents\\escape from tarkov\\screenshots", "environment"},
                               {"C:\\Users\\me\\OneDrive\\Documents\\Escape from Tarkov\\Screenshots", "onedrive"},
                               {"C:\\Users\\you\\Documents\\Escape from Tarkov\\Screenshots", "profile"},
                               {"D:\\Work\\Documents\\Escape from Tarkov\\Screenshots", "onedrive"},
                           }));
  // The 93 characters are the first item and the comma after it, enough to pin the member order
  // and the doubled backslashes.
  EXPECT_EQ(json::write(to_json(*found)).substr(0, 93),
            R"([{"path":"c:\\users\\me\\documents\\escape from tarkov\\screenshots","source":"environment"},)");
}

// Fails the first status lookup only, as a folder that appears meanwhile would.
class FirstStatFails : public fs::MemoryFileSystem {
 public:
  halvane::Result<fs::FileStatus> stat(std::string_view path) const override {
    if (!failed_) {
      failed_ = true;
      return halvane::fail("The system cannot find the file specified.");
    }
    return MemoryFileSystem::stat(path);
  }

 private:
  // Mutable because stat is const but has to remember that it already failed.
  mutable bool failed_ = false;
};

TEST(DiscoverFolders, AMissingCandidateDoesNotBlockALaterTwin) {
  FirstStatFails files;
  files.add_directory("C:\\Real");
  // The first entry uses up the one failed lookup. It cleans to "C:\real", which has the same key
  // as "C:\Real", so the last entry survives only if that key was not recorded. The blank and "."
  // entries must drop out.
  std::vector<FolderCandidate> list = {{"C:\\real\\", "first"}, {"   ", "blank"}, {".", "dot"}, {"C:\\Real", "second"}};
  EXPECT_EQ(pairs(existing_folder_candidates(list, files)),
            (std::vector<std::pair<std::string, std::string>>{{"C:\\Real", "second"}}));
}

// Runs every log source at once. The two uninstall keys not set up here, the 32-bit one of the
// user and the plain one of the machine, must simply add nothing.
TEST(DiscoverFolders, LogSourcesRegistryLauncherAndDrives) {
  fs::MemoryFileSystem files;
  platform::FakeEnvironment env;
  platform::FakeRegistry registry;
  env.variables["EFT_LOGS_DIR"] = " \t ";  // blank: ignored
  env.known[KnownFolder::kRoamingAppData] = "C:\\Users\\me\\AppData\\Roaming";
  registry.keys.push_back({RegistryRoot::kCurrentUser, kUninstall, {"Other", "EFT", "Broken", "Arena"}, {}, true});
  // Has a good location but another program's name, so the name test alone must turn it away.
  registry.keys.push_back({RegistryRoot::kCurrentUser,
                           std::string(kUninstall) + "\\Other",
                           {},
                           {{"DisplayName", "Notepad"}, {"InstallLocation", "C:\\Notepad"}},
                           true});
  registry.keys.push_back({RegistryRoot::kCurrentUser,
                           std::string(kUninstall) + "\\EFT",
                           {},
                           {{"DisplayName", "Escape From Tarkov"}, {"InstallLocation", "D:\\Games\\EFT"}},
                           true});
  // Name and location would both pass, but the entry is set up not to open, so "E:\X" must not
  // turn up.
  registry.keys.push_back({RegistryRoot::kCurrentUser,
                           std::string(kUninstall) + "\\Broken",
                           {},
                           {{"DisplayName", "Escape from Tarkov"}, {"InstallLocation", "E:\\X"}},
                           false});
  // The name matches once hyphen, underscore and space are removed, so it is the blank location
  // that rules this entry out.
  registry.keys.push_back({RegistryRoot::kCurrentUser,
                           std::string(kUninstall) + "\\Arena",
                           {},
                           {{"DisplayName", "Escape_from-Tarkov Arena"}, {"InstallLocation", "  "}},
                           true});
  registry.keys.push_back({RegistryRoot::kLocalMachine, kUninstall32, {"BSG"}, {}, true});
  registry.keys.push_back(
      {RegistryRoot::kLocalMachine,
       std::string(kUninstall32) + "\\BSG",
       {},
       {{"DisplayName", "escape from tarkov"}, {"InstallLocation", "C:\\Battlestate Games\\Escape from Tarkov"}},
       true});
  // Upper-case member name, spaces around the path and text after the object must all be
  // tolerated; the root comes out as "F:\BSG".
  files.add_file("C:\\Users\\me\\AppData\\Roaming\\Battlestate Games\\BsgLauncher\\settings",
                 R"({"GAMESROOTDIR":"  F:\\BSG  ","other":[1,2]} trailing)");
  for (const char* dir :
       {"D:\\Games\\EFT\\Logs", "C:\\Battlestate Games\\Escape from Tarkov\\Logs", "F:\\BSG\\Escape from Tarkov\\Logs",
        "F:\\BSG\\Logs", "Z:\\Battlestate Games\\Escape from Tarkov\\Logs"}) {
    files.add_directory(dir);
  }
  auto raw = logs_folder_candidates(env, registry, files);
  // Two installations, two launcher paths and 24 drive letters. The blank variable adds nothing.
  EXPECT_EQ(raw.size(), 2u + 2u + 24u);
  // Index 4 is the first drive guess, right after the four more specific candidates.
  EXPECT_EQ(raw[4].path, "C:\\Battlestate Games\\Escape from Tarkov\\Logs");
  EXPECT_EQ(raw.back().path, "Z:\\Battlestate Games\\Escape from Tarkov\\Logs");
  auto found = discover_folders("logs", env, registry, files);
  // The C: folder is both an installation and a standard guess; it appears once, under the earlier
  // label. Z: shows that the drive loop reaches its last letter.
  EXPECT_EQ(pairs(*found), (std::vector<std::pair<std::string, std::string>>{
                               {"D:\\Games\\EFT\\Logs", "installation"},
                               {"C:\\Battlestate Games\\Escape from Tarkov\\Logs", "installation"},
                               {"F:\\BSG\\Escape from Tarkov\\Logs", "launcher"},
                               {"F:\\BSG\\Logs", "launcher"},
                               {"Z:\\Battlestate Games\\Escape from Tarkov\\Logs", "standard"},
                           }));
}

TEST(DiscoverFolders, RegistryEnumerationIsCapped) {
  platform::FakeRegistry registry;
  std::vector<std::string> names;
  // Each of the 5000 entries would match and has its own location, so the size of the result tells
  // how many names were looked at.
  for (int i = 0; i < 5000; ++i) {
    names.push_back("k" + std::to_string(i));
    registry.keys.push_back({RegistryRoot::kCurrentUser,
                             std::string(kUninstall) + "\\k" + std::to_string(i),
                             {},
                             {{"DisplayName", "Escape from Tarkov"}, {"InstallLocation", "C:\\G" + std::to_string(i)}},
                             true});
  }
  registry.keys.push_back({RegistryRoot::kCurrentUser, kUninstall, names, {}, true});
  // 4096 of the 5000 come back: the limit cuts the list short without turning it into an error.
  EXPECT_EQ(eft_install_locations_from_registry(registry).size(), kUninstallSubkeyLimit);
}

TEST(LauncherSettings, FirstValueWithinTheReadLimit) {
  EXPECT_EQ(launcher_game_root_from_settings(R"({"gamesRootDir":"D:\\Games"})"), "D:\\Games");
  // Member names are matched without regard to case, and the later of two wins.
  EXPECT_EQ(launcher_game_root_from_settings(R"({"gamesRootDir":"a","GamesRootDir":"b"})"), "b");
  EXPECT_EQ(launcher_game_root_from_settings(R"({"gamesRootDir":"   "})"), "");
  // A value of another type counts as no root.
  EXPECT_EQ(launcher_game_root_from_settings(R"({"gamesRootDir":5})"), "");
  // A byte order mark in front is not skipped, so the text does not parse.
  EXPECT_EQ(launcher_game_root_from_settings("\xEF\xBB\xBF{\"gamesRootDir\":\"D:\\\\G\"}"), "");
  // The string is whole but the object is never closed, and half an object yields nothing.
  EXPECT_EQ(launcher_game_root_from_settings(R"({"gamesRootDir":"D:\\G")"), "");  // cut off
  EXPECT_EQ(launcher_game_root_from_settings("not json"), "");

  // A file larger than the limit whose first value ends inside it is read.
  fs::MemoryFileSystem files;
  platform::FakeEnvironment env;
  env.known[KnownFolder::kRoamingAppData] = "C:\\AppData";
  // The spaces alone are twice the limit, so the read ends among them and the stray brace at the
  // end is not seen.
  std::string big = R"({"gamesRootDir":"G:\\Games"})" + std::string(2 * kLauncherSettingsReadLimit, ' ') + "{";
  files.add_file("C:\\AppData\\Battlestate Games\\BsgLauncher\\settings", big);
  EXPECT_EQ(eft_launcher_game_root(env, files), "G:\\Games");
  // A value cut off by the limit gives no root.
  std::string cut = R"({"x":")" + std::string(kLauncherSettingsReadLimit, 'a') + R"(","gamesRootDir":"G:\\Games"})";
  // The long string starts after six characters and runs past the limit, so the first value is
  // incomplete and the later gamesRootDir is not reached.
  files.add_file("C:\\AppData\\Battlestate Games\\BsgLauncher\\settings", cut);
  EXPECT_EQ(eft_launcher_game_root(env, files), "");
  // A failed read ends the same way as absent settings, with an empty root.
  files.fail_read("C:\\AppData\\Battlestate Games\\BsgLauncher\\settings");
  EXPECT_EQ(eft_launcher_game_root(env, files), "");
}

}  // namespace
}  // namespace brannock::folderdiscovery

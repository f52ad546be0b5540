#pragma once

// Where the game's screenshot and log folders usually are, best guess first.

#include <string>
#include <string_view>
#include <vector>

#include "fs/file_system.h"
#include "platform/platform.h"

namespace brannock::folderdiscovery {

inline constexpr std::size_t kLauncherSettingsReadLimit = 1'048'576;
inline constexpr std::size_t kUninstallSubkeyLimit = 4096;

struct FolderCandidate {
  std::string path;
  std::string source;
};

// Adds nothing when the path is empty or white space only.
void append_folder_candidate(std::vector<FolderCandidate>& list, std::string path, std::string_view source);

std::vector<FolderCandidate> screenshot_folder_candidates(const platform::Environment& env);
std::vector<FolderCandidate> logs_folder_candidates(const platform::Environment& env,
                                                    const platform::Registry& registry, const fs::FileSystem& files);

// Install locations of uninstall entries whose display name names the game.
std::vector<std::string> eft_install_locations_from_registry(const platform::Registry& registry);

// "gamesRootDir" of the launcher's settings text, trimmed, or "".
std::string launcher_game_root_from_settings(std::string_view settings_prefix);
std::string eft_launcher_game_root(const platform::Environment& env, const fs::FileSystem& files);

}  // namespace brannock::folderdiscovery

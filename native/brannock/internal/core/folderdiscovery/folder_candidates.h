#pragma once

// Where the game's screenshot and log folders usually are, best guess first.

#include <string>
#include <string_view>
#include <vector>

#include "core/fs/file_system.h"
#include "core/platform/platform.h"

namespace brannock::folderdiscovery {

inline constexpr std::size_t kLauncherSettingsReadLimit = 1'048'576;
inline constexpr std::size_t kUninstallSubkeyLimit = 4096;

struct FolderCandidate {
  std::string path;
  std::string source;
};

// Adds nothing when the path is empty or white space only.
void AppendFolderCandidate(std::vector<FolderCandidate>& list, std::string path, std::string_view source);

std::vector<FolderCandidate> ScreenshotFolderCandidates(const platform::Environment& env);
std::vector<FolderCandidate> LogsFolderCandidates(const platform::Environment& env,
                                                  const platform::Registry& registry,
                                                  const fs::FileSystem& files);

// Install locations of uninstall entries whose display name names the game.
std::vector<std::string> EftInstallLocationsFromRegistry(const platform::Registry& registry);

// "gamesRootDir" of the launcher's settings text, trimmed, or "".
std::string LauncherGameRootFromSettings(std::string_view settings_prefix);
std::string EftLauncherGameRoot(const platform::Environment& env, const fs::FileSystem& files);

}  // namespace brannock::folderdiscovery

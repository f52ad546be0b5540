/*
 * Collects the paths where the game's screenshots and logs may lie, from environment variables,
 * known folders, uninstall entries, the launcher's settings and fixed locations. Each source adds
 * to one list in order of preference, with a label saying where the path came from. Sources that
 * are absent or unreadable add nothing and raise no error. The lists may hold duplicates and paths
 * that do not exist; existing_folder_candidates sorts those out afterwards.
 */
#include "folderdiscovery/folder_candidates.h"

#include "fs/windows_path.h"
#include "json/json.h"

namespace brannock::folderdiscovery {

namespace {

std::string env_value(const platform::Environment& env, std::string_view name) {
  // An unset variable and an empty one look the same to the callers.
  return env.variable(name).value_or("");
}

// Lower case, then spaces, hyphens and underscores removed.
std::string normalize_display_name(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == ' ' || c == '-' || c == '_') continue;
    // ASCII letters only, so the bytes of other UTF-8 characters stay intact.
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

}  // namespace

void append_folder_candidate(std::vector<FolderCandidate>& list, std::string path, std::string_view source) {
  if (winpath::is_blank(path)) return;
  list.push_back({std::move(path), std::string(source)});
}

std::vector<FolderCandidate> screenshot_folder_candidates(const platform::Environment& env) {
  std::vector<FolderCandidate> list;
  std::string from_env = env_value(env, "EFT_SCREENSHOTS_DIR");
  if (!winpath::is_blank(from_env)) append_folder_candidate(list, from_env, "environment");
  if (auto docs = env.known_folder(platform::KnownFolder::kDocuments)) {
    append_folder_candidate(list, winpath::join({*docs, "Escape from Tarkov", "Screenshots"}), "documents");
  }
  // This known folder is already the Documents folder inside OneDrive, so no "Documents" part is
  // added. The variables read further down name the OneDrive root and do need it.
  if (auto onedrive = env.known_folder(platform::KnownFolder::kOneDriveDocuments)) {
    append_folder_candidate(list, winpath::join({*onedrive, "Escape from Tarkov", "Screenshots"}), "onedrive");
  }
  std::string profile = env_value(env, "USERPROFILE");
  // Must be tested before joining: with the fixed parts added the path would no longer be blank,
  // and append_folder_candidate would let it in.
  if (!profile.empty()) {
    append_folder_candidate(list, winpath::join({profile, "Documents", "Escape from Tarkov", "Screenshots"}),
                            "profile");
  }
  for (std::string_view name : {"OneDrive", "OneDriveConsumer", "OneDriveCommercial"}) {
    std::string root = env_value(env, name);
    if (root.empty()) continue;
    append_folder_candidate(list, winpath::join({root, "Documents", "Escape from Tarkov", "Screenshots"}), "onedrive");
  }
  // Often the same folder as USERPROFILE; the repeat is dropped later, when the candidates are
  // checked.
  if (auto home = env.home_directory()) {
    append_folder_candidate(list, winpath::join({*home, "Documents", "Escape from Tarkov", "Screenshots"}), "profile");
  }
  return list;
}

std::vector<std::string> eft_install_locations_from_registry(const platform::Registry& registry) {
  std::vector<std::string> locations;
  const platform::RegistryRoot roots[] = {platform::RegistryRoot::kCurrentUser, platform::RegistryRoot::kLocalMachine};
  // The second key is where 64-bit Windows keeps the entries of 32-bit programs. Both are read
  // under the current user first, then under the machine.
  const std::string_view keys[] = {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
                                   "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"};
  for (platform::RegistryRoot root : roots) {
    for (std::string_view key : keys) {
      // The limit counts the names of one key, so the four listings together may go beyond it.
      auto names = registry.subkey_names(root, key, kUninstallSubkeyLimit);
      if (!names.ok()) continue;
      for (const std::string& name : *names) {
        std::string path = std::string(key) + "\\" + name;
        if (!registry.open_for_query(root, path).ok()) continue;
        std::string display = registry.string_value(root, path, "DisplayName");
        std::string location = registry.string_value(root, path, "InstallLocation");
        // Searches inside the name instead of comparing it whole, so "Escape_from-Tarkov Arena",
        // which becomes "escapefromtarkovarena", matches too. A blank location is refused here
        // because the caller joins "Logs" to it, which would hide the blank.
        if (normalize_display_name(display).find("escapefromtarkov") != std::string::npos &&
            !winpath::is_blank(location)) {
          locations.push_back(location);
        }
      }
    }
  }
  return locations;
}

std::string launcher_game_root_from_settings(std::string_view settings_prefix) {
  // Takes the first JSON value and ignores what follows it, so a text cut off by the read limit
  // still works if that value ended before the cut.
  auto value = json::parse_prefix(settings_prefix);
  if (!value.ok() || !value->is_object()) return "";
  auto root = json::string_member(*value, "gamesRootDir");
  if (!root.ok() || winpath::is_blank(*root)) return "";
  return std::string(winpath::trim(*root));
}

std::string eft_launcher_game_root(const platform::Environment& env, const fs::FileSystem& files) {
  auto appdata = env.known_folder(platform::KnownFolder::kRoamingAppData);
  if (!appdata || appdata->empty()) return "";
  std::string settings = winpath::join({*appdata, "Battlestate Games", "BsgLauncher", "settings"});
  // Reads at most the first 1,048,576 bytes, however large the settings are.
  auto text = files.read(settings, 0, kLauncherSettingsReadLimit);
  if (!text.ok()) return "";
  return launcher_game_root_from_settings(*text);
}

std::vector<FolderCandidate> logs_folder_candidates(const platform::Environment& env,
                                                    const platform::Registry& registry, const fs::FileSystem& files) {
  std::vector<FolderCandidate> list;
  std::string from_env = env_value(env, "EFT_LOGS_DIR");
  if (!winpath::is_blank(from_env)) append_folder_candidate(list, from_env, "environment");
  for (const std::string& location : eft_install_locations_from_registry(registry)) {
    append_folder_candidate(list, winpath::join(location, "Logs"), "installation");
  }
  std::string root = eft_launcher_game_root(env, files);
  // The launcher's root may be the parent of the game folder or the game folder itself, so both
  // are tried: "F:\BSG" gives "F:\BSG\Escape from Tarkov\Logs" and then "F:\BSG\Logs".
  if (!root.empty()) {
    append_folder_candidate(list, winpath::join({root, "Escape from Tarkov", "Logs"}), "launcher");
    append_folder_candidate(list, winpath::join(root, "Logs"), "launcher");
  }
  // Adds 24 guesses, C to Z, without checking that the drives exist. They come last so that a more
  // specific source keeps its label when both name the same folder.
  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    std::string path = std::string(1, letter) + ":\\Battlestate Games\\Escape from Tarkov\\Logs";
    append_folder_candidate(list, path, "standard");
  }
  return list;
}

}  // namespace brannock::folderdiscovery

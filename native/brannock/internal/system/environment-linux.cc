/*
 * Answers questions about environment variables, the home folder and the user's special folders.
 * Folders are found as native paths first, from variables and then from files, and are turned into
 * Windows paths through the drive map as the last step. The Documents and application data lookups
 * both build on the same home and configuration folders.
 */
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "system/linux_platform.h"

namespace brannock::platform {

namespace {

std::optional<std::string> env_native(const char* name) {
  const char* v = std::getenv(name);
  // An empty value counts as unset here, so the callers move on to their fallback.
  // LinuxEnvironment::variable instead reports it as an empty string.
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::string(v);
}

}  // namespace

// The program is linked statically, where the C library's user database
// would have to load its lookup modules at run time: the home folder is read
// from the password file as its "files" source does.
std::optional<std::string> passwd_home(std::istream& passwd, unsigned uid) {
  const std::string wanted = std::to_string(uid);
  std::string line;
  while (std::getline(passwd, line)) {
    // name:password:uid:gid:comment:home:shell
    std::string_view rest = line;
    // Views into line, valid only until the next getline. For
    // "user:x:1000:1000::/home/user:/bin/sh", field 2 is "1000", field 4 is empty and field 5 is
    // "/home/user".
    std::string_view fields[7];
    std::size_t count = 0;
    while (count < 7) {
      const std::size_t colon = rest.find(':');
      fields[count++] = rest.substr(0, colon);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
    // Six fields are enough, since the shell is not needed. A matching entry with an empty home is
    // passed over and the search goes on.
    if (count >= 6 && fields[2] == wanted && !fields[5].empty()) return std::string(fields[5]);
  }
  return std::nullopt;
}

namespace {

// XDG_DOCUMENTS_DIR from user-dirs.dirs: a quoted value, "$HOME/..." or absolute.
std::optional<std::string> xdg_user_dir(const std::string& config_home, const std::string& home, std::string_view key) {
  std::ifstream in(config_home + "/user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    // The key must start the line and be followed directly by "=", so comments and longer key
    // names do not match.
    if (line.rfind(std::string(key) + "=", 0) != 0) continue;
    std::string value = line.substr(key.size() + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // Drops the five characters of "$HOME": with home "/home/user", "$HOME/Docs" becomes
    // "/home/user/Docs".
    if (value.rfind("$HOME", 0) == 0) return home + value.substr(5);
    if (!value.empty() && value[0] == '/') return value;
    // The first line with the key decides; a relative or empty value ends the search.
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> LinuxEnvironment::variable(std::string_view name) const {
  const char* v = std::getenv(std::string(name).c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

std::optional<std::string> LinuxEnvironment::home_native() const {
  if (auto home = env_native("HOME")) return home;
  std::ifstream passwd("/etc/passwd");
  // If the file cannot be opened, the first getline fails and the result is empty.
  return passwd_home(passwd, getuid());
}

std::optional<std::string> LinuxEnvironment::home_directory() const {
  auto home = home_native();
  if (!home) return std::nullopt;
  return drives_.to_windows(*home);
}

std::optional<std::string> LinuxEnvironment::known_folder(KnownFolder folder) const {
  auto home = home_native();
  std::optional<std::string> config = env_native("XDG_CONFIG_HOME");
  // Without a home, the configuration folder is still known when XDG_CONFIG_HOME is set, so the
  // application data case can succeed alone.
  if (!config && home) config = *home + "/.config";
  switch (folder) {
    case KnownFolder::kDocuments: {
      if (!home) return std::nullopt;
      std::optional<std::string> docs = config ? xdg_user_dir(*config, *home, "XDG_DOCUMENTS_DIR") : std::nullopt;
      return drives_.to_windows(docs.value_or(*home + "/Documents"));
    }
    case KnownFolder::kOneDriveDocuments:
      return std::nullopt;  // no such folder on this platform
    case KnownFolder::kRoamingAppData:
      if (!config) return std::nullopt;
      return drives_.to_windows(*config);
  }
  return std::nullopt;
}

}  // namespace brannock::platform

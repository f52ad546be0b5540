/*
 * Builds the installer's arguments and command line, and provides the string checks for the folder
 * named in them. A path is split into folder and file name; the folder can then be tested for
 * characters that would break the line, and the name compared. The functions work on text alone
 * and never look at the disk.
 */
#include "standard_update/installer_command.h"

namespace halvane::updater {

std::vector<std::string> installer_arguments(std::string_view program_folder) {
  return {"/P", "/UPDATE", "/R", "/D=" + std::string(program_folder)};
}

std::string windows_installer_command_line(std::string_view installer_path, std::string_view program_folder) {
  std::string line = "\"" + std::string(installer_path) + "\"";
  for (const auto& argument : installer_arguments(program_folder)) {
    line += ' ';
    line += argument;
  }
  return line;
}

std::optional<ExecutableLocation> split_executable_path(std::string_view path) {
  // One backslash marks the path as Windows style, where both separators count: "C:\a/b.exe"
  // splits at the "/". Otherwise a path is cut at "/" only.
  std::size_t sep = path.find_last_of(path.find('\\') != std::string_view::npos ? "\\/" : "/");
  if (sep == std::string_view::npos) return std::nullopt;
  ExecutableLocation loc;
  loc.file_name = std::string(path.substr(sep + 1));
  std::string_view folder = path.substr(0, sep);
  if (folder.empty()) {
    folder = path.substr(0, 1);  // "/halvane-desktop" lies in "/"
  } else if (folder.size() == 2 && folder[1] == ':') {
    // Without its backslash, "C:" would mean the current directory of that drive, not the root.
    folder = path.substr(0, 3);  // "C:\x.exe" lies in "C:\"
  }
  loc.folder = std::string(folder);
  return loc;
}

bool is_usable_program_folder(std::string_view folder) {
  return !folder.empty() && folder.find_first_of("\"\r\n") == std::string_view::npos;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Folding by hand keeps the result independent of the locale; bytes outside A-Z, such as those
    // of UTF-8 letters, must match exactly.
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace halvane::updater

// The installer's command line and the program folder it is pointed at.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvane::updater {

// The running program's executable file name (compared exactly for the
// install, case-insensitively when looking for other copies).
#ifdef _WIN32
inline constexpr std::string_view kDesktopExecutableName = "halvane-desktop.exe";
#else
inline constexpr std::string_view kDesktopExecutableName = "halvane-desktop";
#endif

// "/P", "/UPDATE", "/R", then "/D=<folder>" (raw, always last).
std::vector<std::string> installer_arguments(std::string_view program_folder);

// The Windows command line: the quoted installer path, then each argument
// after one space; the last one is appended raw, spaces and all.
std::string windows_installer_command_line(std::string_view installer_path, std::string_view program_folder);

// Splits an executable path into folder and file name. POSIX paths keep "/"
// for a file in the root; Windows paths ("C:\x\y.exe") keep "C:\" for a file
// in a drive's root. nullopt without a separator.
struct ExecutableLocation {
  std::string folder;
  std::string file_name;
};
std::optional<ExecutableLocation> split_executable_path(std::string_view path);

// A folder the installer can be pointed at: no double quote, CR or LF.
bool is_usable_program_folder(std::string_view folder);

// ASCII letters compared without case, everything else exactly.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace halvane::updater

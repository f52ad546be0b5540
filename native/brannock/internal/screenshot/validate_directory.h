#pragma once

#include <string>
#include <string_view>

#include "fs/file_system.h"
#include "halvane/result.h"

namespace brannock::screenshot {

inline constexpr std::string_view kFolderNotAccessible = "folder is not accessible";

// The folder check most commands share: the path trimmed and cleaned by
// Windows rules when it names an existing directory (links followed), else
// "folder is not accessible".
halvane::Result<std::string> validate_directory(const fs::FileSystem& files, std::string_view path);

}  // namespace brannock::screenshot

// store_profile_setup: the setup hook that gives a Store-package build's main
// window its web-view data folder under the package's local state.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "halvane/result.h"

namespace halvane::shell {

inline constexpr const char* kStoreWebviewDataDirectory = "Packages/Varnel.Halvane_4kq2hbtxr9w1m/LocalState/WebView";

struct WindowEntry {
  std::string label;
  bool create = true;  // created by the shell before the hook runs
  std::optional<std::string> data_directory;
  std::string title;
  int width = 0, height = 0, min_width = 0, min_height = 0;
  std::string url;  // page inside the application's own content
};

// Component-wise path equality: "/" and "\" both separate, repeated
// separators and "." components do not count, letter case does.
bool same_relative_path(std::string_view a, std::string_view b);

// Runs the hook over `windows` in order. `local_appdata` resolves the user's
// local data folder (nothing when it cannot); `create` builds a window with
// the given data folder and answers the builder's error text on failure.
Status store_profile_setup(
    const std::vector<WindowEntry>& windows, const std::function<std::optional<std::filesystem::path>()>& local_appdata,
    const std::function<std::optional<std::string>(const WindowEntry&, const std::filesystem::path&)>& create);

}  // namespace halvane::shell

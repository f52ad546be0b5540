// Generated game folders for the soak: a log folder that grows as a game
// session writes its logs, and screenshot folders that fill as a player
// takes screenshots, named in the game's screenshot format.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace halvane::soak {

class GameFolders {
 public:
  // Lays out `root`/logs (seeded from `log_fixture`) and two screenshot folders.
  GameFolders(const std::filesystem::path& root, const std::filesystem::path& log_fixture);

  const std::filesystem::path& logs() const { return logs_; }
  // The first is found through the environment, the second in the user's documents.
  const std::vector<std::filesystem::path>& screenshots() const { return screenshots_; }

  // A few application lines, and now and then a task notification.
  void append_log_lines();
  // A new session folder, as a game start writes.
  void new_session();
  // One screenshot in each folder; the oldest go once a folder holds `keep`.
  void take_screenshot(size_t keep);

  size_t log_lines() const { return log_lines_; }
  size_t screenshots_taken() const { return taken_; }

 private:
  std::filesystem::path logs_;
  std::vector<std::filesystem::path> screenshots_;
  std::filesystem::path session_;
  std::mt19937 random_{20240501};
  size_t log_lines_ = 0;
  size_t taken_ = 0;
  size_t events_ = 0;
};

}  // namespace halvane::soak

// A scratch folder removed with its contents when the test ends.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace halvane::updater::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, std::string_view bytes);
std::string base64(std::string_view bytes);
// Runs `command` through /bin/sh; true when it exits with 0.
bool run_shell(const std::string& command);
std::string shell_quote(std::string_view s);

}  // namespace halvane::updater::test

// An application handle for tests.
#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>

#include "standard_update/standard_updater.h"

namespace halvane::updater::test {

// Answers from the values given to the constructor; a nullopt data_dir plays the folder that
// cannot be resolved.
class FakeApp final : public UpdaterApp {
 public:
  explicit FakeApp(std::optional<std::filesystem::path> data_dir, std::string version = "0.1.9")
      : data_dir_(std::move(data_dir)), version_(std::move(version)) {}
  std::string version() const override { return version_; }
  std::optional<std::filesystem::path> local_data_dir() const override { return data_dir_; }
  void request_exit(int code) override { exit_code = code; }

  // Stays -1 until request_exit runs, which tells an exit with code 0 from no exit at all.
  std::atomic<int> exit_code{-1};

 private:
  std::optional<std::filesystem::path> data_dir_;
  std::string version_;
};

}  // namespace halvane::updater::test

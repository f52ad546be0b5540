/*
 * Checks that the URL opener starts the program named in HALVANE_URL_OPENER with the address as
 * one argument, and returns the system's error text when that program does not exist. The fixture
 * gives the tests a scratch directory and restores the variable afterwards.
 */
#include "bridge/url_opener.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "bridge/runtime.h"

namespace halvane::shell {
namespace {

namespace fs = std::filesystem;

class UrlOpener : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's directory.
    dir_ = fs::temp_directory_path() / ("halvane-opener-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    // An unset variable is kept apart from an empty one, so TearDown can restore either state.
    saved_ = getenv("HALVANE_URL_OPENER") ? std::optional<std::string>(getenv("HALVANE_URL_OPENER")) : std::nullopt;
  }
  void TearDown() override {
    if (saved_) setenv("HALVANE_URL_OPENER", saved_->c_str(), 1);
    else unsetenv("HALVANE_URL_OPENER");
    fs::remove_all(dir_);
  }
  fs::path dir_;
  std::optional<std::string> saved_;
};

TEST_F(UrlOpener, HandsTheAddressToTheConfiguredProgram) {
  fs::path log = dir_ / "opened.txt";
  fs::path browser = dir_ / "browser";
  // Written aside and renamed: once the log exists it is whole.
  std::ofstream(browser) << "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" << log.string() << ".tmp' && mv '" << log.string()
                         << ".tmp' '" << log.string() << "'\n";
  fs::permissions(browser, fs::perms::owner_all);
  setenv("HALVANE_URL_OPENER", browser.c_str(), 1);
  Runtime rt(1);
  EXPECT_EQ(open_with_system_handler(rt.io(), "https://example.com/a b?x=';rm -rf /"), std::nullopt);
  // The call may return before the script has finished, so this waits up to 1000 x 10 ms, about 10
  // seconds.
  for (int i = 0; i < 1000 && !fs::exists(log); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(log);
  std::string line;
  std::getline(in, line);
  // One argument, never parsed by a shell.
  EXPECT_EQ(line, "https://example.com/a b?x=';rm -rf /");
}

TEST_F(UrlOpener, MissingOpenerGivesTheSystemText) {
  setenv("HALVANE_URL_OPENER", (dir_ / "no-such-browser").c_str(), 1);
  Runtime rt(1);
  EXPECT_EQ(open_with_system_handler(rt.io(), "https://example.com/"), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace halvane::shell

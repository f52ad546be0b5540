#include "standard_update/install.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "standard_update/installer_command.h"
#include "standard_update/test_support/fake_app.h"
#include "standard_update/test_support/temp_dir.h"
#include "standard_update_cache/digest.h"
#include "standard_update_cache/operation_lock.h"

namespace halvane::updater {
namespace {

class FakePlatform final : public InstallPlatform {
 public:
  std::optional<std::vector<ProcessEntry>> list_processes() override { return processes; }
  long own_pid() override { return 100; }
  std::optional<std::string> executable_path() override { return exe; }
  int open_installer(const std::string& path) override { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }
  bool start_installer(int fd, const std::string& path, const std::vector<std::string>& arguments) override {
    started_fd_valid = ::fcntl(fd, F_GETFD) != -1;
    started_path = path;
    started_arguments = arguments;
    return start_ok;
  }

  std::optional<std::vector<ProcessEntry>> processes = std::vector<ProcessEntry>{{100, "halvane-desktop"}};
  std::optional<std::string> exe = "/opt/Halvane App/halvane-desktop";
  bool start_ok = true;
  bool started_fd_valid = false;
  std::string started_path;
  std::vector<std::string> started_arguments;
};

class Install : public ::testing::Test {
 public:
  void SetUp() override {
    std::filesystem::create_directories(cache_);
    test::write_file(cache_ / "pending.exe", installer_);
    descriptor_ = Descriptor{"1.4.0", 3, "https://h/x", installer_.size(), sha256_hex(installer_)};
    **updater_.prepared_update.try_take() = PreparedUpdate{descriptor_, cache_ / "pending.exe"};
  }
  CommandAnswer install(std::string_view version = "1.4.0") {
    return install_standard_update_on(updater_, app_, version, platform_);
  }
  void expect_released() {
    EXPECT_TRUE(updater_.prepared_update.try_take().has_value());
    EXPECT_TRUE(acquire_operation_lock(cache_).ok());
  }

  test::TempDir dir_;
  std::filesystem::path cache_ = dir_.path() / "standard-update";
  std::string installer_ = "#!/bin/sh\necho installer\n";
  Descriptor descriptor_;
  StandardUpdater updater_;
  test::FakeApp app_{dir_.path()};
  FakePlatform platform_;
};

TEST_F(Install, StartsTheVerifiedInstallerAndAsksToExit) {
  auto a = install();
  ASSERT_TRUE(a.ok) << a.code;
  EXPECT_EQ(a.json, "null");
  EXPECT_EQ(app_.exit_code.load(), 0);
  EXPECT_TRUE(platform_.started_fd_valid);
  EXPECT_EQ(platform_.started_path, (cache_ / "pending.exe").string());
  EXPECT_EQ(platform_.started_arguments, (std::vector<std::string>{"/P", "/UPDATE", "/R", "/D=/opt/Halvane App"}));
  expect_released();
}

TEST_F(Install, FailuresInCheckOrder) {
  struct Case {
    const char* what;
    std::function<void(Install&)> arrange;
    std::string version = "1.4.0";
    const char* code;
  } cases[] = {
      {"trailing space", [](Install&) {}, "1.4.0 ", "not-prepared"},
      {"leading v", [](Install&) {}, "v1.4.0", "not-prepared"},
      {"another copy, capitals",
       [](Install& t) {
         t.platform_.processes->push_back({7, "HALVANE-DESKTOP"});
       },
       "1.4.0", "other-instance"},
      {"processes cannot be listed", [](Install& t) { t.platform_.processes.reset(); }, "1.4.0", "other-instance"},
      {"installer deleted", [](Install& t) { std::filesystem::remove(t.cache_ / "pending.exe"); }, "1.4.0", "cache"},
      {"flipped byte",
       [](Install& t) {
         std::string b = t.installer_;
         b[3] ^= 1;
         test::write_file(t.cache_ / "pending.exe", b);
       },
       "1.4.0", "invalid-hash"},
      {"cut short", [](Install& t) { test::write_file(t.cache_ / "pending.exe", "#!"); }, "1.4.0", "invalid-hash"},
      {"no executable path", [](Install& t) { t.platform_.exe.reset(); }, "1.4.0", "install"},
      {"name in other case", [](Install& t) { t.platform_.exe = "/opt/app/Halvane-Desktop"; }, "1.4.0", "install"},
      {"quote in folder", [](Install& t) { t.platform_.exe = "/opt/a\"b/halvane-desktop"; }, "1.4.0", "install"},
      {"LF in folder", [](Install& t) { t.platform_.exe = "/opt/a\nb/halvane-desktop"; }, "1.4.0", "install"},
      {"start fails", [](Install& t) { t.platform_.start_ok = false; }, "1.4.0", "install"},
  };
  for (const auto& c : cases) {
    SetUp();
    platform_ = FakePlatform{};
    app_.exit_code = -1;
    c.arrange(*this);
    auto a = install(c.version);
    EXPECT_FALSE(a.ok) << c.what;
    EXPECT_EQ(a.code, c.code) << c.what;
    EXPECT_EQ(app_.exit_code.load(), -1) << c.what;
    expect_released();
    // The prepared release stays prepared after any failure.
    auto held = updater_.prepared_update.try_take();
    ASSERT_TRUE((*held)->has_value());
    EXPECT_EQ((**held)->descriptor, descriptor_);
  }
}

TEST_F(Install, BusyAndNotPreparedAndOtherUpdate) {
  {
    auto held = updater_.prepared_update.try_take();
    EXPECT_EQ(install().code, "busy");
  }
  StandardUpdater fresh;
  EXPECT_EQ(install_standard_update_on(fresh, app_, "1.4.0", platform_).code, "not-prepared");
  {
    auto other = acquire_operation_lock(cache_);  // a second handle, like another process
    ASSERT_TRUE(other.ok());
    EXPECT_EQ(install().code, "other-update");
    EXPECT_TRUE(updater_.prepared_update.try_take().has_value());
  }
  // Once the other copy is gone the same version installs without a new prepare.
  platform_.processes->push_back({7, "halvane-desktop"});
  EXPECT_EQ(install().code, "other-instance");
  platform_.processes->pop_back();
  EXPECT_TRUE(install().ok);
}

TEST(EnsureNoOtherInstance, CountsOnlyOtherProcessesWithTheName) {
  FakePlatform p;
  p.processes = std::vector<ProcessEntry>{{100, "HALVANE-DESKTOP"}, {5, "halvane-desktop-x"}, {6, "bash"}};
  EXPECT_TRUE(ensure_no_other_instance(p).ok());
  p.processes->push_back({8, "Halvane-Desktop"});
  EXPECT_EQ(ensure_no_other_instance(p).error().message, "other-instance");
}

}  // namespace
}  // namespace halvane::updater

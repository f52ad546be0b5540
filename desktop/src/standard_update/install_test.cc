/*
 * Drives the install command with a fake platform and a fake app, using a small script file as the
 * prepared installer. The fixture writes that file and puts a matching descriptor into the
 * updater's prepared slot, so a test begins where a successful preparation would have ended. Tests
 * then change one condition, call the install and compare the answer code, the app's exit code and
 * what the platform was told to start. They also check that the slot's permit and the operation
 * lock can be taken again afterwards.
 */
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

// Records the start request instead of launching anything; only open_installer touches the real
// file system. The default values describe a machine on which the install succeeds, so a test
// needs to change just the value it is about.
class FakePlatform final : public InstallPlatform {
 public:
  std::optional<std::vector<ProcessEntry>> list_processes() override { return processes; }
  long own_pid() override { return 100; }
  std::optional<std::string> executable_path() override { return exe; }
  int open_installer(const std::string& path) override { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }
  bool start_installer(int fd, const std::string& path, const std::vector<std::string>& arguments) override {
    // F_GETFD fails on a closed descriptor, so this records whether the installer was still open
    // at the moment of the start.
    started_fd_valid = ::fcntl(fd, F_GETFD) != -1;
    started_path = path;
    started_arguments = arguments;
    return start_ok;
  }

  // Pid 100 equals own_pid(), so this entry is the program itself and not another copy.
  std::optional<std::vector<ProcessEntry>> processes = std::vector<ProcessEntry>{{100, "halvane-desktop"}};
  // The space in the folder lets the tests see that it reaches the /D= argument unquoted and in
  // one piece.
  std::optional<std::string> exe = "/opt/Halvane App/halvane-desktop";
  bool start_ok = true;
  bool started_fd_valid = false;
  std::string started_path;
  std::vector<std::string> started_arguments;
};

class Install : public ::testing::Test {
 public:
  // The table test calls this again for each row, so it has to work when the folder and the file
  // already exist, and it puts back both the file's bytes and the slot.
  void SetUp() override {
    std::filesystem::create_directories(cache);
    test::write_file(cache / "pending.exe", installer);
    descriptor = Descriptor{"1.4.0", 3, "https://h/x", installer.size(), sha256_hex(installer)};
    **updater.prepared_update.try_take() = PreparedUpdate{descriptor, cache / "pending.exe"};
  }
  CommandAnswer install(std::string_view version = "1.4.0") {
    return install_standard_update_on(updater, app, version, platform);
  }
  // Both handles taken here are temporaries that end with their statement, so the check itself
  // leaves the permit and the lock free for the next install.
  void expect_released() {
    EXPECT_TRUE(updater.prepared_update.try_take().has_value());
    EXPECT_TRUE(acquire_operation_lock(cache).ok());
  }

  // Must stay the first member: `cache` and `app` are initialised from its path, and members are
  // built in declaration order.
  test::TempDir dir;
  std::filesystem::path cache = dir.path() / "standard-update";
  std::string installer = "#!/bin/sh\necho installer\n";
  Descriptor descriptor;
  StandardUpdater updater;
  test::FakeApp app{dir.path()};
  FakePlatform platform;
};

TEST_F(Install, StartsTheVerifiedInstallerAndAsksToExit) {
  auto a = install();
  ASSERT_TRUE(a.ok) << a.code;
  EXPECT_EQ(a.json, "null");
  EXPECT_EQ(app.exit_code.load(), 0);
  EXPECT_TRUE(platform.started_fd_valid);
  EXPECT_EQ(platform.started_path, (cache / "pending.exe").string());
  EXPECT_EQ(platform.started_arguments, (std::vector<std::string>{"/P", "/UPDATE", "/R", "/D=/opt/Halvane App"}));
  expect_released();
}

// Each row spoils one condition of a setup that would otherwise install, and names the code
// expected for it.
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
         // The pid differs from 100 and the name matches only when case is ignored, so the row
         // needs both rules to be refused.
         t.platform.processes->push_back({7, "HALVANE-DESKTOP"});
       },
       "1.4.0", "other-instance"},
      {"processes cannot be listed", [](Install& t) { t.platform.processes.reset(); }, "1.4.0", "other-instance"},
      {"installer deleted", [](Install& t) { std::filesystem::remove(t.cache / "pending.exe"); }, "1.4.0", "cache"},
      {"flipped byte",
       [](Install& t) {
         std::string b = t.installer;
         // Turns the 'b' of "#!/bin/sh" into 'c'. The size stays equal to the descriptor's, so
         // only the hash can reveal the change.
         b[3] ^= 1;
         test::write_file(t.cache / "pending.exe", b);
       },
       "1.4.0", "invalid-hash"},
      {"cut short", [](Install& t) { test::write_file(t.cache / "pending.exe", "#!"); }, "1.4.0", "invalid-hash"},
      {"no executable path", [](Install& t) { t.platform.exe.reset(); }, "1.4.0", "install"},
      {"name in other case", [](Install& t) { t.platform.exe = "/opt/app/Halvane-Desktop"; }, "1.4.0", "install"},
      {"quote in folder", [](Install& t) { t.platform.exe = "/opt/a\"b/halvane-desktop"; }, "1.4.0", "install"},
      {"LF in folder", [](Install& t) { t.platform.exe = "/opt/a\nb/halvane-desktop"; }, "1.4.0", "install"},
      {"start fails", [](Install& t) { t.platform.start_ok = false; }, "1.4.0", "install"},
  };
  for (const auto& c : cases) {
    // Undoes what the previous row did to the file; the next two lines do the same for the
    // platform and the exit code.
    SetUp();
    platform = FakePlatform{};
    // A value the install does not request, since a successful one sets 0; still finding -1 shows
    // that no exit was asked for.
    app.exit_code = -1;
    c.arrange(*this);
    auto a = install(c.version);
    EXPECT_FALSE(a.ok) << c.what;
    EXPECT_EQ(a.code, c.code) << c.what;
    EXPECT_EQ(app.exit_code.load(), -1) << c.what;
    expect_released();
    // The prepared release stays prepared after any failure.
    auto held = updater.prepared_update.try_take();
    // The permit wraps a slot that is itself optional, hence the two levels. `held` ends with this
    // iteration, which matters because the next SetUp dereferences a permit without checking it.
    ASSERT_TRUE((*held)->has_value());
    EXPECT_EQ((**held)->descriptor, descriptor);
  }
}

TEST_F(Install, BusyAndNotPreparedAndOtherUpdate) {
  {
    // Keeping the permit in this scope makes the install's own attempt to take it fail.
    auto held = updater.prepared_update.try_take();
    EXPECT_EQ(install().code, "busy");
  }
  StandardUpdater fresh;
  EXPECT_EQ(install_standard_update_on(fresh, app, "1.4.0", platform).code, "not-prepared");
  {
    auto other = acquire_operation_lock(cache);  // a second handle, like another process
    ASSERT_TRUE(other.ok());
    EXPECT_EQ(install().code, "other-update");
    // The permit is taken before the lock is refused, so this checks that it was given back.
    EXPECT_TRUE(updater.prepared_update.try_take().has_value());
  }
  // Once the other copy is gone the same version installs without a new prepare.
  platform.processes->push_back({7, "halvane-desktop"});
  EXPECT_EQ(install().code, "other-instance");
  platform.processes->pop_back();
  // Succeeds only if the refusals above left the slot and the installer file intact.
  EXPECT_TRUE(install().ok);
}

TEST(EnsureNoOtherInstance, CountsOnlyOtherProcessesWithTheName) {
  FakePlatform p;
  // Pid 100 is skipped although its name matches, and "halvane-desktop-x" does not count because
  // the whole name is compared, not a prefix.
  p.processes = std::vector<ProcessEntry>{{100, "HALVANE-DESKTOP"}, {5, "halvane-desktop-x"}, {6, "bash"}};
  EXPECT_TRUE(ensure_no_other_instance(p).ok());
  p.processes->push_back({8, "Halvane-Desktop"});
  EXPECT_EQ(ensure_no_other_instance(p).error().message, "other-instance");
}

}  // namespace
}  // namespace halvane::updater

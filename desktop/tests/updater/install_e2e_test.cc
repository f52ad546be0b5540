// The install command starting a real (fake) installer program through the
// Linux platform layer, and the other-instance check over /proc.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "standard_update/install.h"
#include "standard_update/installer_command.h"
#include "standard_update_cache/operation_lock.h"
#include "tests/updater/update_host_fixture.h"

namespace halvane::updater::test {
namespace {

// The Linux layer, but as if this test were the program in `folder`: the
// test binary has another name, and other test processes may run copies of
// the real program at the same time.
class AsInstalledProgram final : public InstallPlatform {
 public:
  explicit AsInstalledProgram(std::string folder) : folder_(std::move(folder)) {}
  std::optional<std::vector<ProcessEntry>> list_processes() override {
    return std::vector<ProcessEntry>{{own_pid(), std::string(kDesktopExecutableName)}};
  }
  long own_pid() override { return linux_install_platform().own_pid(); }
  std::optional<std::string> executable_path() override { return folder_ + "/" + std::string(kDesktopExecutableName); }
  int open_installer(const std::string& path) override { return linux_install_platform().open_installer(path); }
  bool start_installer(int fd, const std::string& path, const std::vector<std::string>& args) override {
    return linux_install_platform().start_installer(fd, path, args);
  }

 private:
  std::string folder_;
};

class InstallEndToEnd : public UpdateHostFixture {
 protected:
  std::string fake_installer() const {
    return "#!/bin/sh\n{ printf '%s\\n' \"$0\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; pwd; } > " +
           shell_quote((dir_.path() / "record.tmp").string()) + " && mv " +
           shell_quote((dir_.path() / "record.tmp").string()) + " " + shell_quote((dir_.path() / "record").string()) +
           "\n";
  }
  std::string wait_for_record() {
    for (int i = 0; i < 1000 && !std::filesystem::exists(dir_.path() / "record"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return read_file(dir_.path() / "record");
  }
};

TEST_F(InstallEndToEnd, StartsThePreparedInstallerAndExits) {
  publish("1.4.0", fake_installer());
  ASSERT_TRUE(prepare(updater_, "1.4.0").ok);
  AsInstalledProgram platform("/opt/Halvane App");
  EXPECT_EQ(install_standard_update_on(updater_, app_, "1.4.0 ", platform).code, "not-prepared");
  auto a = install_standard_update_on(updater_, app_, "1.4.0", platform);
  ASSERT_TRUE(a.ok) << a.code;
  EXPECT_EQ(app_.exit_code.load(), 0);
  // Its own path as argv[0], then the four arguments, in the program's folder.
  EXPECT_EQ(wait_for_record(), (cache() / "pending.exe").string() + "\n/P\n/UPDATE\n/R\n/D=/opt/Halvane App\n" +
                                   std::filesystem::current_path().string() + "\n");
  // The installer does not hold the cache lock, and the permit is free.
  EXPECT_TRUE(acquire_operation_lock(cache()).ok());
  EXPECT_TRUE(updater_.prepared_update.try_take().has_value());
}

TEST_F(InstallEndToEnd, FlippedByteIsInvalidHash) {
  auto r = publish("1.4.0", fake_installer());
  ASSERT_TRUE(prepare(updater_, "1.4.0").ok);
  std::string flipped = r.installer;
  flipped[flipped.size() - 2] ^= 1;
  write_file(cache() / "pending.exe", flipped);
  AsInstalledProgram platform("/opt/app");
  EXPECT_EQ(install_standard_update_on(updater_, app_, "1.4.0", platform).code, "invalid-hash");
  EXPECT_EQ(app_.exit_code.load(), -1);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "record"));
}

// A file put in the installer's place after it was verified is not started.
TEST_F(InstallEndToEnd, InstallerReplacedAfterTheCheckIsNotStarted) {
  publish("1.4.0", fake_installer());
  ASSERT_TRUE(prepare(updater_, "1.4.0").ok);
  struct Swapping final : InstallPlatform {
    AsInstalledProgram real{"/opt/app"};
    std::optional<std::vector<ProcessEntry>> list_processes() override { return real.list_processes(); }
    long own_pid() override { return real.own_pid(); }
    std::optional<std::string> executable_path() override { return real.executable_path(); }
    int open_installer(const std::string& path) override { return real.open_installer(path); }
    bool start_installer(int fd, const std::string& path, const std::vector<std::string>& args) override {
      const std::string other = path + ".other";
      write_file(other, "#!/bin/sh\ntouch " + path + ".ran\n");
      std::filesystem::permissions(other, std::filesystem::perms::owner_all);
      std::filesystem::rename(other, path);
      return real.start_installer(fd, path, args);
    }
  } platform;
  EXPECT_EQ(install_standard_update_on(updater_, app_, "1.4.0", platform).code, "install");
  EXPECT_FALSE(std::filesystem::exists(cache() / "pending.exe.ran"));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "record"));
}

TEST(OtherInstance, ProcessWithTheProgramsNameIsSeenInProc) {
  TempDir dir;
  // A copy of sleep whose executable name is the program's, in capitals.
  std::string upper(kDesktopExecutableName);
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  const auto copy = dir.path() / upper;
  std::filesystem::copy_file("/bin/sleep", copy);
  pid_t child = ::fork();
  if (child == 0) {
    ::execl(copy.c_str(), copy.c_str(), "30", nullptr);
    ::_exit(127);
  }
  bool seen = false;
  for (int i = 0; i < 500 && !seen; ++i) {
    auto list = linux_install_platform().list_processes();
    ASSERT_TRUE(list.has_value());
    for (const auto& p : *list) seen = seen || (p.pid == child && p.name == upper);
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(seen);
  auto status = ensure_no_other_instance(linux_install_platform());
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message, "other-instance");
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

}  // namespace
}  // namespace halvane::updater::test

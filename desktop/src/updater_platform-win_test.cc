/*
 * Exercises the Windows lock and install code against the real system: files in the temp folder,
 * the live process list and a program that is really started. One test follows the operation lock
 * from holder to holder; the others look for this process in the platform's list and compare the
 * command line a started program received. command_recorder.exe has to lie beside the test binary.
 */
#include <windows.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "standard_update/install_platform.h"
#include "standard_update/installer_command.h"
#include "standard_update_cache/operation_lock.h"
#include "standard_update_records/error_codes.h"

namespace halvane::updater {
namespace {

// The process id keeps parallel runs apart, and remove_all clears what an earlier run with the
// same id left. The folder itself is not created, so a caller that writes into it directly must do
// that first.
std::filesystem::path fresh_folder(const char* name) {
  auto dir = std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(GetCurrentProcessId()));
  std::filesystem::remove_all(dir);
  return dir;
}

TEST(WindowsOperationLock, HeldWithoutSharingUntilReleased) {
  // Neither folder exists yet, so the first acquire succeeds only if it creates them.
  auto cache = fresh_folder("halvane-lock-") / "standard-update";
  {
    // The lock is held until the end of this block, which is what releases it for the acquire
    // further down.
    auto first = acquire_operation_lock(cache);
    ASSERT_TRUE(first.ok()) << first.error().message;
    auto second = acquire_operation_lock(cache);
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().message, code::kOtherUpdate);
    // Nobody else can even read the file while it is held.
    HANDLE reader =
        CreateFileW((cache / "operation.lock").c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    // The open offers all three share modes, so a refusal must come from how the holder opened the
    // file.
    EXPECT_EQ(reader, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  }
  // The temporary stream closes at the end of the statement; an open handle here could stop the
  // next acquire from deleting the file.
  std::ofstream(cache / "pending.part") << "partial";
  auto again = acquire_operation_lock(cache);
  ASSERT_TRUE(again.ok()) << again.error().message;
  EXPECT_FALSE(std::filesystem::exists(cache / "pending.part"));
  EXPECT_EQ(std::filesystem::file_size(cache / "operation.lock"), 0u);
}

TEST(WindowsInstallPlatform, SnapshotListsThisProcess) {
  auto& platform = windows_install_platform();
  auto processes = platform.list_processes();
  ASSERT_TRUE(processes.has_value());
  auto exe = platform.executable_path();
  ASSERT_TRUE(exe.has_value());
  auto location = split_executable_path(*exe);
  ASSERT_TRUE(location.has_value()) << *exe;
  bool found = false;
  for (const auto& p : *processes) {
    // Both id and name must match. The name is compared without regard to ASCII case, as Windows
    // file names are.
    found = found || (p.pid == platform.own_pid() && equals_ignoring_ascii_case(p.name, location->file_name));
  }
  EXPECT_TRUE(found) << location->file_name;
}

// The installer stand-in is the test's command recorder, copied under a name
// with a space: it writes down the command line it received. The read-shared
// handle keeps writers out meanwhile.
TEST(WindowsInstallPlatform, OpensReadSharedAndStartsTheInstallerWithItsCommandLine) {
  auto dir = fresh_folder("halvane-install-");
  std::filesystem::create_directories(dir);
  auto file = (dir / "installer.exe").string();
  std::ofstream(file) << "x";
  auto& platform = windows_install_platform();
  int fd = platform.open_installer(file);
  ASSERT_GE(fd, 0);
  // Sharing is offered for reading and writing, so this open fails because of the share mode
  // behind fd.
  HANDLE writer =
      CreateFileA(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(platform.start_installer(fd, file, {"/S"}));  // not the installer's form

  wchar_t self[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  auto recorder = std::filesystem::path(std::wstring(self, n)).parent_path() / "command_recorder.exe";
  auto stand_in = dir / "Halvane setup.exe";
  std::filesystem::copy_file(recorder, stand_in);
  ASSERT_TRUE(SetEnvironmentVariableW(L"HALVANE_TEST_RECORD_DIR", dir.wstring().c_str()));
  // Created before the program starts, so that an early signal is not lost. It resets itself after
  // one wait.
  HANDLE recorded = CreateEventW(nullptr, FALSE, FALSE, L"Local\\halvane-recorded-Halvane setup.exe");
  ASSERT_TRUE(recorded);
  // fd still belongs to installer.exe while the path names the recorder; the path decides what is
  // started.
  EXPECT_TRUE(platform.start_installer(fd, stand_in.string(), installer_arguments("C:\\Program Files\\Halvane")));
  // The record is read only after the signal, since the file may be incomplete before it.
  ASSERT_EQ(WaitForSingleObject(recorded, 60000), WAIT_OBJECT_0);
  CloseHandle(recorded);
  std::string line;
  std::getline(std::ifstream(dir / "Halvane setup.exe.txt"), line);
  // The program path is quoted because of its space, while the folder after /D= stands last and
  // without quotes despite its own.
  EXPECT_EQ(line, "\"" + stand_in.string() + "\" /P /UPDATE /R /D=C:\\Program Files\\Halvane");

  EXPECT_FALSE(platform.start_installer(fd, file + ".missing", installer_arguments("C:\\x")));
  _close(fd);
  EXPECT_EQ(platform.open_installer(file + ".missing"), -1);
}

}  // namespace
}  // namespace halvane::updater

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <tlhelp32.h>

#include "common/wide_text-win.h"
#include "standard_update/install_platform.h"
#include "standard_update/installer_command.h"

namespace halvane::updater {

namespace {

class WindowsInstallPlatform : public InstallPlatform {
 public:
  // One snapshot of all processes; each entry's bare executable name.
  std::optional<std::vector<ProcessEntry>> list_processes() override {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return std::nullopt;
    std::vector<ProcessEntry> out;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
      out.push_back(ProcessEntry{static_cast<long>(entry.th32ProcessID), utf8_text(entry.szExeFile)});
    }
    DWORD err = GetLastError();
    CloseHandle(snapshot);
    if (err != ERROR_NO_MORE_FILES) return std::nullopt;
    return out;
  }

  long own_pid() override { return static_cast<long>(GetCurrentProcessId()); }

  std::optional<std::string> executable_path() override {
    std::wstring buffer(32'768, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0 || n >= buffer.size()) return std::nullopt;
    buffer.resize(n);
    return utf8_text(buffer);
  }

  // Shared for reading only: nobody can change the verified file while it is open.
  int open_installer(const std::string& path) override {
    HANDLE h = CreateFileW(wide_text(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY);
    if (fd < 0) CloseHandle(h);
    return fd;
  }

  // Windows starts a program by path; the open, read-shared handle keeps the
  // verified file unchanged until the new process has it mapped.
  bool start_installer(int, const std::string& path, const std::vector<std::string>& arguments) override {
    std::string folder = arguments.empty() ? std::string() : arguments.back();
    if (folder.rfind("/D=", 0) == 0) folder = folder.substr(3);
    if (arguments != installer_arguments(folder)) return false;  // only the installer's own form is spoken
    std::wstring command_line = wide_text(windows_installer_command_line(path, folder));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(wide_text(path).c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
      return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
  }
};

}  // namespace

InstallPlatform& windows_install_platform() {
  static WindowsInstallPlatform platform;
  return platform;
}

}  // namespace halvane::updater

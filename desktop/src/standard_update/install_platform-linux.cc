#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>

#include "standard_update/install_platform.h"

extern char** environ;

namespace halvane::updater {
namespace {

bool all_digits(const char* s) {
  if (*s == '\0') return false;
  for (; *s != '\0'; ++s) {
    if (*s < '0' || *s > '9') return false;
  }
  return true;
}

class LinuxInstallPlatform final : public InstallPlatform {
 public:
  std::optional<std::vector<ProcessEntry>> list_processes() override {
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return std::nullopt;
    std::vector<ProcessEntry> entries;
    while (dirent* e = ::readdir(proc)) {
      if (!all_digits(e->d_name)) continue;
      // "comm" is the executable's base name as the kernel lists it; a
      // process that ended meanwhile simply drops out.
      std::ifstream comm(std::string("/proc/") + e->d_name + "/comm");
      std::string name;
      if (!comm || !std::getline(comm, name)) continue;
      entries.push_back(ProcessEntry{std::strtol(e->d_name, nullptr, 10), name});
    }
    ::closedir(proc);
    return entries;
  }

  long own_pid() override { return static_cast<long>(::getpid()); }

  std::optional<std::string> executable_path() override {
    std::string buffer(PATH_MAX, '\0');
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return std::nullopt;
    buffer.resize(static_cast<std::size_t>(n));
    return buffer;
  }

  int open_installer(const std::string& path) override {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    // Readers may share it; a writer that asks for the file exclusively is kept out.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }

  bool start_installer(int fd, const std::string& path, const std::vector<std::string>& arguments) override {
    std::vector<std::string> storage;
    storage.reserve(arguments.size() + 1);
    storage.push_back(path);
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(storage.size() + 1);
    for (auto& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return false;
    // Two forks: the installer is handed to init at once, so nothing here
    // waits for it or has to reap it.
    pid_t middle = ::fork();
    if (middle < 0) {
      ::close(report[0]);
      ::close(report[1]);
      return false;
    }
    if (middle == 0) {
      ::close(report[0]);
      pid_t installer = ::fork();
      if (installer < 0) {
        int err = errno;
        (void)!::write(report[1], &err, sizeof err);
        ::_exit(127);
      }
      if (installer == 0) {
        // Started by its path, so that it sees that path as argv[0] (a script
        // started from the descriptor would see /dev/fd/N), and only while
        // the path still names the file that was verified.
        struct stat verified {
        }, named{};
        if (::fstat(fd, &verified) != 0 || ::stat(path.c_str(), &named) != 0 || verified.st_dev != named.st_dev ||
            verified.st_ino != named.st_ino) {
          int err = ESTALE;
          (void)!::write(report[1], &err, sizeof err);
          ::_exit(127);
        }
        ::execve(path.c_str(), argv.data(), environ);
        int err = errno;
        (void)!::write(report[1], &err, sizeof err);
        ::_exit(127);
      }
      ::_exit(0);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int err = 0;
    ssize_t n;
    do {
      n = ::read(report[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    return n == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
};

}  // namespace

InstallPlatform& linux_install_platform() {
  static LinuxInstallPlatform platform;
  return platform;
}

}  // namespace halvane::updater

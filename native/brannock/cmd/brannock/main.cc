// brannock: one request line on standard input, one reply line on standard
// output, exit code 0 whatever happens.

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "core/fs/drive_map.h"
#include "core/fs/linux_file_system.h"
#include "core/platform/linux_platform.h"
#include "core/service.h"

namespace {

class FdSource : public brannock::ByteSource {
 public:
  FdSource(int fd, bool was_open) : fd_(fd), was_open_(was_open) {}
  brannock::Result<std::size_t> read(char* buffer, std::size_t size) override {
    if (!was_open_) return brannock::fail(std::strerror(EBADF));
    while (true) {
      ssize_t got = ::read(fd_, buffer, size);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) return brannock::fail(std::strerror(errno));
    }
  }

 private:
  int fd_;
  bool was_open_;
};

bool fd_open(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// A closed standard stream would otherwise be reused by the next file we
// open, and the reply could land in it.
void fill_closed_standard_streams(bool open[3]) {
  for (int fd = 0; fd < 3; ++fd) {
    open[fd] = fd_open(fd);
    if (!open[fd]) {
      int null_fd = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (null_fd >= 0 && null_fd != fd) {
        dup2(null_fd, fd);
        close(null_fd);
      }
    }
  }
}

void write_all(int fd, std::string_view line) {
  std::size_t done = 0;
  while (done < line.size()) {
    ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a failed write is ignored
    done += static_cast<std::size_t>(n);
  }
}

std::string setting(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? std::string() : std::string(v);
}

std::string working_directory() {
  std::string buffer(4096, '\0');
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return "";
  return buffer.c_str();
}

// The process answers one request and ends: memory freed along the way is
// better handed to the next allocation than given back to the system and
// faulted in again, and the large buffers of a scan are freed and taken anew
// several times.
void keep_freed_memory() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_TOP_PAD, 1 << 20);
}

}  // namespace

int main() {
  keep_freed_memory();
  signal(SIGPIPE, SIG_IGN);
  bool open[3];
  fill_closed_standard_streams(open);

  using namespace brannock;
  fs::DriveMap drives(setting("BRANNOCK_DRIVE_ROOT"), working_directory());
  fs::LinuxFileSystem files(drives);
  platform::LinuxClock clock;
  platform::LinuxEnvironment environment(drives);
  std::string registry_file = setting("BRANNOCK_REGISTRY_FILE");
  auto registry = registry_file.empty() ? platform::JsonFileRegistry::from_text("{}")
                                        : platform::JsonFileRegistry::load(registry_file);
  platform::InotifyNotifier notifier(files);

  Services services{files, clock, environment, *registry, notifier, {}};
  services.make_folder_dialog = [&drives] { return platform::make_gtk_folder_dialog(drives); };

  FdSource input(0, open[0]);
  Response response;
  std::string command = "unknown";
  // Whatever goes wrong still ends in a reply line and exit code 0.
  try {
    auto request = read_request(input);
    if (!request.ok()) {
      response = Response::failure("unknown", request.error().message);
    } else {
      command = request->command;
      response = handle_request(std::move(*request), services);
    }
  } catch (const std::exception& e) {
    response = Response::failure(command, e.what());
  } catch (...) {
    response = Response::failure(command, "unexpected internal failure");
  }
  std::string scratch;
  for (std::string_view piece : response.line_pieces(scratch)) write_all(1, piece);
  return 0;
}

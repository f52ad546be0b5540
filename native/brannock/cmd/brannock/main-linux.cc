#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fs/drive_map.h"
#include "host.h"
#include "system/linux_file_system.h"
#include "system/linux_platform.h"

namespace brannock::host {
namespace {

class FdSource : public ByteSource {
 public:
  FdSource(int fd, bool was_open) : fd_(fd), was_open_(was_open) {}
  halvane::Result<std::size_t> read(char* buffer, std::size_t size) override {
    if (!was_open_) return halvane::fail(std::strerror(EBADF));
    while (true) {
      ssize_t got = ::read(fd_, buffer, size);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) return halvane::fail(std::strerror(errno));
    }
  }

 private:
  int fd_;
  bool was_open_;
};

bool fd_open(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// A closed standard stream would otherwise be reused by the next file we
// open, and the reply could land in it. Says whether standard input was open.
bool fill_closed_standard_streams() {
  bool input_open = true;
  for (int fd = 0; fd < 3; ++fd) {
    if (fd_open(fd)) continue;
    if (fd == 0) input_open = false;
    int null_fd = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null_fd >= 0 && null_fd != fd) {
      dup2(null_fd, fd);
      close(null_fd);
    }
  }
  return input_open;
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

std::unique_ptr<platform::JsonFileRegistry> load_registry() {
  std::string file = setting("BRANNOCK_REGISTRY_FILE");
  return file.empty() ? platform::JsonFileRegistry::from_text("{}") : platform::JsonFileRegistry::load(file);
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

// A large request's state runs to thousands of pages, and the first touch of
// each small page costs a fault (on a virtual machine, a costly one). The
// heap is therefore grown once, far, and asked for in large pages, and
// whatever is allocated after this begins where no small page has been
// touched yet: a large page only goes to a range with none mapped in it.
// One arena keeps the walk's helper threads' allocations there too. Where
// any step fails, the heap simply stays in small pages. Returns the
// allocation that holds the touched start of the heap for good.
void* prefer_large_pages() {
  constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_TOP_PAD, 64 << 20);
  const auto before = reinterpret_cast<std::uintptr_t>(sbrk(0));
  void* probe = malloc(kLargePage);  // past the top: the heap grows by it and the pad
  if (probe == nullptr) return nullptr;
  const auto at = reinterpret_cast<std::uintptr_t>(probe);
  const auto heap_end = reinterpret_cast<std::uintptr_t>(sbrk(0));
  // Growing wrote a header just past the probe; freeing it writes one just before.
  const std::uintptr_t from = (at + kLargePage + 64 + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t to = heap_end & ~(kLargePage - 1);
  free(probe);
  const bool grown_heap = heap_end > before && at < heap_end && at + kLargePage <= heap_end;
  if (!grown_heap || to <= from + kLargePage) return nullptr;  // mapped apart, or too little room
  // madvise takes a page-aligned address, found by rounding.
  if (madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE) != 0) return nullptr;
  // From the start of the free space up to `from`: what follows begins there.
  return malloc(from - at - 2 * sizeof(std::size_t));
}

// The most an unprivileged process may give a pipe by default.
constexpr int kLargePipe = 1 << 20;

class LinuxHost : public Host {
 public:
  explicit LinuxHost(bool input_open)
      : drives_(setting("BRANNOCK_DRIVE_ROOT"), working_directory()), files_(drives_), environment_(drives_),
        registry_(load_registry()),
        notifier_(files_), services_{files_, clock_, environment_, *registry_, notifier_, {}}, input_(0, input_open) {
    services_.make_folder_dialog = [this] { return platform::make_gtk_folder_dialog(drives_); };
  }

  Services& services() override { return services_; }
  ByteSource& input() override { return input_; }
  void expect_large_request() override {
    if (touched_start_ == nullptr) touched_start_ = prefer_large_pages();
    // Larger pipes: the writer, waiting on a full one, then hands the rest
    // over in fewer turns, and so do we with the reply, which carries the
    // request's state back. A stream that is no pipe simply refuses.
    fcntl(0, F_SETPIPE_SZ, kLargePipe);
    fcntl(1, F_SETPIPE_SZ, kLargePipe);
  }

  // The walk's threads start while the request's state arrives.
  void expect_log_scan() override { files_.ready_walk_threads(); }
  std::optional<logs::CollectionAhead>& walk_ahead() override { return ahead_; }

  // One gathering write: the reply's pieces leave as one line, and the
  // reader is woken for it once rather than for every piece.
  void write_output(const std::vector<std::string_view>& pieces) override {
    std::vector<iovec> left;
    left.reserve(pieces.size());
    for (std::string_view piece : pieces) {
      if (!piece.empty()) left.push_back(iovec{const_cast<char*>(piece.data()), piece.size()});
    }
    std::size_t at = 0;
    while (at < left.size()) {
      const int count = static_cast<int>(std::min<std::size_t>(left.size() - at, IOV_MAX));
      const ssize_t n = ::writev(1, left.data() + at, count);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // a failed write is ignored
      auto done = static_cast<std::size_t>(n);
      while (at < left.size() && done >= left[at].iov_len) done -= left[at++].iov_len;
      if (done > 0) {
        left[at].iov_base = static_cast<char*>(left[at].iov_base) + done;
        left[at].iov_len -= done;
      }
    }
  }

 private:
  fs::DriveMap drives_;
  fs::LinuxFileSystem files_;
  platform::LinuxClock clock_;
  platform::LinuxEnvironment environment_;
  std::unique_ptr<platform::JsonFileRegistry> registry_;
  platform::InotifyNotifier notifier_;
  Services services_;
  FdSource input_;
  void* touched_start_ = nullptr;  // never freed: the process ends first
  std::optional<logs::CollectionAhead> ahead_;
};

}  // namespace

std::unique_ptr<Host> open_host() {
  keep_freed_memory();
  signal(SIGPIPE, SIG_IGN);
  bool input_open = fill_closed_standard_streams();
  return std::make_unique<LinuxHost>(input_open);
}

}  // namespace brannock::host

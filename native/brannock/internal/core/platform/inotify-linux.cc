/*
 * Reports file changes in a set of folders through one inotify descriptor. Each added folder gets
 * a watch number, and a map leads from that number back to the folder's Windows path. The wait
 * polls the descriptor until the deadline, reads a batch of kernel events, queues them with
 * Windows paths and hands out one per call; what is left in the queue is served first by later
 * calls.
 */
#include <poll.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <map>

#include "core/fs/windows_path.h"
#include "core/platform/linux_platform.h"

namespace brannock::platform {

namespace {

// IN_ONLYDIR is a condition rather than an event: adding a path that is not a directory fails.
constexpr std::uint32_t kMask = IN_CREATE | IN_MODIFY | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                                IN_ONLYDIR;

// Deadlines are compared with this clock, which does not jump when the system time is set.
std::int64_t monotonic_ns() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Owns the descriptor, and closing it drops all its watches. The file system is only referenced
// and must outlive this object.
class InotifyWatch : public FolderWatch {
 public:
  InotifyWatch(int fd, const fs::LinuxFileSystem& files) : fd_(fd), files_(files) {}
  ~InotifyWatch() override { close(fd_); }

  Status add(std::string_view directory) override {
    auto native = files_.native_path(directory);
    if (!native) return fail("The system cannot find the path specified.");
    int wd = inotify_add_watch(fd_, native->c_str(), kMask);
    if (wd < 0) return fail(std::strerror(errno));
    // The kernel returns the same number when a directory is added again, so a second spelling of
    // the path replaces the first in later events.
    directories_[wd] = winpath::clean(directory);
    return Ok{};
  }

  std::int64_t monotonic_now_ns() const override { return monotonic_ns(); }

  // A default outcome means the deadline passed with nothing queued. After a signal or a timeout
  // the loop works out the remaining time afresh, so interruptions do not lengthen the wait.
  WaitOutcome wait(std::int64_t deadline_ns) override {
    while (pending_.empty()) {
      std::int64_t left = deadline_ns - monotonic_ns();
      if (left <= 0) return WaitOutcome{};
      struct pollfd p = {fd_, POLLIN, 0};
      // Round up so the wait never ends a little before the deadline.
      int timeout_ms = static_cast<int>((left + 999'999) / 1'000'000);
      // For example, 1,200,000 ns left gives a timeout of 2 ms; rounding down would wake at 1 ms
      // and then spin with a timeout of 0.
      int ready = poll(&p, 1, timeout_ms);
      if (ready < 0) {
        if (errno == EINTR) continue;
        WaitOutcome o;
        o.kind = WaitOutcome::Kind::Error;
        o.error = std::strerror(errno);
        return o;
      }
      if (ready == 0) continue;
      if ((p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
        WaitOutcome o;
        o.kind = WaitOutcome::Kind::EventsClosed;
        return o;
      }
      if (auto failure = drain()) return *failure;
    }
    WaitOutcome o = std::move(pending_.front());
    pending_.pop_front();
    return o;
  }

 private:
  // Reads what is queued; an overflow of the kernel's queue is an error.
  std::optional<WaitOutcome> drain() {
    // Aligned because the event structures are read in place. The kernel returns only whole
    // events, so none is split between two reads.
    alignas(struct inotify_event) char buffer[64 * 1024];
    ssize_t got = read(fd_, buffer, sizeof buffer);
    if (got < 0) {
      // Nothing to read or an interrupted read is no failure; the wait goes back to polling.
      if (errno == EAGAIN || errno == EINTR) return std::nullopt;
      WaitOutcome o;
      o.kind = WaitOutcome::Kind::Error;
      o.error = std::strerror(errno);
      return o;
    }
    if (got == 0) {
      WaitOutcome o;
      o.kind = WaitOutcome::Kind::EventsClosed;
      return o;
    }
    for (char* at = buffer; at < buffer + got;) {
      auto* e = reinterpret_cast<struct inotify_event*>(at);
      // Moves on before the event is examined, so that each continue below already points to the
      // next one. The length includes the padding after the name.
      at += sizeof(struct inotify_event) + e->len;
      // Must come before the lookup: an overflow event carries watch number -1, which is not in
      // the map and would be skipped silently.
      if ((e->mask & IN_Q_OVERFLOW) != 0) {
        WaitOutcome o;
        o.kind = WaitOutcome::Kind::Error;
        o.error = "event queue overflow";
        return o;
      }
      auto dir = directories_.find(e->wd);
      if (dir == directories_.end()) continue;
      // The kernel has dropped this watch, for instance because the folder was deleted. The entry
      // goes, but the other folders stay watched and no outcome is queued.
      if ((e->mask & IN_IGNORED) != 0) {
        directories_.erase(dir);
        continue;
      }
      WaitOutcome o;
      o.kind = WaitOutcome::Kind::Event;
      // The name is padded with NULs, so it is read up to the first one. Events about the folder
      // itself have no name and get the folder's own path.
      std::string name = e->len > 0 ? std::string(e->name) : std::string();
      o.event.path = name.empty() ? dir->second : winpath::join(dir->second, name);
      // A move within watched folders arrives as two events: rename for the old name and create
      // for the new one.
      o.event.create = (e->mask & (IN_CREATE | IN_MOVED_TO)) != 0;
      o.event.write = (e->mask & IN_MODIFY) != 0;
      o.event.remove = (e->mask & IN_DELETE) != 0;
      o.event.rename = (e->mask & IN_MOVED_FROM) != 0;
      o.event.attribute = (e->mask & IN_ATTRIB) != 0;
      pending_.push_back(std::move(o));
    }
    return std::nullopt;
  }

  int fd_;
  const fs::LinuxFileSystem& files_;
  std::map<int, std::string> directories_;
  std::deque<WaitOutcome> pending_;
};

}  // namespace

Result<std::unique_ptr<FolderWatch>> InotifyNotifier::create() {
  // Non-blocking, so a read with nothing queued returns EAGAIN instead of hanging past the
  // deadline.
  int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return fail(std::strerror(errno));
  return std::unique_ptr<FolderWatch>(std::make_unique<InotifyWatch>(fd, files_));
}

}  // namespace brannock::platform

/*
 * Watches folders through one inotify descriptor and turns the kernel's records into events with
 * Windows paths. Adding a folder stores its cleaned path under the watch number that the kernel
 * returns. A wait polls the descriptor, reads a batch, finds each record's folder by that number
 * and queues the event. An entry leaves the map when the kernel says its watch has ended.
 */
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>

#include "fs/windows_path.h"
#include "platform/queued_watch.h"
#include "system/linux_platform.h"

namespace brannock::platform {

namespace {

// IN_ONLYDIR is not an event but a condition: adding a path that is not a folder fails.
constexpr std::uint32_t kMask =
    IN_CREATE | IN_MODIFY | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_ONLYDIR;

class InotifyWatch : public QueuedWatch {
 public:
  // Takes over the descriptor, which the destructor closes; closing it also ends all its watches.
  InotifyWatch(int fd, const fs::LinuxFileSystem& files) : fd_(fd), files_(files) {}
  ~InotifyWatch() override { close(fd_); }

  halvane::Status add(std::string_view directory) override {
    auto native = files_.native_path(directory);
    if (!native) return halvane::fail("The system cannot find the path specified.");
    int wd = inotify_add_watch(fd_, native->c_str(), kMask);
    if (wd < 0) return halvane::fail(std::strerror(errno));
    // Adding the same folder again returns the same number, so the entry is replaced and not
    // doubled.
    directories_[wd] = winpath::clean(directory);
    return halvane::Ok{};
  }

 private:
  std::optional<WaitOutcome> wait_for_batch(std::int64_t timeout_ms) override {
    struct pollfd p = {fd_, POLLIN, 0};
    // poll takes an int, so longer timeouts are cut to INT_MAX milliseconds.
    int ready = poll(&p, 1, static_cast<int>(std::min<std::int64_t>(timeout_ms, INT_MAX)));
    if (ready < 0) {
      if (errno == EINTR) return std::nullopt;
      return error_outcome(std::strerror(errno));
    }
    if (ready == 0) return std::nullopt;
    if ((p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return closed_outcome();
    return drain();
  }

  // Reads what is queued; an overflow of the kernel's queue is an error.
  std::optional<WaitOutcome> drain() {
    // Records are read in place, so the buffer needs their alignment. It holds many at once, as
    // each takes 16 bytes plus its padded name.
    alignas(struct inotify_event) char buffer[64 * 1024];
    ssize_t got = read(fd_, buffer, sizeof buffer);
    if (got < 0) {
      // The descriptor does not block, so an empty queue shows up as EAGAIN and counts as no
      // events yet.
      if (errno == EAGAIN || errno == EINTR) return std::nullopt;
      return error_outcome(std::strerror(errno));
    }
    if (got == 0) return closed_outcome();
    for (char* at = buffer; at < buffer + got;) {
      auto* e = reinterpret_cast<struct inotify_event*>(at);
      // Advances before the checks, so that each continue below moves on to the next record. A
      // header of 16 bytes and a len of 16 step 32 bytes.
      at += sizeof(struct inotify_event) + e->len;
      // Must come before the lookup: an overflow record carries watch number -1, which no folder
      // has, and would be skipped.
      if ((e->mask & IN_Q_OVERFLOW) != 0) return error_outcome("event queue overflow");
      auto dir = directories_.find(e->wd);
      if (dir == directories_.end()) continue;
      // The kernel has dropped this watch, for example because the folder was deleted, and sends
      // nothing more for it.
      if ((e->mask & IN_IGNORED) != 0) {
        directories_.erase(dir);
        continue;
      }
      WaitOutcome o;
      o.kind = WaitOutcome::Kind::kEvent;
      // len includes padding zeros, so the name is read up to its first zero instead. Without a
      // name the event concerns the watched folder itself.
      std::string name = e->len > 0 ? std::string(e->name) : std::string();
      o.event.path = name.empty() ? dir->second : winpath::join(dir->second, name);
      // A move within the folder gives two records: the old name sets rename and the new name sets
      // create.
      o.event.create = (e->mask & (IN_CREATE | IN_MOVED_TO)) != 0;
      o.event.write = (e->mask & IN_MODIFY) != 0;
      o.event.remove = (e->mask & IN_DELETE) != 0;
      o.event.rename = (e->mask & IN_MOVED_FROM) != 0;
      o.event.attribute = (e->mask & IN_ATTRIB) != 0;
      queue(std::move(o));
    }
    return std::nullopt;
  }

  int fd_;
  // Only a reference, so the file system object must outlive the watch.
  const fs::LinuxFileSystem& files_;
  std::map<int, std::string> directories_;
};

}  // namespace

halvane::Result<std::unique_ptr<FolderWatch>> InotifyNotifier::create() {
  // Non-blocking, so that a read with nothing queued returns at once and cannot outlast the
  // timeout of the wait.
  int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return halvane::fail(std::strerror(errno));
  return std::unique_ptr<FolderWatch>(std::make_unique<InotifyWatch>(fd, files_));
}

}  // namespace brannock::platform

/*
 * Reports file changes in a set of folders through overlapped directory reads. Adding a folder
 * opens it and starts a read at once, so changes are collected before the first wait. The wait
 * blocks on the folders' events until one fires or the deadline passes, turns the finished read
 * into queued outcomes, starts the next read on the same buffer and hands out one outcome per
 * call. Queued outcomes are returned before the clock or the handles are looked at again.
 */
#include <windows.h>

#include <chrono>
#include <deque>
#include <vector>

#include "core/fs/windows_file_system.h"
#include "core/fs/windows_path.h"
#include "core/platform/wide_text.h"
#include "core/platform/windows_platform.h"

namespace brannock::platform {

namespace {

// Attribute changes are asked for too, but Windows reports them as FILE_ACTION_MODIFIED, so they
// come out as writes here.
constexpr DWORD kFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_SIZE |
                          FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_ATTRIBUTES |
                          FILE_NOTIFY_CHANGE_CREATION;
// 64 KiB is the largest buffer Windows accepts for a folder on a network share.
constexpr DWORD kBufferBytes = 64 * 1024;

// Deadlines passed to the wait are compared with this clock, so callers must build them from
// monotonic_now_ns and not from wall time.
std::int64_t monotonic_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

WaitOutcome error_outcome(std::string text) {
  WaitOutcome o;
  o.kind = WaitOutcome::Kind::Error;
  o.error = std::move(text);
  return o;
}

// One watched directory: its handle and the read that is in flight.
struct Watched {
  std::string directory;  // cleaned Windows path, for event paths
  HANDLE handle = INVALID_HANDLE_VALUE;
  HANDLE event = nullptr;
  // The system writes to this structure and to the buffer while a read is in flight, so a Watched
  // must not move in memory; that is why the list holds it by pointer.
  OVERLAPPED overlapped{};
  // DWORD elements give the alignment the notification records need: 65536 / 4 = 16384 elements.
  std::vector<DWORD> buffer = std::vector<DWORD>(kBufferBytes / sizeof(DWORD));

  // Cancel, wait, then close: cancelling only requests the end of the read. A partly set up object
  // is handled as well, since each handle is checked before use.
  ~Watched() {
    if (handle != INVALID_HANDLE_VALUE) {
      CancelIoEx(handle, &overlapped);
      DWORD ignored = 0;
      GetOverlappedResult(handle, &overlapped, &ignored, TRUE);  // the buffer must outlive the read
      CloseHandle(handle);
    }
    if (event != nullptr) CloseHandle(event);
  }

  // Starts the next read. It may be called only when no read is in flight, because it clears the
  // OVERLAPPED and reuses the buffer. FALSE leaves subfolders out.
  bool start() {
    ResetEvent(event);
    overlapped = OVERLAPPED{};
    overlapped.hEvent = event;
    return ReadDirectoryChangesW(handle, buffer.data(), kBufferBytes, FALSE, kFilter, nullptr, &overlapped,
                                 nullptr) != 0;
  }
};

class DirectoryWatch : public FolderWatch {
 public:
  Status add(std::string_view directory) override {
    // An embedded NUL would cut the path short at the system call and watch another folder.
    if (winpath::has_nul(directory)) return fail(system_message(ERROR_INVALID_NAME));
    // One wait call takes at most MAXIMUM_WAIT_OBJECTS (64) handles, so the 65th folder is refused
    // here.
    if (watched_.size() >= MAXIMUM_WAIT_OBJECTS) return fail(system_message(ERROR_TOO_MANY_OPEN_FILES));
    auto w = std::make_unique<Watched>();
    w->directory = winpath::clean(directory);
    // Shared for everything, so that watching never stops the game from
    // writing, renaming or deleting in the folder.
    w->handle = CreateFileW(fs::system_path(directory).c_str(), FILE_LIST_DIRECTORY,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (w->handle == INVALID_HANDLE_VALUE) return fail(system_message(GetLastError()));
    w->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // On failure the unique_ptr closes what was opened, and the list stays unchanged.
    if (w->event == nullptr || !w->start()) return fail(system_message(GetLastError()));
    watched_.push_back(std::move(w));
    return Ok{};
  }

  std::int64_t monotonic_now_ns() const override { return monotonic_ns(); }

  // Returns a queued outcome even when the deadline has passed; a default outcome means that
  // nothing came in time.
  WaitOutcome wait(std::int64_t deadline_ns) override {
    while (pending_.empty()) {
      std::int64_t left = deadline_ns - monotonic_ns();
      if (left <= 0) return WaitOutcome{};
      // With no folders there is no handle to wait on, so the time is slept away.
      if (watched_.empty()) {
        Sleep(static_cast<DWORD>((left + 999'999) / 1'000'000));
        continue;
      }
      std::vector<HANDLE> events;
      for (const auto& w : watched_) events.push_back(w->event);
      // Round up so the wait never ends a little before the deadline.
      DWORD timeout = static_cast<DWORD>(std::min<std::int64_t>((left + 999'999) / 1'000'000, INFINITE - 1));
      // The cap at INFINITE - 1 keeps a distant deadline from turning into an endless wait; the
      // loop works out the rest after each timeout.
      DWORD ready = WaitForMultipleObjects(static_cast<DWORD>(events.size()), events.data(), FALSE, timeout);
      if (ready == WAIT_TIMEOUT) continue;
      if (ready == WAIT_FAILED) return error_outcome(system_message(GetLastError()));
      // The events are in the order of watched_, so the wait's index also picks the folder.
      if (auto failure = drain(*watched_[ready - WAIT_OBJECT_0])) return *failure;
    }
    WaitOutcome o = std::move(pending_.front());
    pending_.pop_front();
    return o;
  }

 private:
  // Queues the records of a finished read and starts the next one; a value is returned only when
  // the wait must report it instead of an event.
  std::optional<WaitOutcome> drain(Watched& w) {
    DWORD got = 0;
    if (!GetOverlappedResult(w.handle, &w.overlapped, &got, FALSE)) {
      DWORD err = GetLastError();
      if (err == ERROR_NOTIFY_ENUM_DIR) return error_outcome("event queue overflow");
      if (err == ERROR_ACCESS_DENIED) {  // the folder itself was deleted
        WaitOutcome o;
        o.kind = WaitOutcome::Kind::EventsClosed;
        return o;
      }
      return error_outcome(system_message(err));
    }
    // Zero bytes: more changes happened than the buffer could hold.
    if (got == 0) return error_outcome("event queue overflow");
    const char* at = reinterpret_cast<const char*>(w.buffer.data());
    while (true) {
      const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(at);
      // FileNameLength counts bytes and the name has no terminator: 10 bytes are 5 characters.
      std::wstring_view name(info->FileName, info->FileNameLength / sizeof(wchar_t));
      WaitOutcome o;
      o.kind = WaitOutcome::Kind::Event;
      o.event.path = winpath::join(w.directory, from_wide(name));
      switch (info->Action) {
        case FILE_ACTION_ADDED:
        case FILE_ACTION_RENAMED_NEW_NAME:
          o.event.create = true;
          break;
        case FILE_ACTION_REMOVED:
          o.event.remove = true;
          break;
        case FILE_ACTION_MODIFIED:
          o.event.write = true;
          break;
        // A rename arrives as two records: a.log to b.log gives a rename for a.log and then a
        // create for b.log.
        case FILE_ACTION_RENAMED_OLD_NAME:
          o.event.rename = true;
          break;
        default:
          break;
      }
      pending_.push_back(std::move(o));
      if (info->NextEntryOffset == 0) break;
      at += info->NextEntryOffset;
    }
    // Only now may the buffer be overwritten, as every record has been copied out. Changes made in
    // between are held by the system for this handle.
    if (!w.start()) return error_outcome(system_message(GetLastError()));
    return std::nullopt;
  }

  std::vector<std::unique_ptr<Watched>> watched_;
  std::deque<WaitOutcome> pending_;
};

}  // namespace

Result<std::unique_ptr<FolderWatch>> DirectoryChangeNotifier::create() {
  return std::unique_ptr<FolderWatch>(std::make_unique<DirectoryWatch>());
}

}  // namespace brannock::platform

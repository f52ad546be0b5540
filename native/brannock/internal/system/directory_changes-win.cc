/*
 * Watches folders, without their subfolders, through overlapped directory reads and turns the
 * records into events. Adding a folder opens it and starts a read at once. A wait blocks on the
 * events of all folders, then decodes the buffer of one that is ready, queues its records and
 * starts the next read. Each folder's buffer and OVERLAPPED belong to the system while a read is
 * pending, so they must neither move nor be freed then.
 */
#include <windows.h>

#include <algorithm>
#include <vector>

#include "fs/windows_path.h"
#include "platform/queued_watch.h"
#include "system/wide_text.h"
#include "system/windows_file_system.h"
#include "system/windows_platform.h"

namespace brannock::platform {

namespace {

constexpr DWORD kFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_SIZE |
                          FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_CREATION;
constexpr DWORD kBufferBytes = 64 * 1024;

// One watched directory: its handle and the read that is in flight.
struct Watched {
  std::string directory;  // cleaned Windows path, for event paths
  HANDLE handle = INVALID_HANDLE_VALUE;
  HANDLE event = nullptr;
  OVERLAPPED overlapped{};
  // Held as DWORDs because ReadDirectoryChangesW needs a DWORD-aligned buffer; 65,536 bytes make
  // 16,384 elements.
  std::vector<DWORD> buffer = std::vector<DWORD>(kBufferBytes / sizeof(DWORD));

  ~Watched() {
    if (handle != INVALID_HANDLE_VALUE) {
      // Cancelling only asks for the read to end, so the wait below has to follow before any
      // memory goes. The event is closed last because that wait may use it.
      CancelIoEx(handle, &overlapped);
      DWORD ignored = 0;
      GetOverlappedResult(handle, &overlapped, &ignored, TRUE);  // the buffer must outlive the read
      CloseHandle(handle);
    }
    if (event != nullptr) CloseHandle(event);
  }

  // Starts one read and returns without waiting for changes. It must not be called while a read is
  // pending, since it overwrites the OVERLAPPED. On failure the reason is in GetLastError.
  bool start() {
    ResetEvent(event);
    overlapped = OVERLAPPED{};
    overlapped.hEvent = event;
    return ReadDirectoryChangesW(handle, buffer.data(), kBufferBytes, FALSE, kFilter, nullptr, &overlapped, nullptr) !=
           0;
  }
};

class DirectoryWatch : public QueuedWatch {
 public:
  halvane::Status add(std::string_view directory) override {
    if (winpath::has_nul(directory)) return halvane::fail(system_message(ERROR_INVALID_NAME));
    // One WaitForMultipleObjects call takes at most this many handles, and each folder needs one.
    if (watched_.size() >= MAXIMUM_WAIT_OBJECTS) return halvane::fail(system_message(ERROR_TOO_MANY_OPEN_FILES));
    auto w = std::make_unique<Watched>();
    w->directory = winpath::clean(directory);
    // Shared for everything, so that watching never stops the game from
    // writing, renaming or deleting in the folder.
    w->handle = CreateFileW(fs::system_path(directory).c_str(), FILE_LIST_DIRECTORY,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (w->handle == INVALID_HANDLE_VALUE) return halvane::fail(system_message(GetLastError()));
    // Manual reset: the event stays signalled after the wait has seen it, until start() resets it
    // for the next read.
    w->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (w->event == nullptr || !w->start()) return halvane::fail(system_message(GetLastError()));
    watched_.push_back(std::move(w));
    return halvane::Ok{};
  }

 private:
  std::optional<WaitOutcome> wait_for_batch(std::int64_t timeout_ms) override {
    // Capped one below INFINITE, so a very long timeout still ends.
    DWORD timeout = static_cast<DWORD>(std::min<std::int64_t>(timeout_ms, INFINITE - 1));
    // WaitForMultipleObjects refuses an empty list, so the time is slept away instead.
    if (watched_.empty()) {
      Sleep(timeout);
      return std::nullopt;
    }
    std::vector<HANDLE> events;
    events.reserve(watched_.size());
    // Same order as watched_, so the index that the wait returns also picks the folder.
    for (const auto& w : watched_) events.push_back(w->event);
    DWORD ready = WaitForMultipleObjects(static_cast<DWORD>(events.size()), events.data(), FALSE, timeout);
    if (ready == WAIT_TIMEOUT) return std::nullopt;
    if (ready == WAIT_FAILED) return error_outcome(system_message(GetLastError()));
    return drain(*watched_[ready - WAIT_OBJECT_0]);
  }

  std::optional<WaitOutcome> drain(Watched& w) {
    DWORD got = 0;
    // FALSE means no waiting: the event has already signalled that the read is finished.
    if (!GetOverlappedResult(w.handle, &w.overlapped, &got, FALSE)) {
      DWORD err = GetLastError();
      if (err == ERROR_NOTIFY_ENUM_DIR) return error_outcome("event queue overflow");
      if (err == ERROR_ACCESS_DENIED) return closed_outcome();  // the folder itself was deleted
      return error_outcome(system_message(err));
    }
    // Zero bytes: more changes happened than the buffer could hold.
    if (got == 0) return error_outcome("event queue overflow");
    const char* at = reinterpret_cast<const char*>(w.buffer.data());
    while (true) {
      const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(at);
      // The length is in bytes and the name has no terminating zero: 10 bytes are 5 characters.
      std::wstring_view name(info->FileName, info->FileNameLength / sizeof(wchar_t));
      WaitOutcome o;
      o.kind = WaitOutcome::Kind::kEvent;
      o.event.path = winpath::join(w.directory, from_wide(name));
      // A rename within the folder gives two events: "a.log" to "b.log" sets rename for the first
      // path and create for the second. An action not listed is still queued, with no flag set.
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
        case FILE_ACTION_RENAMED_OLD_NAME:
          o.event.rename = true;
          break;
        default:
          break;
      }
      queue(std::move(o));
      if (info->NextEntryOffset == 0) break;
      // The offset counts bytes from the start of the current record, hence the char pointer.
      at += info->NextEntryOffset;
    }
    // Only now may the buffer be reused, as the names above were read straight from it.
    if (!w.start()) return error_outcome(system_message(GetLastError()));
    return std::nullopt;
  }

  // Held by pointer so that growing the vector never moves an OVERLAPPED that the system is using.
  std::vector<std::unique_ptr<Watched>> watched_;
};

}  // namespace

// Opens nothing yet; handles are first acquired by add().
halvane::Result<std::unique_ptr<FolderWatch>> DirectoryChangeNotifier::create() {
  return std::unique_ptr<FolderWatch>(std::make_unique<DirectoryWatch>());
}

}  // namespace brannock::platform

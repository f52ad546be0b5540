#include <windows.h>
#include <io.h>

#include "standard_update_cache/cache_files-win.h"
#include "standard_update_cache/pending_file.h"
#include "standard_update_cache/pending_installer.h"
#include "standard_update_records/error_codes.h"

namespace halvane::updater {
namespace {

std::filesystem::path from_utf8(const std::string& text) { return std::u8string(text.begin(), text.end()); }

HANDLE handle_of(int fd) { return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

}  // namespace

namespace pending_file {

// The paths are kept as UTF-8: a narrow string in the system's code page
// could not hold every folder name.
std::string path_text(const std::filesystem::path& p) {
  auto text = p.u8string();
  return std::string(text.begin(), text.end());
}

bool write_all(int fd, std::string_view data) {
  HANDLE h = handle_of(fd);
  std::size_t done = 0;
  while (done < data.size()) {
    std::size_t left = data.size() - done;
    DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
    DWORD n = 0;
    if (!WriteFile(h, data.data() + done, chunk, &n, nullptr) || n == 0) return false;
    done += n;
  }
  return true;
}

// Windows has no call to start write-back early; the final flush does it all.
void start_write_back(int, std::uint64_t, std::uint64_t) {}
bool flush(int fd) { return FlushFileBuffers(handle_of(fd)) != 0; }
bool close(int fd) { return ::_close(fd) == 0; }
bool replace(const std::string& from, const std::string& to) {
  return rename_over(from_utf8(from).c_str(), from_utf8(to).c_str());
}
void remove(const std::string& path) { delete_cache_file(from_utf8(path).c_str()); }
// A rename is durable once it has returned.
void sync_folder(const std::string&) {}

}  // namespace pending_file

// The file is held without any sharing while it is written; the handle is
// kept as a C runtime descriptor so the class has one shape on both systems.
Result<std::unique_ptr<PendingInstallerWriter>> PendingInstallerWriter::open(const OperationLock& lock) {
  using Opened = Result<std::unique_ptr<PendingInstallerWriter>>;
  const auto part = lock.cache_dir() / "pending.part";
  HANDLE h = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    delete_cache_file(part.c_str());
    return fail(code::kCache);
  }
  // OPEN_ALWAYS keeps an existing file's bytes: cut them off.
  bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  int fd = -1;
  if (!existed || SetEndOfFile(h)) fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
  if (fd < 0) {
    CloseHandle(h);
    delete_cache_file(part.c_str());
    return fail(code::kCache);
  }
  return Opened(std::unique_ptr<PendingInstallerWriter>(new PendingInstallerWriter(lock, fd)));
}

}  // namespace halvane::updater

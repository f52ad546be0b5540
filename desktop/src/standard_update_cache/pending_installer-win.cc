#include <windows.h>
#include <io.h>

#include "cache_files-win.h"
#include "error_codes.h"
#include "pending_installer.h"

namespace halvane::updater {
namespace {

// The paths are kept as UTF-8: a narrow string in the system's code page
// could not hold every folder name.
std::string utf8(const std::filesystem::path& p) {
  auto text = p.u8string();
  return std::string(text.begin(), text.end());
}
std::filesystem::path from_utf8(const std::string& text) { return std::u8string(text.begin(), text.end()); }

HANDLE handle_of(int fd) { return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

bool write_all(HANDLE h, std::string_view data) {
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

}  // namespace

// The file is held without any sharing while it is written; the handle is
// kept as a C runtime descriptor so the class has one shape on both systems.
Result<std::unique_ptr<PendingInstallerWriter>> PendingInstallerWriter::open(const OperationLock& lock) {
  using Opened = Result<std::unique_ptr<PendingInstallerWriter>>;
  const auto part = lock.cache_dir() / "pending.part";
  HANDLE h = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    delete_cache_file(part.c_str());
    return Opened::failure(code::kCache);
  }
  // OPEN_ALWAYS keeps an existing file's bytes: cut them off.
  bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  int fd = -1;
  if (!existed || SetEndOfFile(h)) fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
  if (fd < 0) {
    CloseHandle(h);
    delete_cache_file(part.c_str());
    return Opened::failure(code::kCache);
  }
  return Opened(std::unique_ptr<PendingInstallerWriter>(new PendingInstallerWriter(lock, fd)));
}

PendingInstallerWriter::PendingInstallerWriter(const OperationLock& lock, int fd)
    : part_(utf8(lock.cache_dir() / "pending.part")),
      exe_(utf8(lock.cache_dir() / "pending.exe")),
      dir_(utf8(lock.cache_dir())),
      fd_(fd),
      thread_([this] { run(); }) {}

PendingInstallerWriter::~PendingInstallerWriter() {
  stop_thread();
  if (!committed_) discard();
}

void PendingInstallerWriter::append(std::string_view chunk) {
  if (chunk.empty()) return;
  {
    std::lock_guard<std::mutex> held(mu_);
    queue_.emplace_back(chunk);
  }
  ready_.notify_one();
}

// Hashes and writes whatever has arrived, in order. After a failed write it
// keeps hashing, so the caller can still tell a bad download from a bad disk.
void PendingInstallerWriter::run() {
  std::deque<std::string> batch;
  HANDLE h = handle_of(fd_);
  for (;;) {
    {
      std::unique_lock<std::mutex> held(mu_);
      ready_.wait(held, [this] { return !queue_.empty() || closing_; });
      if (queue_.empty()) return;
      batch.swap(queue_);
    }
    for (const auto& chunk : batch) {
      digest_.update(chunk.data(), chunk.size());
      length_ += chunk.size();
      if (!write_failed_ && !write_all(h, chunk)) write_failed_ = true;
    }
    batch.clear();
  }
}

void PendingInstallerWriter::stop_thread() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> held(mu_);
    closing_ = true;
  }
  ready_.notify_one();
  thread_.join();
}

void PendingInstallerWriter::discard() {
  if (fd_ >= 0) ::_close(fd_);
  fd_ = -1;
  delete_cache_file(from_utf8(part_).c_str());
}

PendingInstallerWriter::Written PendingInstallerWriter::finish() {
  stop_thread();
  Written w;
  w.length = length_;
  w.sha256 = digest_.hex();
  bool ok = fd_ >= 0 && !write_failed_ && FlushFileBuffers(handle_of(fd_));
  if (fd_ >= 0 && ::_close(fd_) != 0) ok = false;
  fd_ = -1;
  stored_ = ok;
  w.stored = ok;
  return w;
}

Status PendingInstallerWriter::commit() {
  if (!stored_ || !rename_over(from_utf8(part_).c_str(), from_utf8(exe_).c_str())) {
    discard();
    return failed(code::kCache);
  }
  committed_ = true;
  return success();
}

Status store_pending_installer(const OperationLock& lock, std::string_view installer) {
  auto writer = PendingInstallerWriter::open(lock);
  if (!writer) return failed(writer.error());
  writer.value()->append(installer);
  if (!writer.value()->finish().stored) return failed(code::kCache);
  return writer.value()->commit();
}

}  // namespace halvane::updater

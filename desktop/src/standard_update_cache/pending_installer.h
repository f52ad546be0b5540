// Stores a verified installer as "pending.exe" without ever exposing a
// partial file under that name.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "halvane/result.h"
#include "standard_update_cache/digest.h"
#include "standard_update_cache/operation_lock.h"

namespace halvane::updater {

// Writes an installer into "pending.part" while it still arrives, on a
// thread of its own so that the disk work overlaps the network, and hashes
// every byte it is given. Nothing takes the name "pending.exe" before
// commit(); a writer dropped without a successful commit removes
// "pending.part".
class PendingInstallerWriter {
 public:
  // "cache" when "pending.part" cannot be created.
  static Result<std::unique_ptr<PendingInstallerWriter>> open(const OperationLock& lock);
  ~PendingInstallerWriter();
  PendingInstallerWriter(const PendingInstallerWriter&) = delete;
  PendingInstallerWriter& operator=(const PendingInstallerWriter&) = delete;

  // The next bytes of the installer (copied; the caller's buffer may be reused).
  void append(std::string_view chunk);

  struct Written {
    std::uint64_t length = 0;  // every byte appended, written or not
    std::string sha256;        // their digest, lower-case hexadecimal
    bool stored = false;       // all of them reached the file and were flushed
  };
  // Waits until everything appended is written, then flushes and closes the file.
  Written finish();

  // Renames "pending.part" over "pending.exe" ("cache" when that fails or
  // finish() did not store everything).
  Status commit();

 private:
  PendingInstallerWriter(const OperationLock& lock, int fd);
  void run();
  void stop_thread();
  void discard();

  std::string part_;
  std::string exe_;
  std::string dir_;
  int fd_;
  bool committed_ = false;
  bool stored_ = false;
  Sha256 digest_;
  std::uint64_t length_ = 0;
  std::uint64_t flushed_ = 0;  // bytes whose write-back has been started
  bool write_failed_ = false;

  std::mutex mu_;
  std::condition_variable ready_;
  std::deque<std::string> queue_;
  bool closing_ = false;
  std::thread thread_;
};

// Writes "pending.part", flushes it and renames it over "pending.exe".
// Any failure removes "pending.part" and answers "cache".
Status store_pending_installer(const OperationLock& lock, std::string_view installer);

}  // namespace halvane::updater

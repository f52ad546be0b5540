#pragma once

// A log folder's files collected on a thread of their own while the request
// that names the folder is still being decoded: the walk is most of a rescan
// and needs nothing else of the request.

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "fs/file_system.h"
#include "halvane/result.h"
#include "logs/log_files.h"

namespace brannock::logs {

class CollectionAhead {
 public:
  // Begins the full collection of `folder`; where no thread can be had,
  // nothing is begun and nothing will be taken.
  CollectionAhead(const fs::FileSystem& fs, std::string folder);
  ~CollectionAhead();  // waits for the collection, taken or not, and lets its thread end
  CollectionAhead(const CollectionAhead&) = delete;
  CollectionAhead& operator=(const CollectionAhead&) = delete;

  // The collection, once done, when it is of `folder` and not taken before.
  // It stays here: the program keeps this until its reply is written, so
  // the thousands of texts in it are not freed while the reply waits.
  const halvane::Result<CollectedLogFiles>* take(std::string_view folder);

 private:
  const std::string folder_;
  // The thread hands its collection over and then waits for the end: a
  // thread's exit gives back its stack, which stops every processor the
  // process runs on, so it is left until the reply is written.
  std::mutex lock_;
  std::condition_variable changed_;
  bool done_ = false;  // under lock_: collected_ is written
  bool taken_ = false;
  bool ending_ = false;  // under lock_
  std::optional<halvane::Result<CollectedLogFiles>> collected_;
  std::thread thread_;
};

// The folder of a scan of the whole folder, looked for at the end of the
// request: the shell writes members in key order, which puts it after the
// checkpoints and the context. Nullopt where it is not found there, or where
// the scan targets named files. Only a guess: the decoded request decides.
std::optional<std::string> folder_near_end(std::string_view request);

}  // namespace brannock::logs

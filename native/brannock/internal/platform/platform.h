#pragma once

// What Windows would give the scanner, as narrow interfaces. The Linux forms
// live in system/*-linux.cc files; tests use the fakes in platform/fakes.h.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "halvane/result.h"

namespace brannock::platform {

enum class KnownFolder { kDocuments, kOneDriveDocuments, kRoamingAppData };

class Environment {
 public:
  virtual ~Environment() = default;
  // nullopt when the variable is unset.
  virtual std::optional<std::string> variable(std::string_view name) const = 0;
  // Windows path of a known folder, or nullopt when the lookup fails.
  virtual std::optional<std::string> known_folder(KnownFolder folder) const = 0;
  // The user's home directory as a Windows path, or nullopt.
  virtual std::optional<std::string> home_directory() const = 0;
};

enum class RegistryRoot { kCurrentUser, kLocalMachine };

class Registry {
 public:
  virtual ~Registry() = default;
  // Names of at most `limit` sub-keys of a key opened for reading, in
  // enumeration order; fails when the key cannot be opened.
  virtual halvane::Result<std::vector<std::string>> subkey_names(RegistryRoot root, std::string_view path,
                                                                 std::size_t limit) const = 0;
  // Opens a key for value queries; fails when it cannot be opened.
  virtual halvane::Status open_for_query(RegistryRoot root, std::string_view path) const = 0;
  // A string value (expandable strings unexpanded); "" when missing or not a string.
  virtual std::string string_value(RegistryRoot root, std::string_view path, std::string_view name) const = 0;
};

struct PickOutcome {
  bool canceled = false;
  std::string path;  // the chosen folder as the dialog gave it
};

class FolderDialog {
 public:
  virtual ~FolderDialog() = default;
  // Blocks until the dialog closes.
  virtual halvane::Result<PickOutcome> pick(std::string_view title, std::string_view initial_folder) = 0;
};

// One change seen by a folder watch.
struct ChangeEvent {
  std::string path;  // Windows form: the watched directory joined with the entry name
  bool create = false, write = false, remove = false, rename = false, attribute = false;
};

struct WaitOutcome {
  enum class Kind { kEvent, kError, kEventsClosed, kErrorsClosed, kTimedOut } kind = Kind::kTimedOut;
  ChangeEvent event;
  std::string error;
};

class FolderWatch {
 public:
  virtual ~FolderWatch() = default;  // closes the watch
  // Watches one directory's own entries (not those of its subdirectories).
  virtual halvane::Status add(std::string_view directory) = 0;
  // Waits for the next event or error until `deadline_ns` on the monotonic clock.
  virtual WaitOutcome wait(std::int64_t deadline_ns) = 0;
  // Now on the monotonic clock the deadline is measured with.
  virtual std::int64_t monotonic_now_ns() const = 0;
};

class ChangeNotifier {
 public:
  virtual ~ChangeNotifier() = default;
  virtual halvane::Result<std::unique_ptr<FolderWatch>> create() = 0;
};

}  // namespace brannock::platform

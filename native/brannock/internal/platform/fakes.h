/*
 * Stands in for the platform interfaces with in-memory data that a test fills in and reads back
 * through public members. The dialog and the watch write their calls to a struct held by
 * reference, so the record can be read after they are destroyed. FakeNotifier passes its own
 * struct to the watches it creates, so they share one script and one record, and the notifier must
 * outlive them.
 */
#pragma once

// Fakes of the platform layer for tests, including their failure paths.

#include <deque>
#include <map>
#include <utility>

#include "platform/platform.h"

namespace brannock::platform {

class FakeEnvironment : public Environment {
 public:
  std::map<std::string, std::string> variables;
  std::map<KnownFolder, std::string> known;  // absent: the lookup fails
  // Left unset, home_directory reports that there is none.
  std::optional<std::string> home;

  std::optional<std::string> variable(std::string_view name) const override {
    auto it = variables.find(std::string(name));
    if (it == variables.end()) return std::nullopt;
    return it->second;
  }
  std::optional<std::string> known_folder(KnownFolder folder) const override {
    auto it = known.find(folder);
    if (it == known.end()) return std::nullopt;
    return it->second;
  }
  std::optional<std::string> home_directory() const override { return home; }
};

class FakeRegistry : public Registry {
 public:
  struct Key {
    RegistryRoot root;
    std::string path;
    std::vector<std::string> subkeys;  // enumeration order
    std::map<std::string, std::string> strings;
    // False makes subkey_names and open_for_query fail just as for an absent key; string_value
    // does not look at it.
    bool openable = true;
  };
  std::vector<Key> keys;

  halvane::Result<std::vector<std::string>> subkey_names(RegistryRoot root, std::string_view path,
                                                         std::size_t limit) const override {
    const Key* key = find(root, path);
    if (key == nullptr || !key->openable) return halvane::fail("The system cannot find the file specified.");
    std::vector<std::string> names = key->subkeys;
    // Keeps the first names in enumeration order: three sub-keys with a limit of 2 lose the third.
    // The cut is made on a copy, so the key's own list stays whole.
    if (names.size() > limit) names.resize(limit);
    return names;
  }
  halvane::Status open_for_query(RegistryRoot root, std::string_view path) const override {
    const Key* key = find(root, path);
    if (key == nullptr || !key->openable) return halvane::fail("The system cannot find the file specified.");
    return halvane::Ok{};
  }
  std::string string_value(RegistryRoot root, std::string_view path, std::string_view name) const override {
    const Key* key = find(root, path);
    // An absent key and an absent value both give "", so a caller cannot tell them apart here.
    if (key == nullptr) return "";
    auto it = key->strings.find(std::string(name));
    return it == key->strings.end() ? "" : it->second;
  }

 private:
  // Compares the path byte for byte, case included, so a test must spell it as the calling code
  // does. When two keys share root and path, the first one added is found.
  const Key* find(RegistryRoot root, std::string_view path) const {
    for (const Key& k : keys) {
      if (k.root == root && k.path == path) return &k;
    }
    return nullptr;
  }
};

class FakeFolderDialog : public FolderDialog {
 public:
  // What the last dialog was opened with; outlives the dialog.
  struct Seen {
    std::string title, initial;
    int opened = 0;
  };
  // The outcome is kept and copied out by each pick, so repeated picks give the same answer. The
  // caller keeps ownership of seen, which must outlive the dialog.
  FakeFolderDialog(halvane::Result<PickOutcome> outcome, Seen& seen) : outcome_(std::move(outcome)), seen_(seen) {}
  halvane::Result<PickOutcome> pick(std::string_view t, std::string_view i) override {
    seen_.title = t;
    seen_.initial = i;
    ++seen_.opened;
    return outcome_;
  }

 private:
  halvane::Result<PickOutcome> outcome_;
  Seen& seen_;
};

// A watch that replays scripted outcomes; an exhausted script times out.
class FakeWatch : public FolderWatch {
 public:
  // Lives outside the watch because create hands the watch away in a unique_ptr, and its owner may
  // destroy it before the test looks.
  struct Shared {
    std::vector<std::string> added;
    std::string fail_add;  // adding this directory fails
    std::deque<WaitOutcome> script;
    std::int64_t last_deadline = 0;
    int waits = 0;
  };
  explicit FakeWatch(Shared& shared) : shared_(shared) {}
  halvane::Status add(std::string_view directory) override {
    // A refused directory is not recorded, so added holds just the directories that were accepted,
    // in call order.
    if (directory == shared_.fail_add) return halvane::fail("No space left on device");
    shared_.added.emplace_back(directory);
    return halvane::Ok{};
  }
  // Returns at once whatever the deadline is; the deadline is only recorded for the test to check.
  // Outcomes leave the script from the front, one per call, and a default WaitOutcome means timed
  // out.
  WaitOutcome wait(std::int64_t deadline_ns) override {
    shared_.last_deadline = deadline_ns;
    ++shared_.waits;
    if (shared_.script.empty()) return WaitOutcome{};
    WaitOutcome o = shared_.script.front();
    shared_.script.pop_front();
    return o;
  }
  // Stands still, even across waits, so computed deadlines are exact: code that waits two seconds
  // from now passes 7'000'000'000 to wait.
  std::int64_t monotonic_now_ns() const override { return 5'000'000'000; }

 private:
  Shared& shared_;
};

class FakeNotifier : public ChangeNotifier {
 public:
  FakeWatch::Shared shared;
  bool unavailable = false;
  halvane::Result<std::unique_ptr<FolderWatch>> create() override {
    if (unavailable) return halvane::fail("Too many open files");
    return std::unique_ptr<FolderWatch>(std::make_unique<FakeWatch>(shared));
  }

  // The flags follow the field order of ChangeEvent, which is filled by position below.
  // event(path, false, true) is therefore a pure write.
  static WaitOutcome event(std::string path, bool create, bool write = false, bool remove = false, bool rename = false,
                           bool attribute = false) {
    WaitOutcome o;
    o.kind = WaitOutcome::Kind::kEvent;
    o.event = ChangeEvent{std::move(path), create, write, remove, rename, attribute};
    return o;
  }
  // For outcomes told by their kind alone; the event and the error text stay empty.
  static WaitOutcome of(WaitOutcome::Kind kind) {
    WaitOutcome o;
    o.kind = kind;
    return o;
  }
};

}  // namespace brannock::platform

/*
 * Runs the Windows platform forms against the real system: files, environment, registry, folder
 * watches and the math library. Files are made in a TempFolder of the test's own, and the registry
 * test works under a key named after the process id and deletes it at its end. Set-up calls the
 * Win32 functions directly, so what the tested classes answer is compared with something they did
 * not make themselves. The watch tests wait through next, which turns a length of time into a
 * deadline on the watch's own clock.
 */
#include <windows.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "fs/windows_path.h"
#include "system/wide_text.h"
#include "system/windows_file_system.h"
#include "system/windows_platform.h"

namespace brannock::platform {
namespace {

// A fresh folder under the temporary folder, removed with its contents.
class TempFolder {
 public:
  // The process id keeps runs at the same time apart, and the counter keeps folders within one run
  // apart: the second folder of process 4242 ends in brannock-win-4242-1.
  TempFolder() {
    static int made = 0;
    wchar_t base[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, base);
    path_ = winpath::join(from_wide(base),
                          "brannock-win-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(made++));
    CreateDirectoryW(to_wide(path_).c_str(), nullptr);
  }
  ~TempFolder() { remove_tree(to_wide(path_)); }
  const std::string& path() const { return path_; }
  // Writes the bytes to a file directly in the folder, replacing one of the same name, and returns
  // its full path. The handle shares nothing while open, so it is closed before the path is handed
  // out for others to open.
  std::string file(std::string_view name, std::string_view bytes) const {
    std::string at = winpath::join(path_, name);
    HANDLE h = CreateFileW(to_wide(at).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD wrote = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr);
    CloseHandle(h);
    return at;
  }

 private:
  // Empties the folder depth first, because RemoveDirectoryW refuses a folder that still has
  // entries.
  static void remove_tree(const std::wstring& dir) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        std::wstring name = data.cFileName;
        // Each listing includes the folder itself and its parent; following them would recurse
        // without end and leave the folder being removed.
        if (name == L"." || name == L"..") continue;
        std::wstring child = dir + L"\\" + name;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) remove_tree(child);
        else DeleteFileW(child.c_str());
      } while (FindNextFileW(find, &data));
      // Closed before the removal below, since an open search handle keeps the folder in use.
      FindClose(find);
    }
    RemoveDirectoryW(dir.c_str());
  }
  std::string path_;
};

TEST(WindowsFileSystem, WideNamesListReadAndRemove) {
  TempFolder tmp;
  // The emoji takes two UTF-16 units but four UTF-8 bytes, so the name must survive conversion in
  // both directions to compare equal below.
  const std::string name = "2024-05-01[20-15]_\xE5\xA0\xB4\xE6\x89\x80 \xF0\x9F\x98\x80 (0).png";  // CJK and an emoji
  tmp.file(name, "hello");
  tmp.file("b.txt", "x");
  CreateDirectoryW(to_wide(winpath::join(tmp.path(), "sub")).c_str(), nullptr);
  fs::WindowsFileSystem files;
  auto listed = files.list(tmp.path());
  ASSERT_TRUE(listed.ok()) << listed.error().message;
  ASSERT_EQ(listed->size(), 3u);
  EXPECT_EQ((*listed)[0].name, name);  // byte order: '2' before 'b' and 's'
  EXPECT_EQ((*listed)[0].status.size, 5);
  EXPECT_TRUE((*listed)[2].status.is_directory);
  // Offset 1 skips the h, and a limit of 3 stops before the o.
  auto read = files.read(winpath::join(tmp.path(), name), 1, 3);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(*read, "ell");
  EXPECT_TRUE(files.remove(winpath::join(tmp.path(), name)).ok());
  EXPECT_FALSE(files.stat(winpath::join(tmp.path(), name)).ok());
  // The system's own text (it differs between Windows and Wine).
  auto missing = files.stat(winpath::join(tmp.path(), "nope"));
  ASSERT_FALSE(missing.ok());
  EXPECT_FALSE(missing.error().message.empty());
}

// The game keeps its current log open for writing and may rotate it away.
TEST(WindowsFileSystem, ReadsAndRemovesFilesOthersHoldOpen) {
  TempFolder tmp;
  std::string log = tmp.file("application.log", "line one\n");
  // Windows checks sharing both ways: this handle lets others read and delete, and a reader must
  // in turn allow the write access already held here.
  HANDLE writer =
      CreateFileW(to_wide(log).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  fs::WindowsFileSystem files;
  auto read = files.read(log, 0, 100);
  ASSERT_TRUE(read.ok()) << read.error().message;
  EXPECT_EQ(*read, "line one\n");
  // Works while the writer is still open because that handle was opened with FILE_SHARE_DELETE.
  EXPECT_TRUE(files.remove(log).ok());
  CloseHandle(writer);

  // A file opened without sharing is refused with the system's text, not misread.
  std::string locked = tmp.file("locked.log", "x");
  // Share mode 0 refuses a later open for reading until this handle is closed, which also has to
  // happen before the folder is cleaned up.
  HANDLE owner = CreateFileW(to_wide(locked).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(owner, INVALID_HANDLE_VALUE);
  auto refused = files.read(locked, 0, 10);
  EXPECT_FALSE(refused.ok());
  CloseHandle(owner);
}

TEST(WindowsFileSystem, LongPathsAndWalkOrder) {
  TempFolder tmp;
  std::string deep = tmp.path();
  // Each level adds 24 letters and a separator, so twelve levels add 300 characters, more than
  // MAX_PATH (260) whatever the temporary folder is called.
  for (int i = 0; i < 12; ++i) {
    deep = winpath::join(deep, std::string(24, static_cast<char>('a' + i)));
    // Goes through system_path because the plain form of a path this long is refused by default.
    ASSERT_TRUE(CreateDirectoryW(fs::system_path(deep).c_str(), nullptr)) << deep;
  }
  ASSERT_GT(deep.size(), static_cast<std::size_t>(MAX_PATH));
  HANDLE h = CreateFileW(fs::system_path(winpath::join(deep, "x.log")).c_str(), GENERIC_WRITE, 0, nullptr,
                         CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  fs::WindowsFileSystem files;
  std::vector<std::string> seen;
  ASSERT_TRUE(files
                  .walk(tmp.path(),
                        [&](const fs::WalkEntry& e) {
                          seen.push_back(e.relative_path);
                          return fs::WalkControl::kContinue;
                        })
                  .ok());
  // The root, twelve nested folders and one file. The tree is a single chain, so visiting parents
  // before their contents puts the root first, as a dot, and x.log last.
  ASSERT_EQ(seen.size(), 14u);
  EXPECT_EQ(seen.front(), ".");
  EXPECT_EQ(winpath::base(seen.back()), "x.log");
}

TEST(WindowsEnvironment, KnownFoldersAndVariables) {
  WindowsEnvironment env;
  auto docs = env.known_folder(KnownFolder::kDocuments);
  ASSERT_TRUE(docs.has_value());
  EXPECT_TRUE(winpath::is_absolute(*docs)) << *docs;
  auto roaming = env.known_folder(KnownFolder::kRoamingAppData);
  ASSERT_TRUE(roaming.has_value());
  EXPECT_NE(*roaming, *docs);
  EXPECT_TRUE(env.home_directory().has_value());
  // The same two characters are set as UTF-16 and expected back as six bytes of UTF-8.
  SetEnvironmentVariableW(L"BRANNOCK_TEST_VALUE", L"\u5834\u6240");
  EXPECT_EQ(env.variable("BRANNOCK_TEST_VALUE"), "\xE5\xA0\xB4\xE6\x89\x80");
  // A variable that is set but empty must stay distinct from one that is not set, which gives
  // nullopt.
  SetEnvironmentVariableW(L"BRANNOCK_TEST_VALUE", L"");
  EXPECT_EQ(env.variable("BRANNOCK_TEST_VALUE"), "");
  EXPECT_EQ(env.variable("BRANNOCK_TEST_UNSET_VALUE"), std::nullopt);
}

TEST(WindowsRegistry, UninstallKeysAndValueTypes) {
  const std::wstring base = L"SOFTWARE\\HalvaneTest" + std::to_wstring(GetCurrentProcessId());
  HKEY key = nullptr;
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_CURRENT_USER, (base + L"\\EFT").c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  const wchar_t display[] = L"Escape from Tarkov";
  const wchar_t location[] = L"%GAMES%\\EFT";
  DWORD size = 5;
  // Registry sizes are in bytes and count the ending null: 18 letters and spaces plus the null
  // make 19 units, or 38 bytes. The text read back must not contain that null.
  RegSetValueExW(key, L"DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE*>(display), sizeof display);
  RegSetValueExW(key, L"InstallLocation", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(location), sizeof location);
  RegSetValueExW(key, L"EstimatedSize", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&size), sizeof size);
  RegCloseKey(key);
  RegCreateKeyExW(HKEY_CURRENT_USER, (base + L"\\Zeta").c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
  RegCloseKey(key);

  WindowsRegistry registry;
  const std::string path = from_wide(base);
  auto names = registry.subkey_names(RegistryRoot::kCurrentUser, path, 10);
  ASSERT_TRUE(names.ok());
  EXPECT_EQ(names->size(), 2u);
  EXPECT_EQ(registry.subkey_names(RegistryRoot::kCurrentUser, path, 1)->size(), 1u);
  EXPECT_TRUE(registry.open_for_query(RegistryRoot::kCurrentUser, path + "\\eft").ok());
  EXPECT_EQ(registry.string_value(RegistryRoot::kCurrentUser, path + "\\EFT", "DisplayName"), "Escape from Tarkov");
  // The variable reference comes back as stored, not expanded, just as the JSON registry answers
  // it on Linux.
  EXPECT_EQ(registry.string_value(RegistryRoot::kCurrentUser, path + "\\EFT", "InstallLocation"), "%GAMES%\\EFT");
  EXPECT_EQ(registry.string_value(RegistryRoot::kCurrentUser, path + "\\EFT", "EstimatedSize"), "");
  EXPECT_EQ(registry.string_value(RegistryRoot::kCurrentUser, path + "\\EFT", "Missing"), "");
  EXPECT_FALSE(registry.open_for_query(RegistryRoot::kCurrentUser, path + "\\Nope").ok());
  // The keys were made under the current user, so the same path under the local machine does not
  // exist.
  EXPECT_FALSE(registry.subkey_names(RegistryRoot::kLocalMachine, path, 10).ok());
  // Deletes the sub-keys and the base key too. RegDeleteKeyW would refuse a key that still has
  // sub-keys.
  RegDeleteTreeW(HKEY_CURRENT_USER, base.c_str());
}

// Waits for one outcome, at most ms milliseconds. The watch takes an absolute deadline in
// nanoseconds, so 50 becomes its current time plus 50,000,000.
WaitOutcome next(FolderWatch& watch, std::int64_t ms = 5000) {
  return watch.wait(watch.monotonic_now_ns() + ms * 1'000'000);
}

TEST(DirectoryChangeNotifier, ReportsChangesAndTimesOut) {
  TempFolder tmp;
  DirectoryChangeNotifier notifier;
  auto watch = notifier.create();
  ASSERT_TRUE(watch.ok());
  ASSERT_TRUE((*watch)->add(tmp.path()).ok());
  // Nothing has changed since the folder was added, so the short wait must end as a time-out and
  // not as an error or an event.
  EXPECT_EQ(next(**watch, 50).kind, WaitOutcome::Kind::kTimedOut);
  tmp.file("new.png", "x");
  WaitOutcome created = next(**watch);
  ASSERT_EQ(created.kind, WaitOutcome::Kind::kEvent) << created.error;
  EXPECT_EQ(created.event.path, winpath::join(tmp.path(), "new.png"));
  EXPECT_TRUE(created.event.create);
  EXPECT_FALSE((*watch)->add(winpath::join(tmp.path(), "missing")).ok());
}

// A change record takes 12 bytes plus two per UTF-16 unit of the name. With names of at least 101
// letters that is 214 bytes or more, so 800 creations need over 171,000 bytes against a buffer of
// 65,536.
TEST(DirectoryChangeNotifier, TooManyChangesAtOnceIsAnOverflow) {
  TempFolder tmp;
  DirectoryChangeNotifier notifier;
  auto watch = notifier.create();
  ASSERT_TRUE(watch.ok());
  ASSERT_TRUE((*watch)->add(tmp.path()).ok());
  // Far more than the 64 KiB event buffer holds, before the watch reads any.
  for (int i = 0; i < 800; ++i) tmp.file(std::string(100, 'n') + std::to_string(i), "");
  bool overflowed = false;
  // Ordinary events may come before the overflow, so they are read past. Two quiet seconds end the
  // loop early, and the count bounds it if events keep coming.
  for (int i = 0; i < 4000 && !overflowed; ++i) {
    WaitOutcome o = next(**watch, 2000);
    if (o.kind == WaitOutcome::Kind::kTimedOut) break;
    overflowed = o.kind == WaitOutcome::Kind::kError && o.error == "event queue overflow";
  }
  EXPECT_TRUE(overflowed);
}

// mingw-w64's own sin and cos lose digits near multiples of pi.
TEST(Trigonometry, MatchesCorrectlyRoundedValues) {
  // Volatile keeps the compiler from working out the results itself, so the calls reach the math
  // library at run time.
  volatile double pi = std::numbers::pi;
  // Not zero, because the nearest double lies slightly below pi and the sine there is about equal
  // to that gap. Half of pi halves the gap, and twice pi doubles it and turns the sign.
  EXPECT_EQ(std::sin(pi), 1.2246467991473532e-16);
  EXPECT_EQ(std::cos(pi / 2), 6.123233995736766e-17);
  EXPECT_EQ(std::sin(2 * pi), -2.4492935982947064e-16);
  EXPECT_EQ(std::cos(pi), -1.0);
  EXPECT_EQ(std::sin(-0.0), -0.0);
  // The comparison above cannot tell the two zeros apart, as -0.0 equals 0.0, so the sign bit is
  // checked by itself.
  EXPECT_TRUE(std::signbit(std::sin(-0.0)));
  EXPECT_TRUE(std::isnan(std::sin(INFINITY)));
  volatile double degrees = 33.3;
  // The results are compared exactly, so the order of operations counts: dividing before
  // multiplying could round theta differently.
  double theta = std::numbers::pi * degrees / 180;
  EXPECT_EQ(std::sin(theta), 0.5490228179981317);
  EXPECT_EQ(std::cos(theta), 0.8358073613682703);
}

}  // namespace
}  // namespace brannock::platform

#include "logs/log_files.h"

#include <algorithm>
#include <array>
#include <set>

#include "fs/windows_path.h"
#include "screenshot/validate_directory.h"

namespace brannock::logs {

namespace {

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool alnum_ascii(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool has_separator(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c == '\\' || c == '/'; });
}

// `word` at `at` without regard to ASCII case; a space in `word` stands for
// one of "-", "_" and " ". Returns the length matched, 0 when none.
std::size_t word_at(std::string_view name, std::size_t at, std::string_view word) {
  if (name.size() - at < word.size()) return 0;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char c = lower_ascii(name[at + i]);
    if (word[i] == ' ' ? (c != '-' && c != '_' && c != ' ') : c != word[i]) return 0;
  }
  return word.size();
}

// The file-name patterns of the three families, by hand:
// (^|[^a-z0-9])WORD(?:_[^\\/]*)?\.log$ without regard to ASCII case, over
// bytes, tried with WORD at `at`.
bool family_word_at(std::string_view name, std::size_t at, std::string_view word) {
  const std::size_t length = word_at(name, at, word);
  if (length == 0) return false;
  const std::string_view rest = name.substr(at + length);
  if (rest.size() == 4 && word_at(rest, 0, ".log") != 0) return true;
  return rest.size() >= 5 && rest[0] == '_' && word_at(rest, rest.size() - 4, ".log") != 0 &&
         !has_separator(rest.substr(1, rest.size() - 5));
}

bool iequals_ascii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

std::string to_slashes(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

bool escapes_root(std::string_view p) { return p == "." || p == ".." || p.starts_with("..\\"); }

bool is_absolute_windows(std::string_view p) {
  const bool drive =
      p.size() >= 3 && ((p[0] >= 'a' && p[0] <= 'z') || (p[0] >= 'A' && p[0] <= 'Z')) && p[1] == ':' && p[2] == '\\';
  return drive || p.starts_with("\\\\");
}

// A directory part that cleaning leaves as it is: "/"-separated names, none
// empty, "." or "..", no backslash and no volume, and plain ASCII at both
// ends (cleaning trims white space).
bool plain_directory(std::string_view dir) {
  const auto plain_end = [](char c) { return c > ' ' && c < 0x7f; };
  if (dir.empty() || !plain_end(dir.front()) || !plain_end(dir.back())) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = std::min(dir.find('/', start), dir.size());
    const std::string_view element = dir.substr(start, end - start);
    if (element.empty() || element == "." || element == ".." ||
        std::any_of(element.begin(), element.end(), [](char c) { return c == '\\' || c == ':'; })) {
      return false;
    }
    if (end == dir.size()) return true;
    start = end + 1;
  }
}

// Every session folder holds the same few names: the families of the last
// few are kept, by each thread that asks.
std::string_view known_family(std::string_view name) {
  struct Known {
    std::string name;
    std::string_view family;
  };
  thread_local std::array<Known, 8> known;
  thread_local std::size_t next = 0;
  for (const Known& k : known) {
    if (k.name.size() == name.size() && !k.name.empty() && k.name == name) return k.family;
  }
  Known& k = known[next++ % known.size()];
  k.name.assign(name);
  k.family = classify_log_file(name);
  return k.family;
}

LogFile make_log_file(std::string path, std::string relative, std::string_view family, const fs::FileStatus& status) {
  LogFile file;
  file.path = std::move(path);
  file.session_key = session_key_for(relative);
  file.relative_path = std::move(relative);
  file.family = family;
  file.size = status.size;
  file.mtime_ns = status.mtime_ns;
  return file;
}

}  // namespace

std::string_view classify_log_file(std::string_view name) {
  std::size_t last_start = name.size();
  while (last_start > 0 && name[last_start - 1] != '/' && name[last_start - 1] != '\\') --last_start;
  const std::string_view last = name.substr(last_start);
  const std::size_t dot = last.rfind('.');
  if (dot == std::string_view::npos || !iequals_ascii(last.substr(dot), ".log")) return "";
  // Every word start is tried once for each family; the first family in
  // pattern order that matches anywhere wins.
  bool application = false, backend = false, push = false;
  for (std::size_t at = 0; at < name.size(); ++at) {
    if (at > 0 && alnum_ascii(name[at - 1])) continue;
    switch (lower_ascii(name[at])) {
      case 'a':
        application = application || family_word_at(name, at, "application");
        break;
      case 'b':
        backend = backend || family_word_at(name, at, "backend");
        break;
      case 'p':
        push = push || family_word_at(name, at, "push notifications");
        break;
      default:
        break;
    }
  }
  if (application) return "application";
  if (backend) return "backend";
  if (push) return "push-notifications";
  return "";
}

std::optional<SafeRelativePath> safe_relative_log_path(std::string_view root, std::string_view value) {
  std::string raw(winpath::trim(value));
  std::replace(raw.begin(), raw.end(), '/', '\\');
  const std::string cleaned = winpath::clean(raw);
  if (escapes_root(cleaned) || is_absolute_windows(cleaned) || is_absolute_windows(raw)) {
    return std::nullopt;
  }
  std::string path = winpath::join(root, cleaned);
  const std::optional<std::string> relative = winpath::relative(root, path);
  if (!relative || escapes_root(*relative)) return std::nullopt;
  return SafeRelativePath{to_slashes(*relative), std::move(path)};
}

std::string session_key_for(std::string_view relative_path) {
  const std::size_t slash = relative_path.rfind('/');
  if (slash == std::string_view::npos) return kRootSessionKey;
  if (plain_directory(relative_path.substr(0, slash))) return std::string(relative_path.substr(0, slash));
  std::string dir = to_slashes(winpath::clean(relative_path.substr(0, slash)));
  if (dir.empty() || dir == ".") return kRootSessionKey;
  return dir;
}

halvane::Result<CollectedLogFiles> collect_log_files(const fs::FileSystem& fs, std::string_view folder,
                                                     const std::vector<std::string>& relative_paths) {
  halvane::Result<std::string> validated = screenshot::validate_directory(fs, folder);
  if (!validated) return validated.error();
  const std::string& root = *validated;

  CollectedLogFiles out;
  if (!relative_paths.empty()) {
    std::set<std::string> met;
    for (const std::string& value : relative_paths) {
      std::optional<SafeRelativePath> safe = safe_relative_log_path(root, value);
      if (!safe || !met.insert(safe->relative).second) continue;
      out.targeted.push_back(safe->relative);
      const halvane::Result<fs::FileStatus> status = fs.stat(safe->path);
      if (!status || status->is_directory) continue;
      const std::size_t slash = safe->relative.rfind('/');
      const std::string_view family =
          classify_log_file(slash == std::string::npos ? std::string_view(safe->relative)
                                                       : std::string_view(safe->relative).substr(slash + 1));
      if (family.empty()) continue;
      out.files.push_back(make_log_file(safe->path, safe->relative, family, *status));
    }
    return out;
  }

  bool over_limit = false;
  std::string_view family;  // of the entry being chosen, for its visit
  // The session of the files before, which are mostly in the same folder.
  std::string last_folder, last_session;
  // Room for as many as a scan takes, so the list is never copied as it grows.
  out.files.reserve(static_cast<std::size_t>(kMaxRelevantLogFiles));
  const halvane::Status walked = fs.find_files(
      root,
      [&](std::string_view name) {
        family = known_family(name);
        if (family.empty()) return fs::FileChoice::kSkip;
        if (static_cast<std::int64_t>(out.files.size()) >= kMaxRelevantLogFiles) {
          over_limit = true;
          return fs::FileChoice::kStop;
        }
        return fs::FileChoice::kRead;
      },
      [&](const fs::FoundFile& found) {
        LogFile& file = out.files.emplace_back();
        file.path.assign(found.path);
        file.relative_path = to_slashes(std::string(found.relative_path));
        const std::string_view relative = file.relative_path;
        const std::string_view dir = relative.substr(0, relative.rfind('/') + 1);
        if (dir.empty() || dir != last_folder) {
          last_folder.assign(dir);
          last_session = session_key_for(relative);
        }
        file.session_key = last_session;
        file.family = family;
        file.size = found.status.size;
        file.mtime_ns = found.status.mtime_ns;
      },
      [](std::string_view name) { return !known_family(name).empty(); });
  (void)walked;  // an unreadable tree simply yields no files
  if (over_limit) return halvane::fail("relevant log file limit exceeded");
  // Sorted through indexes: the records stay where they are until placed once.
  std::vector<std::uint32_t> order(out.files.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
    const LogFile& a = out.files[x];
    const LogFile& b = out.files[y];
    if (a.mtime_ns != b.mtime_ns) return a.mtime_ns < b.mtime_ns;
    return a.relative_path < b.relative_path;
  });
  // Placed in that order along the cycles of the permutation, within the
  // list itself: no second list of every record.
  for (std::size_t i = 0; i < out.files.size(); ++i) out.files[i].listing_index = i;
  for (std::size_t start = 0; start < order.size(); ++start) {
    if (order[start] == start) continue;
    LogFile held = std::move(out.files[start]);
    std::size_t at = start;
    while (order[at] != start) {
      const std::size_t from = order[at];
      out.files[at] = std::move(out.files[from]);
      order[at] = static_cast<std::uint32_t>(at);
      at = from;
    }
    out.files[at] = std::move(held);
    order[at] = static_cast<std::uint32_t>(at);
  }
  return out;
}

}  // namespace brannock::logs

/*
 * Finds the log files to scan and gives each its family, session key and details.
 * collect_log_files works in one of two ways: paths named by the caller are checked one by one and
 * kept in the caller's order, while an empty list walks the whole folder and sorts what it finds
 * by time. Both end in make_log_file, and relative paths are handed out with forward slashes.
 */
#include "core/logs/log_files.h"

#include <algorithm>
#include <set>

#include <re2/re2.h>

#include "core/fs/windows_path.h"
#include "core/screenshot/validate_directory.h"

namespace brannock::logs {

namespace {

// Latin-1 so that a file name with invalid UTF-8 is still matched byte by byte.
RE2::Options latin1_options() {
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingLatin1);
  options.set_log_errors(false);
  return options;
}

struct FamilyPattern {
  const char* family;
  const RE2* pattern;
};

const std::vector<FamilyPattern>& family_patterns() {
  // The family word must start the name or follow something other than a letter or digit, and only
  // "_..." may stand between it and ".log": "x application_1.log" fits, "myapplication.log" and
  // "application-1.log" do not.
  static const RE2 application(R"((?i)(^|[^a-z0-9])application(?:_[^\\/]*)?\.log$)",
                               latin1_options());
  static const RE2 backend(R"((?i)(^|[^a-z0-9])backend(?:_[^\\/]*)?\.log$)", latin1_options());
  static const RE2 push(R"((?i)(^|[^a-z0-9])push[-_ ]notifications(?:_[^\\/]*)?\.log$)",
                        latin1_options());
  // The patterns are built on the first call and live on, so these pointers stay valid. The first
  // family that matches wins.
  static const std::vector<FamilyPattern> patterns = {
      {"application", &application}, {"backend", &backend}, {"push-notifications", &push}};
  return patterns;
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

bool escapes_root(std::string_view p) {
  // Expects a cleaned path. "." is refused because it names the root itself; "..a" is an ordinary
  // name and passes.
  return p == "." || p == ".." || p.starts_with("..\\");
}

bool is_absolute_windows(std::string_view p) {
  const bool drive = p.size() >= 3 && ((p[0] >= 'a' && p[0] <= 'z') || (p[0] >= 'A' && p[0] <= 'Z')) &&
                     p[1] == ':' && p[2] == '\\';
  return drive || p.starts_with("\\\\");
}

LogFile make_log_file(std::string path, std::string relative, std::string family,
                      const fs::FileStatus& status) {
  LogFile file;
  file.path = std::move(path);
  // Must come before relative is moved from on the next line.
  file.session_key = session_key_for(relative);
  file.relative_path = std::move(relative);
  file.family = std::move(family);
  file.size = status.size;
  file.mtime_ns = status.mtime_ns;
  return file;
}

}  // namespace

std::string classify_log_file(std::string_view name) {
  const std::size_t last_sep = name.find_last_of("/\\");
  const std::string_view last = last_sep == std::string_view::npos ? name : name.substr(last_sep + 1);
  const std::size_t dot = last.rfind('.');
  // Spares names without the ending the pattern search; "" means the file has no family.
  if (dot == std::string_view::npos || !iequals_ascii(last.substr(dot), ".log")) return "";
  for (const FamilyPattern& p : family_patterns()) {
    if (RE2::PartialMatch(name, *p.pattern)) return p.family;
  }
  return "";
}

std::optional<SafeRelativePath> safe_relative_log_path(std::string_view root,
                                                       std::string_view value) {
  std::string raw(winpath::trim(value));
  std::replace(raw.begin(), raw.end(), '/', '\\');
  const std::string cleaned = winpath::clean(raw);
  if (escapes_root(cleaned) || is_absolute_windows(cleaned) || is_absolute_windows(raw)) {
    return std::nullopt;
  }
  std::string path = winpath::join(root, cleaned);
  // The relative path is worked out anew from the joined one and tested again, so that the two
  // returned forms agree.
  const std::optional<std::string> relative = winpath::relative(root, path);
  if (!relative || escapes_root(*relative)) return std::nullopt;
  return SafeRelativePath{to_slashes(*relative), std::move(path)};
}

std::string session_key_for(std::string_view relative_path) {
  // Expects forward slashes: "a/b/x.log" gives "a/b", while "x.log" lies in the root and gets
  // kRootSessionKey.
  const std::size_t slash = relative_path.rfind('/');
  if (slash == std::string_view::npos) return kRootSessionKey;
  std::string dir = to_slashes(winpath::clean(relative_path.substr(0, slash)));
  if (dir.empty() || dir == ".") return kRootSessionKey;
  return dir;
}

Result<CollectedLogFiles> collect_log_files(const fs::FileSystem& fs, std::string_view folder,
                                            const std::vector<std::string>& relative_paths) {
  Result<std::string> validated = screenshot::validate_directory(fs, folder);
  if (!validated) return validated.error();
  const std::string& root = *validated;

  CollectedLogFiles out;
  if (!relative_paths.empty()) {
    std::set<std::string> met;
    for (const std::string& value : relative_paths) {
      std::optional<SafeRelativePath> safe = safe_relative_log_path(root, value);
      // Two spellings that lead to the same relative path count once.
      if (!safe || !met.insert(safe->relative).second) continue;
      // Recorded before the file is looked up, so targeted also holds paths that are missing, are
      // folders or have no family.
      out.targeted.push_back(safe->relative);
      const Result<fs::FileStatus> status = fs.stat(safe->path);
      if (!status || status->is_directory) continue;
      const std::size_t slash = safe->relative.rfind('/');
      std::string family = classify_log_file(
          slash == std::string::npos ? safe->relative : safe->relative.substr(slash + 1));
      if (family.empty()) continue;
      out.files.push_back(make_log_file(safe->path, safe->relative, std::move(family), *status));
    }
    return out;
  }

  bool over_limit = false;
  const Status walked = fs.walk(root, [&](const fs::WalkEntry& entry) {
    // A folder that could not be read comes with error set and is passed over, while the rest of
    // the walk goes on.
    if (!entry.error.empty() || entry.status.is_directory || entry.relative_path == ".") {
      return fs::WalkControl::Continue;
    }
    std::string family = classify_log_file(std::string(winpath::base(entry.path)));
    if (family.empty()) return fs::WalkControl::Continue;
    // Only names with a family get this far. Exactly kMaxRelevantLogFiles can be collected; one
    // more such name stops the walk and fails the whole call below, with no partial list.
    if (static_cast<std::int64_t>(out.files.size()) >= kMaxRelevantLogFiles) {
      over_limit = true;
      return fs::WalkControl::Stop;
    }
    fs::FileStatus status = entry.status;
    if (status.is_symlink) {
      // A link to a file is read through, so its details must be the target's.
      const Result<fs::FileStatus> target = fs.stat(entry.path);
      // A link without a target, or one to a folder, gives no file.
      if (!target || target->is_directory) return fs::WalkControl::Continue;
      status = *target;
    }
    out.files.push_back(
        make_log_file(entry.path, to_slashes(entry.relative_path), std::move(family), status));
    return fs::WalkControl::Continue;
  });
  (void)walked;  // an unreadable tree simply yields no files
  if (over_limit) return fail("relevant log file limit exceeded");
  // Oldest first; equal times fall back to the relative path, so the order does not depend on the
  // walk.
  std::stable_sort(out.files.begin(), out.files.end(), [](const LogFile& a, const LogFile& b) {
    if (a.mtime_ns != b.mtime_ns) return a.mtime_ns < b.mtime_ns;
    return a.relative_path < b.relative_path;
  });
  return out;
}

}  // namespace brannock::logs

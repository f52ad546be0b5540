/*
 * Translates between Windows paths and native slash paths, in both directions. With an empty root
 * only drive C: exists and stands for the native "/". With a root such as "/m", each drive is a
 * one-letter directory below it and network shares lie under "unc". Paths that have no counterpart
 * give nullopt.
 */
#include "fs/drive_map.h"

#include "fs/windows_path.h"

namespace brannock::fs {

namespace {

std::string strip_trailing_slash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// "\a\b" to "/a/b"; a leading separator stays one slash.
std::string rest_to_native(std::string_view rest) {
  std::string out;
  for (char c : rest) out += c == '\\' ? '/' : c;
  return out;
}

}  // namespace

DriveMap::DriveMap(std::string root, const std::string& working_directory)
    : root_(strip_trailing_slash(std::move(root))) {
  // Runs after root_ is set, which to_windows reads. A working directory outside the mapping
  // leaves this empty, and to_native then refuses relative paths.
  cwd_windows_ = to_windows(working_directory).value_or("");
}

std::optional<std::string> DriveMap::to_native(std::string_view windows_path) const {
  if (winpath::has_nul(windows_path)) return std::nullopt;
  std::string path = winpath::clean(windows_path);
  if (!winpath::is_absolute(path)) {
    // Relative to the working directory; rooted paths to the working drive.
    if (cwd_windows_.empty()) return std::nullopt;
    if (!path.empty() && path[0] == '\\') {
      // A rooted path borrows just the volume: "\a" with the working directory "D:\x" becomes
      // "D:\a".
      path = winpath::clean(cwd_windows_.substr(0, winpath::volume_length(cwd_windows_)) + path);
    } else if (winpath::volume_length(path) == 2) {
      return std::nullopt;  // drive-relative ("C:foo"): no per-drive working folders here
    } else {
      path = winpath::join(cwd_windows_, path);
    }
  }
  std::size_t vol = winpath::volume_length(path);
  std::string rest = rest_to_native(std::string_view(path).substr(vol));
  // A bare volume stands for its top directory.
  if (rest.empty()) rest = "/";
  if (vol == 2) {
    // Setting bit 0x20 lower-cases an ASCII letter, since drive directories are named in lower
    // case.
    char letter = static_cast<char>(path[0] | 0x20);
    if (root_.empty()) {
      if (letter != 'c') return std::nullopt;
      return rest;
    }
    // The lone slash is dropped to avoid a trailing one: with root "/m", "C:\" gives "/m/c" and
    // "C:\a" gives "/m/c/a".
    return root_ + "/" + std::string(1, letter) + (rest == "/" ? "" : rest);
  }
  if (root_.empty()) return std::nullopt;
  // \\server\share
  std::string share = rest_to_native(std::string_view(path).substr(2, vol - 2));
  return root_ + "/unc/" + share + (rest == "/" ? "" : rest);
}

std::optional<std::string> DriveMap::to_windows(std::string_view native_path) const {
  if (native_path.empty() || native_path[0] != '/' || winpath::has_nul(native_path)) return std::nullopt;
  std::string native = strip_trailing_slash(std::string(native_path));
  auto convert = [](std::string_view rest) {
    std::string out;
    for (char c : rest) out += c == '/' ? '\\' : c;
    return out;
  };
  // The native path brings its own leading slash, and clean removes the doubled separator.
  if (root_.empty()) return winpath::clean("C:\\" + convert(native));
  // The added slash keeps "/m2/c" from passing as something below "/m". The root itself is refused
  // too, as it belongs to no drive.
  if (native.rfind(root_ + "/", 0) != 0) return std::nullopt;
  std::string_view inside = std::string_view(native).substr(root_.size() + 1);
  if (inside.rfind("unc/", 0) == 0) return winpath::clean("\\\\" + convert(inside.substr(4)));
  // Accepts just what to_native writes, a single lower-case letter as the whole first part, so
  // "/m/data" is refused.
  if (inside.empty() || !(inside[0] >= 'a' && inside[0] <= 'z') || (inside.size() > 1 && inside[1] != '/')) {
    return std::nullopt;
  }
  char letter = static_cast<char>(inside[0] - 'a' + 'A');
  // For "/m/c" nothing follows the letter, and the result is "C:\".
  return winpath::clean(std::string(1, letter) + ":\\" + convert(inside.substr(1)));
}

}  // namespace brannock::fs

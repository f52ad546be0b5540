/*
 * Works on path texts alone, without asking a disk. volume_length() splits off the drive or share,
 * clean() rewrites the rest element by element, and join(), dir() and relative() build on these.
 * Both "\" and "/" are accepted as separators, and "\" is written. base() and extension() return
 * views into the caller's text, which must outlive them.
 */
#include "fs/windows_path.h"

#include <string>

#include "json/utf8.h"

namespace brannock::winpath {

namespace {

bool is_sep(char c) { return c == '\\' || c == '/'; }

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Windows compares names without regard to case.
bool same_word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

std::string from_slash(std::string s) {
  for (char& c : s) {
    if (c == '/') c = '\\';
  }
  return s;
}

}  // namespace

std::string_view trim(std::string_view text) { return utf8::trim_space(text); }

bool is_blank(std::string_view text) { return trim(text).empty(); }

bool has_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

// For "\\s\h\x" the scan passes "s" and "h" and returns 5. "\\s" alone has no share name and gives
// 0, as does a device path such as "\\.\x".
std::size_t volume_length(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' && is_letter(path[0])) return 2;
  // \\server\share: two separators, then a server name, a separator and a share name.
  if (path.size() >= 5 && is_sep(path[0]) && is_sep(path[1]) && !is_sep(path[2]) && path[2] != '.') {
    std::size_t n = 3;
    while (n < path.size() && !is_sep(path[n])) ++n;
    if (n + 1 < path.size() && !is_sep(path[n + 1])) {
      ++n;
      while (n < path.size() && !is_sep(path[n])) ++n;
      return n;
    }
  }
  return 0;
}

// A drive letter is not enough: "C:x" depends on that drive's current folder, and "\x" names no
// volume.
bool is_absolute(std::string_view path) {
  std::size_t v = volume_length(path);
  if (v == 0) return false;
  if (v > 2) return true;  // a share
  return path.size() > 2 && is_sep(path[2]);
}

std::string clean(std::string_view raw) {
  std::string_view original = trim(raw);
  std::size_t vol_len = volume_length(original);
  std::string_view path = original.substr(vol_len);
  if (path.empty()) {
    if (vol_len > 2) return from_slash(std::string(original));  // a bare share
    // A drive without a path means its current folder, so "C:" becomes "C:." and not "C:\".
    return std::string(original) + ".";
  }
  bool rooted = is_sep(path[0]);
  std::size_t n = path.size();
  std::string out;
  // r reads path, and dotdot is the length of out that ".." may not cut: the root's separator or
  // leading ".." elements. For "a\..\..\b" the first ".." empties out, the second is kept and sets
  // dotdot to 2, and the result is "..\b".
  std::size_t r = 0, dotdot = 0;
  if (rooted) {
    out += '\\';
    r = 1;
    dotdot = 1;
  }
  while (r < n) {
    if (is_sep(path[r]) || (path[r] == '.' && (r + 1 == n || is_sep(path[r + 1])))) {
      ++r;  // a separator, or a "." element
    } else if (path[r] == '.' && path[r + 1] == '.' && (r + 2 == n || is_sep(path[r + 2]))) {
      r += 2;
      // Removes the last element with its separator, "\a\b" to "\a". Directly under a root there
      // is nothing to remove and the ".." is dropped, so "\..\a" gives "\a".
      if (out.size() > dotdot) {
        std::size_t w = out.size() - 1;
        while (w > dotdot && out[w] != '\\') --w;
        out.resize(w);
      } else if (!rooted) {
        if (!out.empty()) out += '\\';
        out += "..";
        dotdot = out.size();
      }
    } else {
      if ((rooted && out.size() != 1) || (!rooted && !out.empty())) out += '\\';
      for (; r < n && !is_sep(path[r]); ++r) out += path[r];
    }
  }
  if (out.empty()) out = ".";
  // A relative result must not read as a volume ("c:" from "a\..\c:").
  if (vol_len == 0) {
    std::size_t first_sep = out.find('\\');
    std::string_view first = std::string_view(out).substr(0, first_sep);
    if (first.find(':') != std::string_view::npos) out.insert(0, ".\\");
  }
  // The loop above writes only "\", so the conversion matters for a share prefix written with "/".
  return from_slash(std::string(original.substr(0, vol_len)) + out);
}

std::string join(std::string_view a, std::string_view b) { return join({a, b}); }

std::string join(std::initializer_list<std::string_view> elements) {
  std::string joined;
  bool any = false;
  for (std::string_view e : elements) {
    // A leading empty element would otherwise put a separator first and make the result rooted.
    if (e.empty()) continue;
    if (any) joined += '\\';
    joined += e;
    any = true;
  }
  if (!any) return "";
  return clean(joined);
}

std::string_view base(std::string_view path) {
  if (path.empty()) return ".";
  while (!path.empty() && is_sep(path.back())) path.remove_suffix(1);
  path = path.substr(volume_length(path));
  std::size_t i = path.size();
  while (i > 0 && !is_sep(path[i - 1])) --i;
  path = path.substr(i);
  if (path.empty()) return "\\";
  return path;
}

// A root is its own directory: "C:\" gives "C:\". Code that climbs from parent to parent must stop
// when the result equals the path.
std::string dir(std::string_view path) {
  std::size_t vol = volume_length(path);
  std::size_t i = path.size();
  while (i > vol && !is_sep(path[i - 1])) --i;
  std::string d = clean(path.substr(vol, i - vol));
  if (d == "." && vol > 2) return from_slash(std::string(path.substr(0, vol)));
  return from_slash(std::string(path.substr(0, vol))) + d;
}

// The search ends at a separator, so "a.b\c" has no extension; "a.tar.gz" gives ".gz", and ".x" is
// all extension.
std::string_view extension(std::string_view path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    char c = path[i - 1];
    if (is_sep(c)) break;
    if (c == '.') return path.substr(i - 1);
  }
  return {};
}

// Passes over the leading elements both paths share, compared without regard to ASCII case, then
// writes ".." for each base element left and appends the rest of the target: from "C:\a\b" to
// "C:\A\c\d" gives "..\c\d".
std::optional<std::string> relative(std::string_view base_path, std::string_view target) {
  std::string base_clean = clean(base_path);
  std::string targ_clean = clean(target);
  std::string_view base_vol = std::string_view(base_clean).substr(0, volume_length(base_clean));
  std::string_view targ_vol = std::string_view(targ_clean).substr(0, volume_length(targ_clean));
  if (same_word(targ_clean, base_clean)) return std::string(".");
  std::string_view b = std::string_view(base_clean).substr(base_vol.size());
  std::string_view t = std::string_view(targ_clean).substr(targ_vol.size());
  if (b == ".") b = "";
  else if (b.empty() && base_vol.size() > 2) b = "\\";
  bool base_slashed = !b.empty() && b[0] == '\\';
  bool targ_slashed = !t.empty() && t[0] == '\\';
  if (base_slashed != targ_slashed || !same_word(base_vol, targ_vol)) return std::nullopt;
  std::size_t bl = b.size(), tl = t.size(), b0 = 0, bi = 0, t0 = 0, ti = 0;
  while (true) {
    while (bi < bl && b[bi] != '\\') ++bi;
    while (ti < tl && t[ti] != '\\') ++ti;
    if (!same_word(t.substr(t0, ti - t0), b.substr(b0, bi - b0))) break;
    if (bi < bl) ++bi;
    if (ti < tl) ++ti;
    b0 = bi;
    t0 = ti;
  }
  // The base climbs to a folder whose name the text does not tell, so no way back down from it can
  // be written.
  if (b.substr(b0, bi - b0) == "..") return std::nullopt;
  if (b0 != bl) {
    std::string out = "..";
    for (std::size_t k = b0; k < bl; ++k) {
      if (b[k] == '\\') out += "\\..";
    }
    if (tl != t0) {
      out += '\\';
      out += t.substr(t0);
    }
    return out;
  }
  // The base is used up, so the target lies below it and its remaining elements are the answer:
  // "a" to "a\b" gives "b".
  return std::string(t.substr(t0));
}

bool is_bare_name(std::string_view name) { return !name.empty() && base(name) == name; }

}  // namespace brannock::winpath

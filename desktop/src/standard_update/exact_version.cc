#include "standard_update/exact_version.h"

#include <string>

#include "standard_update_records/error_codes.h"

namespace halvane::updater {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads one numeric identifier at `pos`; leading zeros are refused, as is
// anything above the unsigned 64-bit range.
bool read_number(std::string_view t, std::size_t& pos, std::uint64_t& out) {
  std::size_t start = pos;
  std::uint64_t value = 0;
  while (pos < t.size() && is_digit(t[pos])) {
    auto d = static_cast<std::uint64_t>(t[pos] - '0');
    if (value > (UINT64_MAX - d) / 10) return false;
    value = value * 10 + d;
    ++pos;
  }
  if (pos == start) return false;
  if (t[start] == '0' && pos - start > 1) return false;
  out = value;
  return true;
}

}  // namespace

Result<ExactVersion> parse_exact_version(std::string_view text) {
  auto bad = [] { return fail(code::kInvalidVersion); };
  if (text.size() > kMaxVersionTextBytes) return bad();
  ExactVersion v;
  std::size_t pos = 0;
  if (!read_number(text, pos, v.major) || pos >= text.size() || text[pos++] != '.') return bad();
  if (!read_number(text, pos, v.minor) || pos >= text.size() || text[pos++] != '.') return bad();
  if (!read_number(text, pos, v.patch)) return bad();
  // A pre-release or build part, or anything else after the patch number,
  // makes the version inexact; there is no need to read it.
  if (pos != text.size()) return bad();
  std::string canonical = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  if (canonical != text) return bad();
  return v;
}

}  // namespace halvane::updater

#include "screenshot/screenshot_name.h"

#include <re2/re2.h>
#include <sodium.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "json/utf8.h"

namespace brannock::screenshot {

namespace {

// Byte-wise (Latin-1) so that a name with bytes that are not UTF-8 still
// matches as it would with those bytes read as U+FFFD; the pattern itself is
// ASCII, so valid UTF-8 names match exactly as in UTF-8 mode.
RE2::Options byte_options() {
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingLatin1);
  return options;
}

const RE2& name_pattern() {
  static const RE2 kPattern(R"((?i)^\d{4}-\d{2}-\d{2}\[\d{2}-\d{2}\](?:_(.*?))?(?: \(\d+\))+\.png$)", byte_options());
  return kPattern;
}

const RE2& coordinate_pattern() {
  static const RE2 kPattern(R"(^\s*(-?\d+(?:\.\d+)?)\s*,\s*(-?\d+(?:\.\d+)?)\s*,\s*(-?\d+(?:\.\d+)?))");
  return kPattern;
}

const RE2& quaternion_pattern() {
  static const RE2 kPattern(
      R"(^\s*_\s*(-?\d+(?:\.\d+)?)\s*,\s*(-?\d+(?:\.\d+)?)\s*,\s*(-?\d+(?:\.\d+)?)\s*,\s*(-?\d+(?:\.\d+)?))");
  return kPattern;
}

// A plain decimal as a double; false when it is out of the double range.
bool to_double(std::string_view text, double& out) {
  std::string copy(text);
  errno = 0;
  char* end = nullptr;
  out = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size()) return false;
  return !(errno == ERANGE && std::isinf(out));
}

}  // namespace

// The name pattern's recognition written out, since a folder holds thousands
// of names: the date and time, ".png" in any case, and before it one or more
// " (n)" groups. What lies between must be empty or "_" and a payload
// without a line feed; taking every trailing group leaves that text's first
// character as it is, so the lazy capture has no other split to try.
bool is_screenshot_name(std::string_view name) {
  constexpr std::string_view kStamp = "dddd-dd-dd[dd-dd]";
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (name.size() < kStamp.size() + 4) return false;
  for (std::size_t i = 0; i < kStamp.size(); ++i) {
    if (kStamp[i] == 'd' ? !digit(name[i]) : name[i] != kStamp[i]) return false;
  }
  const std::string_view ext = name.substr(name.size() - 4);
  if (ext[0] != '.' || (ext[1] | 0x20) != 'p' || (ext[2] | 0x20) != 'n' || (ext[3] | 0x20) != 'g') return false;
  const std::string_view middle = name.substr(kStamp.size(), name.size() - kStamp.size() - 4);
  std::size_t end = middle.size();
  bool grouped = false;
  while (end > 0 && middle[end - 1] == ')') {
    std::size_t first = end - 1;
    while (first > 0 && digit(middle[first - 1])) --first;
    if (first == end - 1 || first < 2 || middle[first - 1] != '(' || middle[first - 2] != ' ') break;
    end = first - 2;
    grouped = true;
  }
  if (!grouped) return false;
  const std::string_view rest = middle.substr(0, end);
  return rest.empty() || (rest[0] == '_' && rest.find('\n') == std::string_view::npos);
}

std::string content_key(std::string_view name, std::int64_t mtime_ns, std::int64_t size) {
  std::string text(name);
  text += '|';
  text += std::to_string(mtime_ns);
  text += '|';
  text += std::to_string(size);
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  static const char kHex[] = "0123456789abcdef";
  std::string key;
  key.reserve(2 * sizeof digest);
  for (unsigned char b : digest) {
    key += kHex[b >> 4];
    key += kHex[b & 0xF];
  }
  return key;
}

halvane::Result<Forward> horizontal_forward_from_quaternion(double qx, double qy, double qz, double qw) {
  double n = std::sqrt(qx * qx + qy * qy + qz * qz + qw * qw);
  if (!(n >= 1e-8)) return halvane::fail("quaternion is zero");
  qx /= n;
  qy /= n;
  qz /= n;
  qw /= n;
  double fx = 2 * (qx * qz + qy * qw);
  double fz = 1 - 2 * (qx * qx + qy * qy);
  double h = std::hypot(fx, fz);
  if (!(h >= 1e-6)) return halvane::fail("quaternion has no horizontal direction");
  return Forward{fx / h, fz / h};
}

halvane::Result<WorldPose> parse_screenshot_name(std::string_view name) {
  re2::StringPiece input(name.data(), name.size());
  re2::StringPiece payload;
  if (!RE2::PartialMatch(input, name_pattern(), &payload)) return halvane::fail("coordinate payload is missing");
  if (payload.empty() || utf8::trim_space(std::string_view(payload.data(), payload.size())).empty()) {
    return halvane::fail("coordinate payload is missing");
  }
  re2::StringPiece coords[4];
  if (!coordinate_pattern().Match(payload, 0, payload.size(), RE2::UNANCHORED, coords, 4)) {
    return halvane::fail("coordinate payload is missing");
  }
  WorldPose pose;
  double* xyz[3] = {&pose.x, &pose.y, &pose.z};
  for (int i = 0; i < 3; ++i) {
    if (!to_double(std::string_view(coords[i + 1].data(), coords[i + 1].size()), *xyz[i])) {
      return halvane::fail("coordinate values are invalid");
    }
  }
  std::size_t consumed = static_cast<std::size_t>(coords[0].data() - payload.data()) + coords[0].size();
  re2::StringPiece rest = payload.substr(consumed);
  re2::StringPiece quat[5];
  if (!quaternion_pattern().Match(rest, 0, rest.size(), RE2::UNANCHORED, quat, 5)) {
    return halvane::fail("quaternion payload is missing");
  }
  double q[4];
  for (int i = 0; i < 4; ++i) {
    if (!to_double(std::string_view(quat[i + 1].data(), quat[i + 1].size()), q[i])) {
      return halvane::fail("quaternion values are invalid");
    }
  }
  auto forward = horizontal_forward_from_quaternion(q[0], q[1], q[2], q[3]);
  if (!forward.ok()) return forward.error();
  pose.forward = *forward;
  return pose;
}

}  // namespace brannock::screenshot

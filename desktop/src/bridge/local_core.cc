/*
 * Turns a JSON request into one line of text, works out where the sidecar lies, and turns a
 * finished process's collected output into a reply or an error. Nothing here starts a process or
 * keeps state between calls. Failures, including the JSON library's exceptions, come back as error
 * results, so callers need no try block for them.
 */
#include "bridge/local_core.h"

#include <cstdint>

namespace halvane::shell {

Result<std::string> local_core_request_line(const nlohmann::json& request, std::size_t limit) {
  std::string line;
  try {
    // nlohmann keeps object members in a std::map: byte order of the keys.
    line = request.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const std::exception& e) {
    // The strict handler throws on a string that is not valid UTF-8, so bad text ends here instead
    // of being sent altered.
    return fail(e.what());
  }
  // Equality is refused to leave room for the line feed: with a limit of 10, 9 bytes pass and
  // become 10.
  if (line.size() >= limit) {
    return fail("brannock request exceeds " + std::to_string(limit) + " bytes");
  }
  line.push_back('\n');
  return line;
}

Result<std::filesystem::path> resolve_sidecar(const Result<std::filesystem::path>& exe, const std::string& name) {
  if (!exe) return fail("brannock sidecar is unavailable: " + exe.error().message);
  std::filesystem::path dir = exe.value().parent_path();
  if (dir.empty()) {
    return fail("brannock sidecar is unavailable: current executable path has no parent");
  }
  // Goes up one level only: /opt/h/deps gives /opt/h. A bare relative "deps" has no parent and
  // stays.
  if (dir.filename() == "deps" && dir.has_parent_path()) dir = dir.parent_path();
  return dir / name;
}

namespace {

// Decodes one code point; returns its length, or 0 for an invalid sequence.
std::size_t utf8_sequence(const std::string& s, std::size_t i, std::uint32_t& cp) {
  auto c = static_cast<unsigned char>(s[i]);
  std::size_t n;
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms, so two-byte results
  // need no check below.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1Fu;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0Fu;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07u;
  } else return 0;
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    auto d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3Fu);
  }
  // Refuses overlong forms (E0 80 80 decodes to 0), surrogates (ED A0 80 gives 0xD800) and values
  // past Unicode's end (F4 90 80 80 gives 0x110000).
  if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    return 0;
  }
  return n;
}

bool is_white_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

}  // namespace

std::string lossy_utf8_trimmed(const std::string& bytes) {
  struct Piece {
    std::string text;
    bool space;
  };
  std::vector<Piece> pieces;
  for (std::size_t i = 0; i < bytes.size();) {
    std::uint32_t cp = 0;
    std::size_t n = utf8_sequence(bytes, i, cp);
    if (n == 0) {
      pieces.push_back({"\xEF\xBF\xBD", false});
      // Skips one byte, not the whole broken sequence: a text ending in E2 82 yields two
      // replacement characters.
      ++i;
    } else {
      pieces.push_back({bytes.substr(i, n), is_white_space(cp)});
      i += n;
    }
  }
  std::size_t first = 0, last = pieces.size();
  while (first < last && pieces[first].space) ++first;
  while (last > first && pieces[last - 1].space) --last;
  std::string out;
  for (std::size_t i = first; i < last; ++i) out += pieces[i].text;
  return out;
}

Result<std::string> local_core_answer(const LocalCoreEnding& ending) {
  // An empty exit_code also compares unequal to 0, so a process killed by a signal takes this
  // branch.
  if (ending.terminated && ending.exit_code != 0) {
    return fail(lossy_utf8_trimmed(ending.stderr_bytes));
  }
  try {
    // Checked, not kept: every value is discarded as it is read, so a large
    // reply builds no tree.
    const nlohmann::json discarded = nlohmann::json::parse(
        ending.stdout_bytes, [](int, nlohmann::json::parse_event_t, nlohmann::json&) { return false; });
  } catch (const nlohmann::json::exception& e) {
    return fail(std::string("invalid brannock response: ") + e.what());
  }
  return ending.stdout_bytes;
}

}  // namespace halvane::shell

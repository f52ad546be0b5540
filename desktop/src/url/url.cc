/*
 * Parses http and https URLs, alone or against a base, and writes them back in a normalised form.
 * parse_with cleans the input, splits off the scheme and passes the rest to parse_from_authority
 * or parse_relative, which fill a Url through parse_authority, parse_path and
 * parse_query_and_fragment. Failure travels up as false or an empty optional. The helpers work on
 * views into the cleaned string, so that string must live until the parts have been copied into
 * the Url.
 */
#include "url/url.h"

#include "url/domain_to_ascii.h"

#include <array>
#include <cstdlib>
#include <vector>

namespace halvane::url {
namespace {

bool is_c0_or_space(unsigned char c) { return c <= 0x20; }
bool is_tab_or_newline(unsigned char c) { return c == '\t' || c == '\n' || c == '\r'; }
bool is_alpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_hex(unsigned char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Expects a character that is_hex accepts; anything else falls through to the last line and gives
// a meaningless number.
unsigned hex_value(unsigned char c) {
  if (is_digit(c)) return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  return static_cast<unsigned>(c - 'A' + 10);
}
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Strict UTF-8 check; the parser works on bytes and only needs to know the
// input is well formed (non-ASCII bytes are all percent-encoded or handed
// to IDNA).
bool valid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    size_t n;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    }
    // n is the number of continuation bytes and cp starts with the payload bits of the lead byte.
    // For C3 A9, cp starts as 3 and becomes 3 * 64 + 0x29 = 0xE9.
    if ((c & 0xE0) == 0xC0) {
      n = 1;
      cp = c & 0x1Fu;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2;
      cp = c & 0x0Fu;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3;
      cp = c & 0x07u;
    } else return false;
    // i + n is the index of the last byte needed, so a sequence cut off by the end of the input is
    // refused before it is read.
    if (i + n >= s.size()) return false;
    for (size_t k = 1; k <= n; ++k) {
      auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3Fu);
    }
    // Refuses overlong forms: C0 AF would otherwise decode to 0x2F, a second spelling of the
    // slash.
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000)) return false;
    // Refuses values past the end of Unicode and the surrogate range.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

enum class EncodeSet { kC0, kFragment, kQuery, kSpecialQuery, kPath, kUserinfo };

// The sets build on each other: the path set extends the query set, and the userinfo set extends
// the path set. Control characters, 0x7F and non-ASCII bytes are encoded in every set.
bool in_set(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;
  switch (set) {
    case EncodeSet::kC0:
      return false;
    case EncodeSet::kFragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::kQuery:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::kSpecialQuery:
      return in_set(c, EncodeSet::kQuery) || c == '\'';
    case EncodeSet::kPath:
      return in_set(c, EncodeSet::kQuery) || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
    case EncodeSet::kUserinfo:
      return in_set(c, EncodeSet::kPath) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
             (c >= '[' && c <= ']') || c == '|';
  }
  return true;
}

// Works byte by byte, so the two UTF-8 bytes C3 A9 become %C3%A9. No set contains the percent
// sign, so escapes already in the input stay as they are and are not encoded twice.
void append_encoded(std::string& out, std::string_view in, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : in) {
    auto c = static_cast<unsigned char>(ch);
    if (in_set(c, set)) {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    } else {
      out.push_back(ch);
    }
  }
}

// Makes a single pass: "%2541" gives "%41", not "A". A percent sign without two hex digits after
// it is kept as text. The result may hold any byte, so the caller has to check it for UTF-8 again.
std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    auto c = static_cast<unsigned char>(in[i]);
    if (c == '%' && i + 2 < in.size() && is_hex(static_cast<unsigned char>(in[i + 1])) &&
        is_hex(static_cast<unsigned char>(in[i + 2]))) {
      out.push_back(static_cast<char>(hex_value(static_cast<unsigned char>(in[i + 1])) * 16 +
                                      hex_value(static_cast<unsigned char>(in[i + 2]))));
      i += 2;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// Parses one IPv4 part. Values above 2^32 are clamped to a sentinel that
// still fails the range checks.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  unsigned radix = 10;
  // The prefix picks the radix: "0x10" is 16, "010" is 8, and a lone "0" stays decimal.
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    radix = 16;
    s.remove_prefix(2);
  } else if (s.size() >= 2 && s[0] == '0') {
    radix = 8;
    s.remove_prefix(1);
  }
  // Only a bare "0x" gets here empty, and it counts as zero.
  if (s.empty()) return 0;
  std::uint64_t value = 0;
  constexpr std::uint64_t kCap = std::uint64_t{1} << 40;
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    unsigned d;
    if (radix == 16 && is_hex(c)) d = hex_value(c);
    else if ((radix == 10 && is_digit(c)) || (radix == 8 && c >= '0' && c <= '7')) d = static_cast<unsigned>(c - '0');
    else return std::nullopt;
    value = value * radix + d;
    // Clamping after each digit keeps the next multiplication far from overflowing 64 bits. The
    // loop goes on, so a bad digit later in the text is still refused.
    if (value > kCap) value = kCap;
  }
  return value;
}

// Returns at least one part and keeps empty ones, so "a..b" gives "a", "" and "b" and callers may
// use back() unchecked. The parts are views into s.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t pos = s.find(sep, start);
    if (pos == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, pos - start));
    start = pos + 1;
  }
}

// Decides whether a host has to be an IPv4 address. One trailing dot is ignored. For "foo.0x1" the
// answer is yes, and parse_host then refuses the host because "foo" is not a number.
bool ends_in_number(std::string_view domain) {
  auto parts = split(domain, '.');
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty()) {
    // Digits are tested apart from parse_ipv4_number because "09" is not valid octal, yet such a
    // host must be refused as a bad address and not pass as a domain.
    bool all_digits = true;
    for (char c : last) all_digits = all_digits && is_digit(static_cast<unsigned char>(c));
    if (all_digits) return true;
  }
  return parse_ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view s) {
  auto parts = split(s, '.');
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  const size_t n = numbers.size();
  // The last number fills all the bytes the earlier ones leave. For "127.1" n is 2, so the last
  // may go up to 2^24 - 1 and the result is 127.0.0.1. With one part the shift is 32, which needs
  // the 64-bit type.
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - n)))) return std::nullopt;
  std::uint64_t ipv4 = numbers.back();
  for (size_t i = 0; i + 1 < n; ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(ipv4);
}

std::string serialize_ipv4(std::uint32_t a) {
  return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." + std::to_string((a >> 8) & 0xFF) +
         "." + std::to_string(a & 0xFF);
}

// piece is the index of the next 16-bit group to write, and compress the index right after the gap
// that "::" leaves. Groups are written from the left first; those after the gap are moved to the
// end once the input is used up.
std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view in) {
  std::array<std::uint16_t, 8> address{};
  size_t piece = 0;
  std::optional<size_t> compress;
  size_t p = 0;
  // Gives -1 past the end, so looking ahead needs no separate bounds check.
  auto at = [&](size_t i) -> int { return i < in.size() ? static_cast<unsigned char>(in[i]) : -1; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (at(p) != -1) {
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      // A second "::" would make the size of each gap ambiguous.
      if (compress) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    size_t length = 0;
    while (length < 4 && at(p) != -1 && is_hex(static_cast<unsigned char>(at(p)))) {
      value = value * 0x10 + hex_value(static_cast<unsigned char>(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      // The digits were just read as hex, so step back and read them again as decimal. The dotted
      // part fills two groups, hence the limit of 6 on piece.
      p -= length;
      if (piece > 6) return std::nullopt;
      size_t numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) ++p;
          else return std::nullopt;
        }
        if (at(p) == -1 || !is_digit(static_cast<unsigned char>(at(p)))) return std::nullopt;
        while (at(p) != -1 && is_digit(static_cast<unsigned char>(at(p)))) {
          int number = at(p) - '0';
          // -1 means that no digit has been read yet. A 0 followed by another digit is a leading
          // zero, which is refused here.
          if (ipv4_piece == -1) ipv4_piece = number;
          else if (ipv4_piece == 0) return std::nullopt;
          else ipv4_piece = ipv4_piece * 10 + number;
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        // Two decimal numbers share one group: "1.2" gives 1 * 0x100 + 2 = 0x0102. That is why
        // piece advances only after the second and the fourth.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    } else if (at(p) == ':') {
      ++p;
      // A single colon at the very end, as in "1:", has no group after it.
      if (at(p) == -1) return std::nullopt;
    } else if (at(p) != -1) {
      return std::nullopt;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress) {
    // Moves the groups behind the gap to the end. For "::1" compress is 1 and piece is 2, so there
    // is one swap, which takes the 1 from index 1 to index 7 and leaves zeros before it.
    size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& a) {
  // Compress the first longest run of two or more zero pieces.
  int best_start = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    if (a[static_cast<size_t>(i)] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && a[static_cast<size_t>(j)] == 0) ++j;
    // The strict comparison keeps the first of two equal runs, and since best_len starts at 1 a
    // single zero never wins.
    if (j - i > best_len) {
      best_start = i;
      best_len = j - i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && a[static_cast<size_t>(i)] == 0) continue;
    ignore0 = false;
    if (i == best_start) {
      // Inside the address the previous group has already written one colon, so one more makes
      // "::".
      out += (i == 0) ? "::" : ":";
      ignore0 = true;
      continue;
    }
    std::uint16_t v = a[static_cast<size_t>(i)];
    std::string hex;
    // The body runs at least once, so a zero group is written as "0".
    do {
      hex.insert(hex.begin(), kHex[v & 0xF]);
      v = static_cast<std::uint16_t>(v >> 4);
    } while (v != 0);
    out += hex;
    if (i != 7) out += ":";
  }
  out += "]";
  return out;
}

// text is the form that goes into Url::host; an IPv6 address keeps its brackets there.
struct Host {
  std::string text;
  HostKind kind;
};

std::optional<Host> parse_host(std::string_view input) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return std::nullopt;
    auto v6 = parse_ipv6(input.substr(1, input.size() - 2));
    if (!v6) return std::nullopt;
    return Host{serialize_ipv6(*v6), HostKind::kIpv6};
  }
  // The order matters: decoding can yield invalid UTF-8, and only the mapped name shows whether it
  // is a number. "%31.1" decodes to "1.1" and ends up as 1.0.0.1.
  std::string domain = percent_decode(input);
  if (!valid_utf8(domain)) return std::nullopt;
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return std::nullopt;
  if (ends_in_number(*ascii)) {
    auto v4 = parse_ipv4(*ascii);
    if (!v4) return std::nullopt;
    return Host{serialize_ipv4(*v4), HostKind::kIpv4};
  }
  return Host{*ascii, HostKind::kDomain};
}

bool is_single_dot(std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; }
// Dots count in their escaped form too, with either case of the e. The accepted escaped spellings
// are four or six characters long, so other lengths skip the copy.
bool is_double_dot(std::string_view s) {
  if (s == "..") return true;
  if (s.size() == 4 || s.size() == 6) {
    std::string l(s);
    for (char& c : l) c = lower(c);
    return l == ".%2e" || l == "%2e." || l == "%2e%2e";
  }
  return false;
}

// The authority (userinfo, host, port) of `authority` into `url`.
bool parse_authority(std::string_view authority, Url& url) {
  // The last '@' ends the userinfo and the first ':' inside it starts the password. "a@b:c@h"
  // gives the user "a%40b", the password "c" and the host "h".
  size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    std::string_view creds = authority.substr(0, at);
    size_t pc = creds.find(':');
    append_encoded(url.username, creds.substr(0, pc), EncodeSet::kUserinfo);
    if (pc != std::string_view::npos) {
      append_encoded(url.password, creds.substr(pc + 1), EncodeSet::kUserinfo);
    }
    authority.remove_prefix(at + 1);
    if (authority.empty()) return false;
  }

  // Host and port: the first ':' outside brackets starts the port.
  size_t port_colon = std::string_view::npos;
  // Colons inside brackets belong to an IPv6 address, so in "[::1]:80" only the last one starts a
  // port.
  bool in_brackets = false;
  for (size_t i = 0; i < authority.size(); ++i) {
    char c = authority[i];
    if (c == '[') in_brackets = true;
    else if (c == ']') in_brackets = false;
    else if (c == ':' && !in_brackets) {
      port_colon = i;
      break;
    }
  }
  std::string_view host_text = authority.substr(0, port_colon);
  if (host_text.empty()) return false;
  auto host = parse_host(host_text);
  if (!host) return false;
  url.host = host->text;
  url.host_kind = host->kind;
  if (port_colon != std::string_view::npos) {
    std::string_view port_text = authority.substr(port_colon + 1);
    std::uint32_t port = 0;
    for (char c : port_text) {
      if (!is_digit(static_cast<unsigned char>(c))) return false;
      port = port * 10 + static_cast<std::uint32_t>(c - '0');
      // Checked after each digit, so a long run of digits cannot overflow port.
      if (port > 65535) return false;
    }
    if (!port_text.empty() && port != default_port(url.scheme)) {
      url.port = static_cast<std::uint16_t>(port);
    }
  }
  return true;
}

// The path segments of `path_text` (no query or fragment) on top of
// `segments`, dot segments resolved, into url.path.
void parse_path(std::string_view path_text, std::vector<std::string> segments, Url& url) {
  // One leading slash is dropped because each segment is written back with its own. An empty path
  // still yields one empty segment and so becomes "/".
  if (!path_text.empty() && (path_text[0] == '/' || path_text[0] == '\\')) path_text.remove_prefix(1);
  size_t start = 0;
  for (;;) {
    size_t end = start;
    while (end < path_text.size() && path_text[end] != '/' && path_text[end] != '\\') ++end;
    std::string_view segment = path_text.substr(start, end - start);
    bool last = end >= path_text.size();
    if (is_double_dot(segment)) {
      // Going above the root is not an error; the extra ".." has no effect.
      if (!segments.empty()) segments.pop_back();
      // A dot segment at the end leaves a trailing slash: "/a/b/.." becomes "/a/".
      if (last) segments.emplace_back();
    } else if (is_single_dot(segment)) {
      if (last) segments.emplace_back();
    } else {
      std::string encoded;
      append_encoded(encoded, segment, EncodeSet::kPath);
      segments.push_back(std::move(encoded));
    }
    if (last) break;
    start = end + 1;
  }
  url.path.clear();
  for (const auto& seg : segments) {
    url.path += '/';
    url.path += seg;
  }
}

// Query and fragment from `rest`, which starts at a '?', a '#' or its end.
void parse_query_and_fragment(std::string_view rest, Url& url) {
  size_t p = 0;
  if (p < rest.size() && rest[p] == '?') {
    size_t q_end = rest.find('#', p);
    if (q_end == std::string_view::npos) q_end = rest.size();
    // Set even when nothing follows the '?', so that an empty query stays distinct from none and
    // href() writes the '?' again.
    url.query.emplace();
    append_encoded(*url.query, rest.substr(p + 1, q_end - p - 1), EncodeSet::kSpecialQuery);
    p = q_end;
  }
  if (p < rest.size() && rest[p] == '#') {
    url.fragment.emplace();
    append_encoded(*url.fragment, rest.substr(p + 1), EncodeSet::kFragment);
  }
}

size_t path_end(std::string_view s) {
  size_t end = 0;
  while (end < s.size() && s[end] != '?' && s[end] != '#') ++end;
  return end;
}

// The backslash counts as a slash, as browsers treat it for http and https.
bool is_slash(char c) { return c == '/' || c == '\\'; }

// `rest` begins right after the slashes in front of the authority.
std::optional<Url> parse_from_authority(std::string_view rest, Url url) {
  while (!rest.empty() && is_slash(rest.front())) rest.remove_prefix(1);
  size_t authority_end = 0;
  while (authority_end < rest.size()) {
    char c = rest[authority_end];
    if (c == '/' || c == '\\' || c == '?' || c == '#') break;
    ++authority_end;
  }
  if (!parse_authority(rest.substr(0, authority_end), url)) return std::nullopt;
  rest.remove_prefix(authority_end);
  size_t end = path_end(rest);
  parse_path(rest.substr(0, end), {}, url);
  parse_query_and_fragment(rest.substr(end), url);
  return url;
}

// A reference without its own authority, resolved against `base`.
std::optional<Url> parse_relative(std::string_view rest, const Url& base) {
  Url url;
  url.scheme = base.scheme;
  // Two slashes bring a new authority, so only the scheme is taken from the base; its credentials
  // and port are not carried over.
  if (rest.size() >= 2 && is_slash(rest[0]) && is_slash(rest[1])) return parse_from_authority(rest, url);
  url.username = base.username;
  url.password = base.password;
  url.host = base.host;
  url.host_kind = base.host_kind;
  url.port = base.port;
  if (!rest.empty() && is_slash(rest[0])) {
    size_t end = path_end(rest);
    parse_path(rest.substr(0, end), {}, url);
    parse_query_and_fragment(rest.substr(end), url);
    return url;
  }
  url.path = base.path;
  // An empty or fragment-only reference keeps the base's path and query, but never its fragment.
  if (rest.empty() || rest[0] == '#') {
    url.query = base.query;
    parse_query_and_fragment(rest, url);
    return url;
  }
  if (rest[0] == '?') {
    parse_query_and_fragment(rest, url);
    return url;
  }
  // A relative path: the base's directory, then the new segments.
  std::vector<std::string> segments;
  // Relies on base.path starting with a slash, as parse_path writes it; substr(1) throws on an
  // empty path. These segments are already encoded and go in unchanged.
  for (auto seg : split(std::string_view(base.path).substr(1), '/')) segments.emplace_back(seg);
  // Drops the last segment of the base, so "c" against "/a/b" gives "/a/c".
  segments.pop_back();
  size_t end = path_end(rest);
  parse_path(std::string("/") + std::string(rest.substr(0, end)), std::move(segments), url);
  parse_query_and_fragment(rest.substr(end), url);
  return url;
}

std::optional<Url> parse_with(std::string_view raw, const Url* base) {
  if (!valid_utf8(raw)) return std::nullopt;
  while (!raw.empty() && is_c0_or_space(static_cast<unsigned char>(raw.front()))) raw.remove_prefix(1);
  while (!raw.empty() && is_c0_or_space(static_cast<unsigned char>(raw.back()))) raw.remove_suffix(1);
  std::string input;
  input.reserve(raw.size());
  for (char c : raw) {
    // Tabs and line breaks are removed anywhere, even inside the scheme, so this has to come
    // before the search for the colon.
    if (!is_tab_or_newline(static_cast<unsigned char>(c))) input.push_back(c);
  }

  // Scheme, when the input has one.
  size_t colon = std::string::npos;
  if (!input.empty() && is_alpha(static_cast<unsigned char>(input[0]))) {
    for (size_t i = 1; i < input.size(); ++i) {
      auto c = static_cast<unsigned char>(input[i]);
      if (c == ':') {
        colon = i;
        break;
      }
      // Stops at the first character a scheme cannot hold, so the colon in "a/b:c" is not taken
      // for the end of a scheme.
      if (!(is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.')) break;
    }
  }
  if (colon == std::string::npos) {
    if (base == nullptr) return std::nullopt;
    return parse_relative(input, *base);
  }
  Url url;
  url.scheme = input.substr(0, colon);
  for (char& c : url.scheme) c = lower(c);
  // Only http and https have a default port here, so other schemes are refused. This also refuses
  // "host:80", whose scheme reads as "host".
  if (default_port(url.scheme) == 0) return std::nullopt;
  std::string_view rest = std::string_view(input).substr(colon + 1);
  // "http:path" against an http base is relative to it unless two slashes
  // bring an authority; otherwise a special scheme skips every slash and
  // backslash before the authority.
  if (base != nullptr && base->scheme == url.scheme) return parse_relative(rest, *base);
  return parse_from_authority(rest, std::move(url));
}

}  // namespace

// A result of 0 means an unsupported scheme, which parse_with relies on.
std::uint16_t default_port(std::string_view scheme) {
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  return 0;
}

std::optional<Url> parse(std::string_view input) { return parse_with(input, nullptr); }

std::optional<Url> parse(std::string_view input, const Url& base) { return parse_with(input, &base); }

std::uint16_t Url::effective_port() const { return port ? *port : default_port(scheme); }

// Uses the effective port, so a Url with no port set still carries 80 or 443 in its origin.
Origin Url::origin() const { return Origin{scheme, host, effective_port()}; }

std::string Url::href() const {
  std::string out = scheme + "://";
  // A password without a user name is still written, as ":p@".
  if (!username.empty() || !password.empty()) {
    out += username;
    if (!password.empty()) out += ":" + password;
    out += "@";
  }
  out += host;
  if (port) out += ":" + std::to_string(*port);
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

}  // namespace halvane::url

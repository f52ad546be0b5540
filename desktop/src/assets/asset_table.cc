/*
 * Turns a request path into a decompressed asset with its key and content type. serve_asset trims
 * and decodes the path, builds candidate keys from it and takes the first one the table contains,
 * so the order of candidates decides which page wins. The table finds keys by binary search, which
 * works only while the entries stay sorted by key in byte order. Nothing is cached: a lookup
 * inflates the stream into a new string.
 */
#include "assets/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>

namespace halvane::assets {

const AssetEntry* AssetTable::find(std::string_view key) const {
  // lower_bound yields the first entry not less than key, which may be a larger key or the end, so
  // both are ruled out before it counts as a match.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const AssetEntry& e, std::string_view k) { return e.key < k; });
  if (it == entries_.end() || it->key != key) return nullptr;
  return &*it;
}

std::optional<std::string> AssetTable::lookup(std::string_view key) const {
  const AssetEntry* e = find(key);
  if (!e) return std::nullopt;
  std::string out(e->size, '\0');
  // Goes in as the buffer's capacity and comes back as the bytes written. A stream longer than
  // size fails in the decoder; a shorter one is caught by the comparison below.
  size_t decoded = out.size();
  auto rc = BrotliDecoderDecompress(e->compressed.size(), reinterpret_cast<const uint8_t*>(e->compressed.data()),
                                    &decoded, reinterpret_cast<uint8_t*>(out.data()));
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || decoded != e->size) return std::nullopt;
  return out;
}

namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

std::string percent_decode_lossy(std::string_view path) {
  std::string raw;
  for (size_t i = 0; i < path.size(); ++i) {
    // The escape must be complete: "%41" becomes "A", while "%4" and "%zz" are copied as they
    // stand.
    if (path[i] == '%' && i + 2 < path.size() && is_hex(path[i + 1]) && is_hex(path[i + 2])) {
      raw.push_back(static_cast<char>(hex(path[i + 1]) * 16 + hex(path[i + 2])));
      i += 2;
    } else {
      raw.push_back(path[i]);
    }
  }
  // Replacement of invalid sequences, without trimming.
  std::string out;
  for (size_t i = 0; i < raw.size();) {
    auto c = static_cast<unsigned char>(raw[i]);
    size_t n = c < 0x80                   ? 1
               : (c >= 0xC2 && c <= 0xDF) ? 2
               : (c >= 0xE0 && c <= 0xEF) ? 3
               : (c >= 0xF0 && c <= 0xF4) ? 4
                                          : 0;
    bool valid = n > 0 && i + n <= raw.size();
    for (size_t k = 1; valid && k < n; ++k) valid = (static_cast<unsigned char>(raw[i + k]) & 0xC0) == 0x80;
    if (valid && n >= 3) {
      auto c1 = static_cast<unsigned char>(raw[i + 1]);
      // These second-byte limits reject overlong forms (E0, F0), surrogates (ED) and code points
      // above U+10FFFF (F4).
      if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F) || (c == 0xF0 && c1 < 0x90) ||
          (c == 0xF4 && c1 > 0x8F)) {
        valid = false;
      }
    }
    if (!valid) {
      out += "\xEF\xBF\xBD";
      // Moving on by one byte keeps a valid character that follows a bad byte; a cut-off E2 82
      // therefore gives two replacement characters.
      ++i;
    } else {
      out.append(raw, i, n);
      i += n;
    }
  }
  return out;
}

std::string content_type_for(std::string_view key) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html"},
      {".htm", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".avif", "image/avif"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".txt", "text/plain"},
      {".wasm", "application/wasm"},
      {".mp3", "audio/mpeg"},
      {".wav", "audio/wav"},
      {".xml", "application/xml"},
      {".pdf", "application/pdf"},
  };
  std::string lower(key);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& [ext, type] : kTypes) {
    if (ends_with(lower, ext)) return std::string(type);
  }
  return "application/octet-stream";
}

halvane::Result<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path) {
  std::string_view trimmed = request_path;
  // Trimming comes before decoding, so an escaped final slash (%2F) is kept.
  if (ends_with(trimmed, "/")) trimmed.remove_suffix(1);
  std::string path = percent_decode_lossy(trimmed);
  if (path.empty()) path = "index.html";
  if (path.front() == '/') path.erase(0, 1);
  for (const std::string& candidate :
       {"/" + path, "/" + path + ".html", "/" + path + "/index.html", std::string("/index.html")}) {
    if (!table.contains(candidate)) continue;
    auto bytes = table.lookup(candidate);
    // A key that exists but does not decompress ends the search; going on could answer with
    // index.html in its place.
    if (!bytes) break;
    return ServedAsset{candidate, std::move(*bytes), content_type_for(candidate)};
  }
  return fail("asset not found: " + path);
}

}  // namespace halvane::assets

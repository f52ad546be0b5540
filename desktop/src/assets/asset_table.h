// The web build compiled into the program: brotli streams keyed by URL path
// ("/index.html"), looked up exactly and decompressed on every request.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "halvane/result.h"

namespace halvane::assets {

struct AssetEntry {
  std::string_view key;
  std::string_view compressed;
  std::size_t size = 0;  // decompressed length
};

class AssetTable {
 public:
  // `entries` sorted by key.
  AssetTable(std::span<const AssetEntry> entries, std::span<const std::string_view> script_hashes)
      : entries_(entries), script_hashes_(script_hashes) {}

  // The decompressed bytes, or nothing when the key is absent or its stream
  // does not decompress.
  std::optional<std::string> lookup(std::string_view key) const;
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  std::span<const AssetEntry> entries() const { return entries_; }
  std::span<const std::string_view> script_hashes() const { return script_hashes_; }

 private:
  const AssetEntry* find(std::string_view key) const;
  std::span<const AssetEntry> entries_;
  std::span<const std::string_view> script_hashes_;
};

// The table built from client/dist.
const AssetTable& embedded_assets();

struct ServedAsset {
  std::string key;
  std::string bytes;
  std::string content_type;
};

// Path rules of the shell's origin: one trailing "/" dropped, percent-decoded,
// "" -> index.html; then the path, path + ".html", path + "/index.html" and
// finally "index.html" are tried. Fails with "asset not found: <path>".
halvane::Result<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path);

std::string content_type_for(std::string_view key);

// Decodes %XX escapes; invalid UTF-8 in the result becomes U+FFFD.
std::string percent_decode_lossy(std::string_view path);

}  // namespace halvane::assets

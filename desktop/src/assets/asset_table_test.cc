/*
 * Checks the asset table in two ways: against a small table compressed in memory, and against the
 * table compiled into the program, compared with the web build on disk. Fixture compresses its raw
 * map and points the entries at the results, so the tests can compare served bytes with their
 * source. The last test recomputes the keys, bytes and script hashes from the build folder and
 * expects the embedded table to agree, order included.
 */
#include "assets/asset_table.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace halvane::assets {
namespace {

std::string brotli(const std::string& raw) {
  // The encoder reads size as the room available and overwrites it with the length produced, which
  // is why out is cut to size afterwards.
  size_t size = BrotliEncoderMaxCompressedSize(raw.size()) + 16;
  std::string out(size, '\0');
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                                    reinterpret_cast<const uint8_t*>(raw.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

// A small table like the real one, built in memory.
struct Fixture {
  std::map<std::string, std::string> raw = {
      {"/index.html", "<!doctype html>entry"}, {"/legal/terms.en.html", "terms"},
      {"/docs/index.html", "docs index"},      {"/assets/app-Ab_c-12.js", "console.log(1)"},
      {"/caf\xC3\xA9.txt", "accent"},          {"/broken.css", ""},
  };
  // Owns the keys and compressed bytes that entries only views, so it must not change once entries
  // is filled. Being a std::map, it also yields the keys in the sorted order the table's search
  // needs.
  std::map<std::string, std::string> packed;
  std::vector<AssetEntry> entries;
  AssetTable table{{}, {}};

  Fixture() {
    // "/broken.css" gets bytes that are no brotli stream and, below, a nonzero size, so its key is
    // found but its lookup fails.
    for (auto& [k, v] : raw) packed[k] = k == "/broken.css" ? std::string("not brotli") : brotli(v);
    for (auto& [k, v] : packed) entries.push_back({k, v, k == "/broken.css" ? 3 : raw[k].size()});
    // Set last, because the table keeps a span over entries and a later push_back could move the
    // elements.
    table = AssetTable(entries, {});
  }
};

TEST(AssetTable, LookupDecompressesEachTime) {
  Fixture f;
  EXPECT_EQ(f.table.lookup("/index.html"), "<!doctype html>entry");
  EXPECT_EQ(f.table.lookup("/index.html"), "<!doctype html>entry");
  // Keys match exactly: the leading slash and the letter case both count.
  EXPECT_FALSE(f.table.lookup("index.html"));
  EXPECT_FALSE(f.table.lookup("/INDEX.html"));
  EXPECT_FALSE(f.table.lookup("/broken.css"));
}

TEST(AssetTable, PathRulesAndFallbacks) {
  Fixture f;
  // Each case pairs a request path with the key that must answer it. "/legal/terms.en/" loses its
  // slash, misses as "/legal/terms.en" and is found with ".html" added; "/%FF" decodes to U+FFFD,
  // matches nothing and ends at the index page.
  struct Case {
    const char* path;
    const char* key;
  } cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/legal/terms.en", "/legal/terms.en.html"},
      {"/legal/terms.en/", "/legal/terms.en.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/assets/app-Ab_c-12.js", "/assets/app-Ab_c-12.js"},
      {"/caf%C3%A9.txt", "/caf\xC3\xA9.txt"},
      {"/no/such/file", "/index.html"},
      {"/no/such/file.html", "/index.html"},
      {"/%FF", "/index.html"},
  };
  for (const auto& c : cases) {
    auto served = serve_asset(f.table, c.path);
    ASSERT_TRUE(served) << c.path << ": " << served.error().message;
    EXPECT_EQ(served.value().key, c.key) << c.path;
    EXPECT_EQ(served.value().bytes, f.raw[c.key]) << c.path;
  }
}

TEST(AssetTable, FailsWhenNothingServes) {
  // With no "/index.html" in the table even the final fallback misses, so the request fails. The
  // message names the path after its leading slash is removed.
  AssetEntry none[] = {{"/only.txt", "x", 1}};
  AssetTable table(none, {});
  auto r = serve_asset(table, "/missing");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "asset not found: missing");
  Fixture f;
  // This table does have an index page, yet a present key with a bad stream must fail and not fall
  // back to it.
  EXPECT_FALSE(serve_asset(f.table, "/broken.css"));
}

TEST(AssetTable, ContentTypes) {
  EXPECT_EQ(content_type_for("/assets/index-x.js"), "text/javascript");
  EXPECT_EQ(content_type_for("/a.mjs"), "text/javascript");
  EXPECT_EQ(content_type_for("/index.html"), "text/html");
  EXPECT_EQ(content_type_for("/a.css"), "text/css");
  EXPECT_EQ(content_type_for("/a.SVG"), "image/svg+xml");
  EXPECT_EQ(content_type_for("/manifest.webmanifest"), "application/manifest+json");
  EXPECT_EQ(content_type_for("/icons/app-192.png"), "image/png");
  EXPECT_EQ(content_type_for("/unknown.bin"), "application/octet-stream");
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The table compiled into the program holds exactly the web build: the same
// keys, file by file, with the same bytes. The web build is a prerequisite of
// the program, so its absence is a failure here, never a skip.
TEST(EmbeddedAssets, MatchTheWebBuild) {
  const std::filesystem::path dist = HALVANE_FRONTEND_DIR;
  ASSERT_TRUE(std::filesystem::is_regular_file(dist / "index.html"))
      << dist << " holds no web build; build the web application before the native build";
  ASSERT_GE(sodium_init(), 0);
  const AssetTable& table = embedded_assets();

  std::vector<std::string> built;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dist)) {
    // generic_string gives forward slashes on any platform, matching the form of the keys.
    if (e.is_regular_file()) built.push_back("/" + std::filesystem::relative(e.path(), dist).generic_string());
  }
  std::sort(built.begin(), built.end());
  std::vector<std::string> embedded;
  for (const auto& entry : table.entries()) embedded.emplace_back(entry.key);
  // Comparing with the sorted list also proves that the embedded entries are in the order the
  // binary search relies on.
  EXPECT_EQ(embedded, built);

  std::vector<std::string> expected_hashes;
  for (const auto& key : built) {
    // Without dropping the leading slash, key would count as an absolute path and replace dist in
    // the join.
    std::string bytes = read_file(dist / key.substr(1));
    auto served = table.lookup(key);
    ASSERT_TRUE(served) << key << " is not in the embedded table";
    // Compared inside EXPECT_TRUE so that a mismatch reports the key and not the contents of both
    // files.
    EXPECT_TRUE(*served == bytes) << key << " differs from the web build";
    if (key.ends_with(".js") || key.ends_with(".mjs")) {
      unsigned char digest[crypto_hash_sha256_BYTES];
      crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
      // The length macro counts the terminating NUL: 32 digest bytes need 44 characters, so the
      // array holds 45.
      char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
      sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
      // The quoted 'sha256-...' form is a Content-Security-Policy source expression. Hashes are
      // gathered in key order, and the table must list them in that same order.
      expected_hashes.push_back(std::string("'sha256-") + b64 + "'");
    }
  }
  std::vector<std::string> hashes(table.script_hashes().begin(), table.script_hashes().end());
  EXPECT_EQ(hashes, expected_hashes);

  auto entry = serve_asset(table, "/");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry.value().key, "/index.html");
  EXPECT_EQ(entry.value().content_type, "text/html");
  // The setup pictures are emitted files under hashed names, never inlined.
  for (std::string_view picture : {"/assets/setup-position-", "/assets/setup-task-"}) {
    EXPECT_TRUE(std::any_of(embedded.begin(), embedded.end(),
                            [&](const std::string& key) { return key.starts_with(picture) && key.ends_with(".png"); }))
        << picture << "*.png is not embedded";
  }
}

}  // namespace
}  // namespace halvane::assets

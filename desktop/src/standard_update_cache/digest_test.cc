/*
 * Checks Sha256 against fixed digests and against libsodium's one-shot function, with input given
 * whole and in random pieces. The pieces matter because update() buffers partial blocks, and a
 * digest must not depend on how its input was cut.
 */
#include "standard_update_cache/digest.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <random>
#include <string>

namespace halvane::updater {
namespace {

// Has its own hex conversion, so a mistake in the tested one cannot cancel out.
std::string sodium_hex(std::string_view bytes) {
  unsigned char out[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(out, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned char c : out) {
    text.push_back(kHex[c >> 4]);
    text.push_back(kHex[c & 0xF]);
  }
  return text;
}

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // This message is 56 bytes long, the shortest length whose padding needs a second block.
  EXPECT_EQ(sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

// Every length around the block and padding edges, fed in one piece and in
// uneven pieces, agrees with libsodium (the path used on other machines).
TEST(Sha256, AgreesWithLibsodiumAcrossLengthsAndSplits) {
  // A fixed seed repeats the same data and splits on each run.
  std::mt19937 random(7);
  std::string data(5000, '\0');
  for (char& c : data) c = static_cast<char>(random());
  // 55 bytes just fit one block with marker and length (55 + 1 + 8 = 64) and 56 do not; 119 and
  // 120 are the same edge one block later.
  for (std::size_t n : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 121, 127, 128, 129, 1000, 4096, 5000}) {
    std::string_view input(data.data(), n);
    const std::string want = sodium_hex(input);
    EXPECT_EQ(sha256_hex(input), want) << n;
    Sha256 pieces;
    std::size_t at = 0;
    while (at < n) {
      // Between 0 and 96 bytes, so empty updates and pieces longer than a block both occur.
      std::size_t take = std::min<std::size_t>(n - at, random() % 97);
      pieces.update(input.data() + at, take);
      at += take;
    }
    EXPECT_EQ(pieces.hex(), want) << n << " in pieces";
  }
  // Tells which path ran: without SHA instructions both sides of the comparison are libsodium.
  std::printf("SHA instructions %s\n", Sha256::accelerated() ? "in use" : "not available");
}

}  // namespace
}  // namespace halvane::updater

/*
 * Computes SHA-256 over data fed in pieces, along one of two paths that the constructor picks for
 * the object's whole life. On the SHA-instruction path update() collects partial blocks in block_
 * and hands whole ones to compress_sha_ni, and hex() sends the padding through update() before
 * printing state_. On the other path libsodium does all of this in sodium_. Only the chosen path's
 * state is initialised, so both methods test accelerated_ first. hex() changes the state, so it
 * must be the last call on an object.
 */
#include "standard_update_cache/digest.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace halvane::updater {
namespace {

constexpr std::uint32_t kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

#if defined(__x86_64__)

// Read four at a time with an aligned load, which faults without the 16-byte alignment.
alignas(16) constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Whole 64-byte blocks through the SHA extensions. The state is kept in the
// instructions' ABEF/CDGH layout while the blocks run.
__attribute__((target("sha,sse4.1,ssse3"))) void compress_sha_ni(std::uint32_t state[8], const unsigned char* data,
                                                                 std::size_t blocks) {
  // SHA-256 reads message words big-endian, but the load is little-endian: bytes 01 02 03 04
  // arrive as 0x04030201 and this shuffle makes them 0x01020304.
  const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
  // Names list the lanes from highest to lowest. The shuffles and merges regroup a..d and e..h
  // into the two halves that the round instruction expects.
  __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
  for (; blocks > 0; --blocks, data += 64) {
    // The state before the block is added back after its 64 rounds.
    const __m128i abef_in = abef;
    const __m128i cdgh_in = cdgh;
    // Each entry holds four schedule words, so 16 entries cover the 64 rounds.
    __m128i w[16];
    for (std::size_t i = 0; i < 16; ++i) {
      if (i < 4) {
        w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), byte_swap);
      } else {
        // For word t, msg1 supplies W[t-16] + s0(W[t-15]) and the alignr picks W[t-7]; with i = 4
        // that is words 9 to 12 for t = 16 to 19. msg2 then adds s1(W[t-2]), including for the two
        // words that depend on ones just made.
        __m128i m = _mm_add_epi32(_mm_sha256msg1_epu32(w[i - 4], w[i - 3]), _mm_alignr_epi8(w[i - 1], w[i - 2], 4));
        w[i] = _mm_sha256msg2_epu32(m, w[i - 1]);
      }
      __m128i k = _mm_add_epi32(w[i], _mm_load_si128(reinterpret_cast<const __m128i*>(&kRound[4 * i])));
      // Each call runs two rounds on the low two words of k and returns the new ABEF, while the
      // old ABEF becomes the new CDGH. The variables thus swap roles and are back in place after
      // the second call, for which 0x0E moves the upper two words down.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, k);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(k, 0x0E));
    }
    abef = _mm_add_epi32(abef, abef_in);
    cdgh = _mm_add_epi32(cdgh, cdgh_in);
  }
  // Undoes the regrouping done on entry, so state[] is in plain a..h order between calls.
  __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  dcba = _mm_blend_epi16(feba, dchg, 0xF0);
  hgfe = _mm_alignr_epi8(dchg, feba, 8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), dcba);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), hgfe);
}

// Asked of CPUID itself: clang's __builtin_cpu_supports knows no "sha".
bool detect_sha_ni() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool ssse3 = (c & bit_SSSE3) != 0, sse41 = (c & bit_SSE4_1) != 0;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  // SSSE3 and SSE4.1 count as well, because compress_sha_ni uses their byte shuffles and blends.
  return ssse3 && sse41 && (b & bit_SHA) != 0;
}

#else

// Lets the class compile unchanged on other processors; detection says false there, so this empty
// body is not reached.
void compress_sha_ni(std::uint32_t*, const unsigned char*, std::size_t) {}
bool detect_sha_ni() { return false; }

#endif

std::string to_hex(const unsigned char* digest, std::size_t size) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text(2 * size, '0');
  for (std::size_t i = 0; i < size; ++i) {
    text[2 * i] = kHex[digest[i] >> 4];
    text[2 * i + 1] = kHex[digest[i] & 0xF];
  }
  return text;
}

}  // namespace

bool Sha256::accelerated() {
  // A static local, so CPUID is asked once per process.
  static const bool kHas = detect_sha_ni();
  return kHas;
}

Sha256::Sha256() : accelerated_(accelerated()) {
  if (accelerated_) {
    std::memcpy(state_, kInitial, sizeof state_);
    return;
  }
  // sodium_init is idempotent; calling it keeps libsodium's CPU feature
  // detection in effect.
  static const bool kReady = sodium_init() >= 0;
  (void)kReady;
  crypto_hash_sha256_init(&sodium_);
}

void Sha256::update(const void* data, std::size_t size) {
  const auto* in = static_cast<const unsigned char*>(data);
  if (!accelerated_) {
    crypto_hash_sha256_update(&sodium_, in, size);
    return;
  }
  total_ += size;
  // Tops up a waiting partial block first. With 60 bytes waiting and 100 coming in, 4 complete the
  // block, 64 are compressed straight from the input and 32 are kept.
  if (block_used_ > 0) {
    std::size_t take = std::min(size, sizeof block_ - block_used_);
    std::memcpy(block_ + block_used_, in, take);
    block_used_ += take;
    in += take;
    size -= take;
    // The input is used up here. Going on would set block_used_ to 0 and lose the bytes gathered
    // so far.
    if (block_used_ < sizeof block_) return;
    compress_sha_ni(state_, block_, 1);
    block_used_ = 0;
  }
  if (size >= 64) {
    compress_sha_ni(state_, in, size / 64);
    in += size / 64 * 64;
    size %= 64;
  }
  std::memcpy(block_, in, size);
  block_used_ = size;
}

std::string Sha256::hex() {
  unsigned char out[32];
  if (!accelerated_) {
    crypto_hash_sha256_final(&sodium_, out);
    return to_hex(out, sizeof out);
  }
  // Taken before padding, since update() adds the padding to total_ too.
  const std::uint64_t bits = total_ * 8;
  unsigned char pad[72] = {0x80};
  // Leaves exactly 8 bytes of a block for the length. 3 bytes waiting take 53 of padding (3 + 53 +
  // 8 = 64); 56 take 64 and run into a second block (56 + 64 + 8 = 128). The size is between 1 and
  // 64, so the 0x80 marker always goes in.
  const std::size_t pad_size = (block_used_ < 56 ? 56 : 120) - block_used_;

  update(pad, pad_size);
  unsigned char length[8];
  // The bit count is written high byte first, as are the state words below.
  for (int i = 0; i < 8; ++i) length[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
  update(length, sizeof length);
  for (std::size_t i = 0; i < 8; ++i) {
    out[4 * i] = static_cast<unsigned char>(state_[i] >> 24);
    out[4 * i + 1] = static_cast<unsigned char>(state_[i] >> 16);
    out[4 * i + 2] = static_cast<unsigned char>(state_[i] >> 8);
    out[4 * i + 3] = static_cast<unsigned char>(state_[i]);
  }
  return to_hex(out, sizeof out);
}

std::string sha256_hex(std::string_view bytes) {
  Sha256 h;
  h.update(bytes.data(), bytes.size());
  return h.hex();
}

}  // namespace halvane::updater

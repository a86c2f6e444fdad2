// The page-to-pixels conversion; see pixel_convert.h.
#include "host/core/pixel_convert.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Guards both shuffle functions and each call to them; on other processors convert() is left with
// the pair table alone.
#define SOLIDS_HAVE_SSSE3_PATH 1
#endif

namespace {

// Pairs from byte i on, for the count pairs of a row.
void convert_pairs(const uint64_t* pairs, const uint8_t* in, uint8_t* out, int count) {
  // Shared by both loops: the second takes up the 0 to 3 pairs the first leaves, so nothing is
  // read or written past the count given.
  int i = 0;
  // Eight colour numbers read as one word give four keys.
  for (; i + 4 <= count; i += 4, in += 8, out += 32) {
    uint64_t eight;
    std::memcpy(&eight, in, 8);
    const uint64_t nibbles = eight & 0x0F0F0F0F0F0F0F0Full;
    // Bytes 1, 2 at the front read as 0x0201; shifted right by 4 and merged they give 0x0221,
    // whose low byte 0x21 is the key, first number low. The odd bytes hold leftovers of two
    // neighbouring pairs, so the lookups below take only bytes 0, 2, 4 and 6.
    const uint64_t keys = nibbles | nibbles >> 4;  // key k in byte 2k
    const uint64_t four[4] = {pairs[keys & 0xFF], pairs[(keys >> 16) & 0xFF],
                              pairs[(keys >> 32) & 0xFF], pairs[(keys >> 48) & 0xFF]};
    std::memcpy(out, four, 32);  // through memcpy: a row need not be 8-byte aligned
  }
  for (; i < count; ++i, in += 2, out += 8) {
    std::memcpy(out, &pairs[(in[0] & 15) | (in[1] & 15) << 4], 8);
  }
}

// The rest of a row from byte in on, `pixels` of them: pairs, and an odd
// last pixel alone (its colour is the low word of a pair that starts with it).
void convert_rest(const uint64_t* pairs, const uint8_t* in, uint8_t* out, int pixels) {
  // in and out are passed by value and still point at the start here, so the odd pixel is indexed
  // from there: of 5 pixels, two pairs fill 0 to 3 and the last goes from in[4] to out + 16.
  convert_pairs(pairs, in, out, pixels / 2);
  if (pixels & 1) {
    const auto last = static_cast<uint32_t>(pairs[in[pixels - 1] & 15]);
    // Four bytes only: storing a whole pair would run one pixel past the end of the row.
    std::memcpy(out + 4 * (pixels - 1), &last, 4);
  }
}

#ifdef SOLIDS_HAVE_SSSE3_PATH
// The target attribute allows SSSE3 instructions in this function alone, whatever the rest of the
// build assumes, so call it only once have_shuffles() has returned true.
__attribute__((target("ssse3"))) void convert_shuffles(const uint8_t (&channels)[4][16],
                                                       const uint64_t* pairs, const uint8_t* page,
                                                       int width, int height, uint8_t* row,
                                                       int pitch) {
  const __m128i t0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(channels[0]));
  const __m128i t1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(channels[1]));
  const __m128i t2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(channels[2]));
  const __m128i t3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(channels[3]));
  // pshufb gives 0 for an index whose top bit is set; masking first makes numbers above 15 wrap
  // modulo 16, as in the pair table.
  const __m128i low_nibbles = _mm_set1_epi8(0x0F);
  const int blocks = width / 16;
  // Page rows follow each other without gaps, while target rows lie pitch bytes apart.
  for (int y = 0; y < height; ++y, row += pitch, page += width) {
    const uint8_t* in = page;
    uint8_t* out = row;
    for (int b = 0; b < blocks; ++b, in += 16, out += 64) {
      const __m128i numbers =
          _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), low_nibbles);
      // Byte k of each of the 16 pixels, then interleaved into whole pixels.
      const __m128i b0 = _mm_shuffle_epi8(t0, numbers);
      const __m128i b1 = _mm_shuffle_epi8(t1, numbers);
      const __m128i b2 = _mm_shuffle_epi8(t2, numbers);
      const __m128i b3 = _mm_shuffle_epi8(t3, numbers);
      // Bytes 0 and 1 of a pixel are paired, likewise 2 and 3; joining these as 16-bit units then
      // gives whole pixels, 0-3 and 4-7 from the lo halves, 8-11 and 12-15 from the hi ones.
      const __m128i lo01 = _mm_unpacklo_epi8(b0, b1), hi01 = _mm_unpackhi_epi8(b0, b1);
      const __m128i lo23 = _mm_unpacklo_epi8(b2, b3), hi23 = _mm_unpackhi_epi8(b2, b3);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(lo01, lo23));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(lo01, lo23));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), _mm_unpacklo_epi16(hi01, hi23));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 48), _mm_unpackhi_epi16(hi01, hi23));
    }
    // in and out now stand after the last whole block. A width of 650 leaves 650 - 40 * 16 = 10
    // pixels, done as five pairs; a multiple of 16 leaves none.
    convert_rest(pairs, in, out, width - blocks * 16);
  }
}

// The same 32 pixels at a time. vpshufb and the unpacks work within each
// 128-bit half, so the halves hold pixels 0-15 and 16-31 interleaved by four;
// the final lane permutes put them back in order.
__attribute__((target("avx2"))) void convert_shuffles_wide(const uint8_t (&channels)[4][16],
                                                           const uint64_t* pairs,
                                                           const uint8_t* page, int width,
                                                           int height, uint8_t* row, int pitch) {
  __m256i t[4];
  for (int k = 0; k < 4; ++k) {
    // Each half of vpshufb looks up only in its own 16 bytes, so both halves need a copy of the
    // table.
    t[k] =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(channels[k])));
  }
  const __m256i t0 = t[0], t1 = t[1], t2 = t[2], t3 = t[3];
  const __m256i low_nibbles = _mm256_set1_epi8(0x0F);
  const int blocks = width / 32;
  for (int y = 0; y < height; ++y, row += pitch, page += width) {
    const uint8_t* in = page;
    uint8_t* out = row;
    for (int b = 0; b < blocks; ++b, in += 32, out += 128) {
      const __m256i numbers =
          _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in)), low_nibbles);
      const __m256i b0 = _mm256_shuffle_epi8(t0, numbers);
      const __m256i b1 = _mm256_shuffle_epi8(t1, numbers);
      const __m256i b2 = _mm256_shuffle_epi8(t2, numbers);
      const __m256i b3 = _mm256_shuffle_epi8(t3, numbers);
      const __m256i lo01 = _mm256_unpacklo_epi8(b0, b1), hi01 = _mm256_unpackhi_epi8(b0, b1);
      const __m256i lo23 = _mm256_unpacklo_epi8(b2, b3), hi23 = _mm256_unpackhi_epi8(b2, b3);
      const __m256i p0 = _mm256_unpacklo_epi16(lo01, lo23);  // pixels 0-3 | 16-19
      const __m256i p1 = _mm256_unpackhi_epi16(lo01, lo23);  // 4-7 | 20-23
      const __m256i p2 = _mm256_unpacklo_epi16(hi01, hi23);  // 8-11 | 24-27
      const __m256i p3 = _mm256_unpackhi_epi16(hi01, hi23);  // 12-15 | 28-31
      auto* o = reinterpret_cast<__m256i*>(out);
      // 0x20 joins the low halves of its two operands and 0x31 the high ones: the four stores hold
      // pixels 0-7, 8-15, 16-23 and 24-31.
      _mm256_storeu_si256(o, _mm256_permute2x128_si256(p0, p1, 0x20));
      _mm256_storeu_si256(o + 1, _mm256_permute2x128_si256(p2, p3, 0x20));
      _mm256_storeu_si256(o + 2, _mm256_permute2x128_si256(p0, p1, 0x31));
      _mm256_storeu_si256(o + 3, _mm256_permute2x128_si256(p2, p3, 0x31));
    }
    convert_rest(pairs, in, out, width - blocks * 32);
  }
}
#endif

}  // namespace

// Fills the tables of all three methods from the same colours, so that they give identical pixels.
// The values are copied: changing the array afterwards does not alter the converter.
PageConverter::PageConverter(const uint32_t (&colours)[16]) {
  static_assert(std::endian::native == std::endian::little, "pixels are laid out little-endian");
  // The first pixel is stored first: its colour goes in the low word.
  for (uint32_t key = 0; key < 256; ++key) {
    // Key 0x21 holds colour 1 in the low word and colour 2 in the high one. The widening to 64
    // bits must come before the shift, since shifting a 32-bit value by 32 is undefined.
    pairs_[key] = uint64_t{colours[key & 15]} | uint64_t{colours[key >> 4]} << 32;
  }
  for (int k = 0; k < 4; ++k) {
    for (int i = 0; i < 16; ++i)
      channels_[k][i] = static_cast<uint8_t>(colours[i] >> (8 * k));
  }
}

bool PageConverter::have_wide_shuffles() {
#ifdef SOLIDS_HAVE_SSSE3_PATH
  // A local static, so the processor is asked on the first call only and the answer kept.
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
#else
  return false;
#endif
}

bool PageConverter::have_shuffles() {
#ifdef SOLIDS_HAVE_SSSE3_PATH
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  return ssse3;
#else
  return false;
#endif
}

void PageConverter::convert(const uint8_t* page, int width, int height, void* target,
                            int pitch) const {
  // Tries the widest first.
  convert(have_wide_shuffles() ? Method::wide_shuffles
          : have_shuffles()    ? Method::shuffles
                               : Method::pairs,
          page, width, height, target, pitch);
}

void PageConverter::convert(Method method, const uint8_t* page, int width, int height, void* target,
                            int pitch) const {
  // Stepped as bytes because pitch counts bytes; whatever lies between a row's last pixel and the
  // next row is left untouched.
  auto* row = static_cast<uint8_t*>(target);
#ifdef SOLIDS_HAVE_SSSE3_PATH
  if (method == Method::wide_shuffles && have_wide_shuffles()) {
    convert_shuffles_wide(channels_, pairs_, page, width, height, row, pitch);
    return;
  }
  // Testing for "not pairs" also catches a wide_shuffles request that the branch above turned down
  // for lack of AVX2.
  if (method != Method::pairs && have_shuffles()) {
    convert_shuffles(channels_, pairs_, page, width, height, row, pitch);
    return;
  }
#else
  (void)method;
#endif
  // Reached when pairs was asked for or no shuffles are available; convert_rest() takes the whole
  // row, odd widths included.
  for (int y = 0; y < height; ++y, row += pitch, page += width) {
    convert_rest(pairs_, page, row, width);
  }
}

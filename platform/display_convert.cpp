// The pixel-pair conversion; see display_convert.h.
#include "platform/display_convert.h"

#include <bit>
#include <cstring>

PixelPairs::PixelPairs(const uint32_t (&colours)[16]) : pairs_(65536) {
  static_assert(std::endian::native == std::endian::little, "pairs are laid out little-endian");
  // Key: the first pixel's byte in the low half (it comes first in memory);
  // value: the first pixel's colour in the low word (it is stored first).
  for (uint32_t key = 0; key < 65536; ++key) {
    uint64_t first = colours[key & 15];
    uint64_t second = colours[(key >> 8) & 15];
    pairs_[key] = first | second << 32;
  }
}

void PixelPairs::convert(const uint8_t* page, int width, int height, void* target,
                         int pitch) const {
  const uint64_t* pairs = pairs_.data();
  auto* row = static_cast<uint8_t*>(target);
  const int quads = width / 8;  // eight colour numbers read as one word
  const int rest = width / 2 - quads * 4;
  // Loads and stores through memcpy: a row need not be 8-byte aligned (the
  // compiler makes them plain moves).
  for (int y = 0; y < height; ++y, row += pitch, page += width) {
    uint8_t* out = row;
    const uint8_t* in = page;
    for (int i = 0; i < quads; ++i, in += 8, out += 32) {
      uint64_t eight;
      std::memcpy(&eight, in, 8);
      const uint64_t four[4] = {pairs[eight & 0xFFFF], pairs[(eight >> 16) & 0xFFFF],
                                pairs[(eight >> 32) & 0xFFFF], pairs[eight >> 48]};
      std::memcpy(out, four, 32);
    }
    for (int i = 0; i < rest; ++i, in += 2, out += 8) {
      uint16_t two;
      std::memcpy(&two, in, 2);
      std::memcpy(out, &pairs[two], 8);
    }
  }
}

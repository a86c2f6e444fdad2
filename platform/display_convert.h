// Colour numbers to 32-bit pixels of any layout, two pixels per lookup: the
// table is keyed by two page bytes read as one 16-bit word and holds the two
// pixels as one 64-bit word, so a row of 640 takes 80 loads, 320 lookups
// and 320 stores.
// Standard library only; the back-end supplies the 16 pixel values.
#pragma once

#include <cstdint>
#include <vector>

class PixelPairs {
 public:
  // colours: the 32-bit pixel value of each colour number 0..15 in the
  // target's format. Numbers above 15 are taken modulo 16.
  explicit PixelPairs(const uint32_t (&colours)[16]);

  // Converts width*height colour numbers (width even) into rows of 32-bit
  // pixels pitch bytes apart.
  void convert(const uint8_t* page, int width, int height, void* target, int pitch) const;

 private:
  std::vector<uint64_t> pairs_;  // 65536 entries, built once
};

// The page's colour numbers to 32-bit pixels of any layout, for the window's
// texture. Three ways, the fastest the processor has chosen at run time: AVX2
// or SSSE3 byte shuffles, 32 or 16 pixels at a time (each of the four bytes of
// a pixel looked up in a 16-entry table by pshufb, then interleaved), or a
// table of pixel pairs keyed by two colour numbers (256 entries of two 32-bit
// pixels, 2 KiB, so it stays in the first-level cache).
// Standard library only (and the compiler's x86 intrinsics where there are
// some); the back-end supplies the 16 pixel values.
#pragma once

#include <cstdint>

class PageConverter {
 public:
  // colours: the 32-bit pixel value of each colour number 0..15 in the
  // target's format. Numbers above 15 are taken modulo 16.
  explicit PageConverter(const uint32_t (&colours)[16]);

  // Converts width*height colour numbers into rows of 32-bit pixels pitch
  // bytes apart, with the fastest way this processor has.
  void convert(const uint8_t* page, int width, int height, void* target, int pitch) const;

  enum class Method { pairs, shuffles, wide_shuffles };
  // The same with a given way; a way the processor lacks falls back to the
  // next simpler one.
  void convert(Method method, const uint8_t* page, int width, int height, void* target,
               int pitch) const;
  static bool have_shuffles();       // SSSE3
  static bool have_wide_shuffles();  // AVX2

 private:
  uint64_t pairs_[256];      // key: first number | second number << 4
  uint8_t channels_[4][16];  // byte k of each colour's pixel
};

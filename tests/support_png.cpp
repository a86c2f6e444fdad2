// The part of the shared test helpers that reads pictures back with libpng,
// apart from the rest so that a build without libpng has all the others.
#include <stdexcept>

#include "host/image/png.h"
#include "pc/graphics.h"
#include "tests/support.h"

std::vector<uint8_t> read_shot(const std::string& path) {
  std::vector<uint8_t> pixels;
  int width = 0, height = 0;
  std::string error;
  if (!read_png_indexed(path, pixels, width, height, error)) throw std::runtime_error(error);
  if (width == screen_width && height == screen_height) return pixels;  // --upscale raw
  return page_under(pixels, width, height);
}

// The page at the display's shape; see shape.h.
#include "host/image/shape.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/core/aspect.h"

// Maps the page onto an image of the display's shape and copies pixels across. The constructor
// fixes the size (upscale 2 at 4:3 gives 1280x960) and tabulates where each page row starts;
// nothing changes afterwards. image() calls row() for each image row, which finds its source
// through page_row(), the same mapping the table was built from.
ImageShape::ImageShape(int upscale, bool square)
    : upscale_(std::clamp(upscale, 0, max_upscale)),
      square_(square),
      width_(upscale_ == 0 ? screen_width : upscale_ * screen_width),
      height_(upscale_ == 0 ? screen_height
                            : upscale_ * (square ? screen_height : screen_width * 3 / 4)) {
  // Each page row shows in one image row at least, since height_ >= 350.
  int y = 0;
  // Runs one past the last page row, so the final entry is height_, which last_row() needs for the
  // bottom row. y never moves back, so page_row() must not decrease.
  for (int r = 0; r <= screen_height; ++r) {
    while (y < height_ && page_row(y) < r)
      ++y;
    first_row_[r] = y;
  }
}

double ImageShape::pixel_aspect() const {
  if (upscale_ != 0 || square_) return 1.0;
  return double(screen_width) / screen_height * 3.0 / 4.0;
}

int ImageShape::gif_aspect_byte() const {
  const double aspect = pixel_aspect();
  if (aspect == 1.0) return 0;
  // At 4:3, 64 / 1.3714 - 15 = 31.67 gives 32. The lower bound is 1 because 0 would mean no ratio.
  return static_cast<int>(std::clamp(std::round(64.0 / aspect - 15.0), 1.0, 255.0));
}

int ImageShape::page_row(int y) const {
  if (upscale_ == 0) return y;
  return page_row_at(y, height_);
}

void ImageShape::row(const uint8_t* page, int y, int x0, int x1, uint8_t* out) const {
  const uint8_t* source = page + page_row(y) * screen_width;
  if (upscale_ == 0) {
    std::memcpy(out, source + x0, static_cast<size_t>(x1 - x0 + 1));
    return;
  }
  for (int x = x0; x <= x1; ++x)
    *out++ = source[x / upscale_];
}

void ImageShape::image(const uint8_t* page, uint8_t* out) const {
  for (int y = 0; y < height_; ++y)
    row(page, y, 0, width_ - 1, out + static_cast<size_t>(y) * width_);
}

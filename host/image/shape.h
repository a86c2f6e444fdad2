// Pictures at the display's shape: the 640x350 page as the monitor showed
// it, each page column N image columns wide and the rows spread over N x 480
// image rows at 4:3 (N x 350 with square pixels), so that a viewer that
// ignores the pixel aspect still shows it right; or, at upscale 0, the exact
// page. Still the 16 colour numbers: image row y of H shows page row
// floor((y + 1/2) * 350 / H), image column x page column floor(x / N).
#pragma once

#include <array>
#include <cstdint>

#include "pc/screen.h"

class ImageShape {
 public:
  static constexpr int max_upscale = 8;

  // upscale 0: the exact page; 1 to max_upscale: the display's shape.
  explicit ImageShape(int upscale = 0, bool square = false);
  int upscale() const { return upscale_; }
  int width() const { return width_; }
  int height() const { return height_; }
  bool square() const { return square_; }
  // Height over width of an image pixel, for a pHYs chunk: for the exact page
  // its pixels' (1.3714 at 4:3), at the display's shape 1.
  double pixel_aspect() const;
  // The same for a GIF's logical screen descriptor, whose byte N gives width
  // over height as (N + 15) / 64: the nearest N (32 at 4:3, for 0.7292), or 0,
  // no ratio given, which viewers take as square, for square pixels.
  int gif_aspect_byte() const;

  int page_row(int y) const;
  int page_column(int x) const { return upscale_ == 0 ? x : x / upscale_; }
  // The image rows that show page rows top..bottom (inclusive both).
  int first_row(int page_top) const { return first_row_[page_top]; }
  int last_row(int page_bottom) const { return first_row_[page_bottom + 1] - 1; }
  // Image row y, columns x0..x1 (inclusive), from the page into out.
  void row(const uint8_t* page, int y, int x0, int x1, uint8_t* out) const;
  // The whole image (width() * height() colour numbers) from the page.
  void image(const uint8_t* page, uint8_t* out) const;

 private:
  int upscale_;
  bool square_;
  int width_, height_;
  // The first image row of each page row, and height_ after the last.
  std::array<int, screen_height + 1> first_row_{};
};

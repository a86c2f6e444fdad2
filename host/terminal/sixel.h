// Sixel: the page scaled (pixel_fit.h) and sent at start as one image with
// the 16 colour registers set to the EGA's colours (register n is colour n);
// after that only the changed bands, each a sixel image of its own at the
// text cell where it starts, in whole cells, over what is there (the
// transparent background: every pixel of the band is drawn in its colour,
// the rows below the band in none). Repeated sixels are run-length coded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/terminal/picture.h"
#include "host/terminal/pixel_fit.h"

class SixelPicture : public TerminalPicture {
 public:
  // max_width, max_height: the largest image the terminal takes (0: no limit).
  SixelPicture(bool square, int max_width = 0, int max_height = 0)
      : square_(square), max_width_(max_width), max_height_(max_height) {}

  void resize(int cols, int rows, int cell_width, int cell_height) override;
  const std::string& paint(const uint8_t* page) override;

  const PixelFit& fit() const { return fit_; }

 private:
  // The image rectangle (x, y, w, h) as one sixel image at its cell; the
  // colour registers defined first when `registers`.
  void put_image(const uint8_t* page, int x, int y, int w, int h, bool registers);
  void put_run(int count, char sixel);

  bool square_;
  int max_width_, max_height_;
  PixelFit fit_;
  PageChanges changes_;
  std::vector<uint8_t> masks_;  // 16 colours x width: the six rows' bits of each column
  std::string out_;
};

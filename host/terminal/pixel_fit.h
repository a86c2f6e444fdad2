// The pixel protocols' picture: the page scaled, nearest neighbour (by
// page_line_at, host/core/aspect.h, as every scaled picture), to the
// largest size that fits the terminal's cells (the last text row left free)
// with the 4:3 or square shape, by a whole factor across (640k x 480k for
// 4:3) when the terminal has room for at least 640x480, smaller otherwise;
// the rectangles of the page that changed since the last picture sent; and
// how a paint of kitty or sixel begins and ends. Standard library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/screen.h"

struct PixelFit {
  int width = 0, height = 0;  // the image, in terminal pixels
  int left = 0, top = 0;      // the text cell of its top left corner (0-based)
  int cell_width = 0, cell_height = 0;
  // For each image column (row), the page column (row) it shows.
  std::vector<int> source_x, source_y;
  // For each page column (row) and one past the last, the first image column
  // (row) showing it: page columns x0..x1-1 are image columns
  // image_x[x0]..image_x[x1]-1.
  std::vector<int> image_x, image_y;
};

// No picture is larger than this across or down, whatever the terminal says
// of its cells (its answers are untrusted: a cell a million pixels wide would
// ask for an image of terabytes): 8K screens fit.
constexpr int largest_picture = 8192;

// max_width and max_height: the largest image the terminal takes (0: no
// limit but largest_picture).
PixelFit fit_pixels(int cols, int rows, int cell_width, int cell_height, bool square,
                    int max_width = 0, int max_height = 0);

// A rectangle of the page, right and bottom exclusive.
struct PageRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Keeps the page last sent and tells what differs from it: the bands of rows
// that changed, each with the columns that changed in it; bands less than
// `gap` rows apart are one, and at most max_rects come out (the nearest
// merged).
class PageChanges {
 public:
  static constexpr int max_rects = 4;
  static constexpr int gap = 8;

  PageChanges() : shown_(screen_width * screen_height, 0) {}
  // Everything counts as changed at the next update.
  void forget() { known_ = false; }
  // Compares page with the page last given and keeps it; the number of
  // rectangles written to rects (0: nothing changed).
  int update(const uint8_t* page, PageRect* rects);

 private:
  std::vector<uint8_t> shown_;
  bool known_ = false;
};

// How a paint of the pixel protocols begins: out emptied, and page compared
// with the page last sent (not when no picture fits the terminal); the
// number of changed rectangles written to rects. When there are any, out has
// begun a synchronized update, which the paint ends with end_pixel_paint;
// when there are none, out stays empty.
int begin_pixel_paint(std::string& out, const PixelFit& fit, PageChanges& changes,
                      const uint8_t* page, PageRect* rects);
inline void end_pixel_paint(std::string& out) {
  out += "\x1b[?2026l";
}

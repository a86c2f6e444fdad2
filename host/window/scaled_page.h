// The page at the window's own scale, written by our own code: which page row
// and column each pixel of the picture rectangle shows, and page rectangles
// converted into 32-bit pixels there. Every picture pixel shows the page
// pixel nearest its centre, across and down alike: picture row y of h rows
// shows page row floor((y + 1/2) * 350 / h) (page_row_at), column x of w
// columns page column floor((x + 1/2) * 640 / w). At whole multiples of 350
// rows each page row is the same number of rows, as the renderer scales it;
// the 640x480 picture spreads the rows by the same rule; sizes below the
// page's leave some rows and columns out. Needs no SDL: the window's surface
// and the benchmarks' buffers alike are rows of pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/page_changes.h"
#include "host/core/pixel_convert.h"
#include "host/window/display.h"

class ScaledPage {
 public:
  // colours: each colour number's pixel in the target's format.
  explicit ScaledPage(const uint32_t (&colours)[16]);

  // Where the picture goes in the target (picture_rect). Works out the rows
  // and columns again when it changes (that allocates; drawing does not).
  void place(const PictureRect& picture);
  const PictureRect& picture() const { return picture_; }

  // Writes page rectangle `area` of `page` (640x350 colour numbers) into the
  // target, rows of 32-bit pixels `pitch` bytes apart with the picture at its
  // place: the target's pixels that show it. Those pixels, as a rectangle in
  // the target (w or h 0 when none shows it).
  PictureRect draw(const uint8_t* page, const PageRect& area, uint8_t* target, int pitch);
  // The target pixels that show page rectangle `area`.
  PictureRect covering(const PageRect& area) const;
  // The page rectangle whose pixels cover the target's rectangle `pixels`
  // where it meets the picture (w or h 0 when it does not).
  PageRect shown_in(const PictureRect& pixels) const;

 private:
  PageConverter converter_;
  PictureRect picture_{0, 0, 0, 0};
  // The first picture row showing page row p or a later one, p = 0..350:
  // page row p is on rows [first_row_[p], first_row_[p + 1]); columns alike.
  std::vector<int> first_row_, first_column_;
  std::vector<uint16_t> column_of_;  // the page column of each picture column
  std::vector<uint8_t> numbers_;     // one picture row's colour numbers, gathered
};

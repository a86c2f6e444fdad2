// The shape of the picture as shown: 4:3 as on the monitors of the day, so
// that each of the 640x350 pixels is 1.3714 times as tall as wide, or square
// pixels (a 640:350 picture).
#pragma once

#include <cstdint>

#include "pc/screen.h"

// Width over height of the whole picture.
constexpr double picture_aspect(bool square) {
  return square ? double(screen_width) / screen_height : 4.0 / 3.0;
}

// Height over width of one pixel: 1.3714 for 4:3, 1 for square.
constexpr double pixel_aspect(bool square) {
  return double(screen_width) / screen_height / picture_aspect(square);
}

// The page line (row or column) that line v of a picture `extent` lines long
// shows, of the page's `lines`: the one under the line's centre,
// floor((v + 1/2) * lines / extent). Every scaled picture of the page picks
// its rows and columns by this one rule: the window, the terminal's pixel
// pictures and the saved images. At a whole multiple k it is floor(v / k).
constexpr int page_line_at(int v, int extent, int lines) {
  return static_cast<int>((2 * int64_t{v} + 1) * lines / (2 * int64_t{extent}));
}
// The page row that row y of a picture `rows` rows tall shows.
constexpr int page_row_at(int y, int rows) {
  return page_line_at(y, rows, screen_height);
}

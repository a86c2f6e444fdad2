// The shape of the picture as shown: 4:3 as on the monitors of the day, so
// that each of the 640x350 pixels is 1.3714 times as tall as wide, or square
// pixels (a 640:350 picture).
#pragma once

#include "pc/screen.h"

// Width over height of the whole picture.
constexpr double picture_aspect(bool square) {
  return square ? double(screen_width) / screen_height : 4.0 / 3.0;
}

// Height over width of one pixel: 1.3714 for 4:3, 1 for square.
constexpr double pixel_aspect(bool square) {
  return double(screen_width) / screen_height / picture_aspect(square);
}

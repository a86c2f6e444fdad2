// Erasing an earlier picture: the bounding box of its screen points, cleared.
#pragma once

#include <cstdint>

#include "program/scene/projection.h"

// The box erase_points() clears for points: the corners bar() is given.
struct EraseBox {
  int16_t left, top, right, bottom;
};
EraseBox erase_box(const ScreenPoint* points);

// Clears the box around the first vertex_count points of the array on the
// active page.
void erase_points(const ScreenPoint* points);

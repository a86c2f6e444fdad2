// Erasing an earlier picture: the bounding box of its screen points, cleared.
#pragma once

#include "program/scene/projection.h"

// Clears the box around the first vertex_count points of the array on the
// active page.
void erase_points(const ScreenPoint* points);

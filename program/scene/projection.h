// The perspective projection from the eye and the three generations of screen
// points that the two-page drawing needs: the page drawn now is erased over the
// picture it got two frames ago.
#pragma once

#include <cstdint>

#include "program/arithmetic/extended.h"
#include "program/scene/model.h"

struct ScreenPoint {
  int16_t x;  // to the right
  int16_t y;  // downward
};

// As many points each as the largest model has vertices (projection_reserve).
extern ScreenPoint* screen_now;   // this frame's points
extern ScreenPoint* screen_prev;  // the previous frame's
extern ScreenPoint* screen_old;   // the frame before that

// Truncation toward zero to a 64-bit integer, keeping its low 16 bits. A value
// that is not finite or lies beyond the 64-bit range gives what the x87
// conversion gives, 0x8000000000000000, whose low 16 bits are 0.
int16_t screen_coordinate(extended value);

// Shifts the generations down one and projects every vertex of the current
// object into screen_now, scaled by size_factor.
void project_vertices(float size_factor);

// Makes each generation hold at least `points` points, the new ones (0, 0)
// as at start-up: called when a model is added (program_add_model), never
// while the program runs.
void projection_reserve(int32_t points);

void projection_reset();  // all three generations back to zero (program_reset() calls it)

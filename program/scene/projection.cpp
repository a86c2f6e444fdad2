// The perspective projection of the current object from the eye, and the three generations of
// screen points that erasing on the two pages needs. Depends on scene/model.h. No clipping and no
// near plane; a vertex level with the eye, or any value out of range, lands on coordinate 0.
#include "program/scene/projection.h"

#include <cstdint>

namespace {
using ext = extended;

// The built-in solids' room; a larger model's generations are taken from
// the heap when it is added.
ScreenPoint builtin_points[3][builtin_vertices];
int32_t capacity = builtin_vertices;

// 2^63: the first value beyond the top of the 64-bit range. -2^63 - 1 is exact
// in the extended format, and everything above it truncates into the range.
constexpr ext int64_limit{9223372036854775808.0};
}  // namespace

ScreenPoint* screen_now = builtin_points[0];
ScreenPoint* screen_prev = builtin_points[1];
ScreenPoint* screen_old = builtin_points[2];

int16_t screen_coordinate(extended value) {
  // What the x87 store gives for a value it cannot represent, the "integer
  // indefinite"; converting such a value in C++ would be undefined.
  int64_t whole = INT64_MIN;
  if (is_finite(value) && value < int64_limit && value > -int64_limit - ext{1.0}) {
    whole = truncate_to_int64(value);  // toward zero
  }
  return static_cast<int16_t>(whole);  // the low 16 bits
}

void project_vertices(float size_factor) {
  for (int32_t i = 0; i < vertex_count; ++i) {
    screen_old[i] = screen_prev[i];
    screen_prev[i] = screen_now[i];
    const Vec3& v = *vertex_table[i];
    // A vertex level with the eye would divide by zero: the quotient would be
    // infinite or not a number, which converts to 0 like any value out of range.
    if (ext{v.z} - ext{eye.z} == ext{0.0}) {
      screen_now[i] = {0, 0};
      continue;
    }
    // One unit across the line of sight at depth dz spans 300 * size_factor / dz
    // pixels across and 220 * size_factor / dz down; the line of sight itself
    // meets the screen at (300, 176). dz is formed anew for each coordinate.
    screen_now[i].x = screen_coordinate(
        ((ext{v.x} - ext{eye.x}) * ext{size_factor} / (ext{v.z} - ext{eye.z}) + ext{1.0}) *
        ext{300.0});
    screen_now[i].y = screen_coordinate(
        ((ext{v.y} - ext{eye.y}) * ext{size_factor} / (ext{v.z} - ext{eye.z}) + ext{0.8}) *
        ext{220.0});
  }
}

void projection_reserve(int32_t points) {
  if (points <= capacity) return;
  ScreenPoint** generations[3] = {&screen_now, &screen_prev, &screen_old};
  for (int g = 0; g < 3; ++g) {
    auto* grown = new ScreenPoint[static_cast<std::size_t>(points)]();
    for (int32_t i = 0; i < capacity; ++i)
      grown[i] = (*generations[g])[i];
    if (*generations[g] != builtin_points[g]) delete[] * generations[g];
    *generations[g] = grown;
  }
  capacity = points;
}

void projection_reset() {
  // Back to the built-in solids' room, the memory of a larger model given back.
  ScreenPoint** generations[3] = {&screen_now, &screen_prev, &screen_old};
  for (int g = 0; g < 3; ++g) {
    if (*generations[g] != builtin_points[g]) delete[] * generations[g];
    *generations[g] = builtin_points[g];
    for (ScreenPoint& p : builtin_points[g])
      p = ScreenPoint{0, 0};
  }
  capacity = builtin_vertices;
}

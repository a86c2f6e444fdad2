// The perspective projection of the current object from the eye, and the three generations of
// screen points that erasing on the two pages needs. Depends on scene/model.h. No clipping and no
// near plane; a vertex level with the eye, or any value out of range, lands on coordinate 0.
#include "program/scene/projection.h"

#include <cstdint>
#include <vector>

namespace {
using ext = extended;

std::vector<ScreenPoint> now_points(builtin_vertices);
std::vector<ScreenPoint> prev_points(builtin_vertices);
std::vector<ScreenPoint> old_points(builtin_vertices);

// 2^63: the first value beyond the top of the 64-bit range. -2^63 - 1 is exact
// in the extended format, and everything above it truncates into the range.
constexpr ext int64_limit{9223372036854775808.0};
}  // namespace

ScreenPoint* screen_now = now_points.data();
ScreenPoint* screen_prev = prev_points.data();
ScreenPoint* screen_old = old_points.data();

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
  if (points <= static_cast<int32_t>(now_points.size())) return;
  const auto n = static_cast<std::size_t>(points);
  now_points.resize(n, ScreenPoint{0, 0});
  prev_points.resize(n, ScreenPoint{0, 0});
  old_points.resize(n, ScreenPoint{0, 0});
  screen_now = now_points.data();
  screen_prev = prev_points.data();
  screen_old = old_points.data();
}

void projection_reset() {
  // Back to the built-in solids' size, the memory of a larger model given back.
  for (std::vector<ScreenPoint>* points : {&now_points, &prev_points, &old_points})
    std::vector<ScreenPoint>(builtin_vertices, ScreenPoint{0, 0}).swap(*points);
  screen_now = now_points.data();
  screen_prev = prev_points.data();
  screen_old = old_points.data();
}

// A point or a vector of the scene: three 32-bit floats, x, y, z in that order.
#pragma once

struct Vec3 {
  float x;
  float y;
  float z;
};

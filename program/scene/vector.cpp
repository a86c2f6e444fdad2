// Vector difference, dot and cross product on Vec3, the rotation step's cosine and sine, and the
// three in-place rotations by it. Depends on scene/vec3.h, arithmetic/extended.h and
// arithmetic/trig.h. Every expression is evaluated in the x87 extended format and rounded to float
// only where a component is stored.
#include "program/scene/vector.h"

#include "program/arithmetic/trig.h"

Vec3 vec_sub_result = {0, 0, 0};
Vec3 vec_cross_result = {0, 0, 0};
float rot_cos = 0;
float rot_sin = 0;

namespace {
using ext = extended;
}  // namespace

void set_rotation_step(float angle) {
  const FloatCosSin step = float_cos_sin(angle);
  rot_cos = step.cos;
  rot_sin = step.sin;
}

// Each component reads only the same component of a and b, so a or b may be
// vec_sub_result itself.
Vec3& vec_sub(const Vec3& a, const Vec3& b) {
  vec_sub_result.x = float_difference(a.x, b.x);
  vec_sub_result.y = float_difference(a.y, b.y);
  vec_sub_result.z = float_difference(a.z, b.z);
  return vec_sub_result;
}

extended vec_dot(const Vec3& a, const Vec3& b) {
  return (ext{a.x} * ext{b.x} + ext{a.y} * ext{b.y}) + ext{a.z} * ext{b.z};
}

// x and y are written before a is read for z, hence a must not be
// vec_cross_result; b is our own copy.
Vec3& vec_cross(const Vec3& a, Vec3 b) {
  vec_cross_result.x = float_product_difference(a.y, b.z, a.z, b.y);
  vec_cross_result.y = float_product_difference(a.z, b.x, a.x, b.z);
  vec_cross_result.z = float_product_difference(a.x, b.y, a.y, b.x);
  return vec_cross_result;
}

namespace {

// Turns the pair (p, q) of a vertex's coordinates by the step. Both new values
// come from the old p and q; the third coordinate is not touched.
void turn(float& p, float& q) {
  const float new_p = float_product_difference(p, rot_cos, q, rot_sin);
  const float new_q = float_product_sum(p, rot_sin, q, rot_cos);
  p = new_p;
  q = new_q;
}

}  // namespace

void rotate_x(Vec3& v) {
  turn(v.y, v.z);
}

void rotate_y(Vec3& v) {
  turn(v.x, v.z);
}

void rotate_z(Vec3& v) {
  turn(v.x, v.y);
}

void vector_reset() {
  vec_sub_result = {0, 0, 0};
  vec_cross_result = {0, 0, 0};
  rot_cos = 0;
  rot_sin = 0;
}

// Vector difference, dot and cross product on Vec3, the rotation step's cosine and sine, and the
// three in-place rotations by it. Depends only on scene/vec3.h. Every expression is evaluated in
// long double (the x87 extended format) and rounded to float only where a component is stored.
#include "program/scene/vector.h"

#include <cfloat>
#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
static_assert(LDBL_MANT_DIG == 64, "long double must be the x87 extended format here");
#endif

Vec3 vec_sub_result = {0, 0, 0};
Vec3 vec_cross_result = {0, 0, 0};
float rot_cos = 0;
float rot_sin = 0;

namespace {
using ext = long double;
}  // namespace

void set_rotation_step(float angle) {
  rot_cos = static_cast<float>(std::cos(static_cast<double>(angle)));
  rot_sin = static_cast<float>(std::sin(static_cast<double>(angle)));
}

// Each component reads only the same component of a and b, so a or b may be
// vec_sub_result itself.
Vec3& vec_sub(const Vec3& a, const Vec3& b) {
  vec_sub_result.x = static_cast<float>(ext{a.x} - ext{b.x});
  vec_sub_result.y = static_cast<float>(ext{a.y} - ext{b.y});
  vec_sub_result.z = static_cast<float>(ext{a.z} - ext{b.z});
  return vec_sub_result;
}

long double vec_dot(const Vec3& a, const Vec3& b) {
  return (ext{a.x} * ext{b.x} + ext{a.y} * ext{b.y}) + ext{a.z} * ext{b.z};
}

// x and y are written before a is read for z, hence a must not be
// vec_cross_result; b is our own copy.
Vec3& vec_cross(const Vec3& a, Vec3 b) {
  vec_cross_result.x = static_cast<float>(ext{a.y} * ext{b.z} - ext{a.z} * ext{b.y});
  vec_cross_result.y = static_cast<float>(ext{a.z} * ext{b.x} - ext{a.x} * ext{b.z});
  vec_cross_result.z = static_cast<float>(ext{a.x} * ext{b.y} - ext{a.y} * ext{b.x});
  return vec_cross_result;
}

// The three rotations turn the pair (p, q) by the step and keep the third
// coordinate: the copy of the whole vertex carries it over bit for bit, and
// both new values come from the old p and q before the vertex is overwritten.

void rotate_x(Vec3& v) {
  Vec3 turned = v;
  turned.y = static_cast<float>(ext{v.y} * ext{rot_cos} - ext{v.z} * ext{rot_sin});
  turned.z = static_cast<float>(ext{v.y} * ext{rot_sin} + ext{v.z} * ext{rot_cos});
  v = turned;
}

void rotate_y(Vec3& v) {
  Vec3 turned = v;
  turned.x = static_cast<float>(ext{v.x} * ext{rot_cos} - ext{v.z} * ext{rot_sin});
  turned.z = static_cast<float>(ext{v.x} * ext{rot_sin} + ext{v.z} * ext{rot_cos});
  v = turned;
}

void rotate_z(Vec3& v) {
  Vec3 turned = v;
  turned.x = static_cast<float>(ext{v.x} * ext{rot_cos} - ext{v.y} * ext{rot_sin});
  turned.y = static_cast<float>(ext{v.x} * ext{rot_sin} + ext{v.y} * ext{rot_cos});
  v = turned;
}

void vector_reset() {
  vec_sub_result = {0, 0, 0};
  vec_cross_result = {0, 0, 0};
  rot_cos = 0;
  rot_sin = 0;
}

// The back-face test: is a face's outer side turned toward the eye? Depends on the current object
// and eye (scene/model.h) and the scratch-vector operations (scene/vector.h). Uses the first
// three corners only; a face wound the wrong way round would be judged inside out.
#include "program/scene/visibility.h"

#include "program/scene/vector.h"

int face_visible(const Face& face) {
  const Vec3& a = *vertex_table[face.corner[0]];
  const Vec3& b = *vertex_table[face.corner[1]];
  const Vec3& c = *vertex_table[face.corner[2]];
  // vec_sub has one scratch result, which fixes the order: C - A is copied
  // before B - A replaces it, and A - eye comes only after the cross product
  // has read B - A.
  const Vec3 c_minus_a = vec_sub(c, a);
  const Vec3& b_minus_a = vec_sub(b, a);
  const Vec3& normal = vec_cross(b_minus_a, c_minus_a);  // points out of the solid
  const Vec3& eye_to_a = vec_sub(a, eye);
  const float d = static_cast<float>(vec_dot(eye_to_a, normal));
  // Visible when the eye lies strictly on the outer side of the face's plane:
  // the ray from the eye to a corner runs against the outward normal. Seen
  // exactly edge-on (d == 0) the face counts as hidden.
  return d < 0.0f ? 1 : 0;
}

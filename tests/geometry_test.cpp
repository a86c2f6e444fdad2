// Vector arithmetic, rotations and the back-face test, checked bit for bit against worked
// figures of the built-in solids and against exact (quad-precision) arithmetic.
// Uses the scene state directly; every test starts from the program's initial state.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "program/scene/model.h"
#include "program/scene/vector.h"
#include "program/scene/visibility.h"
#include "tests/float_bits.h"
#include "tests/support.h"

namespace {

// Quad precision (113-bit significand) for the exact oracles: GCC's and
// clang's __float128 on x86-64; on 64-bit ARM, long double is that format.
#if LDBL_MANT_DIG == 113
using quad = long double;
#else
using quad = __float128;
#endif

// The step cosine and sine as the driver computes them for its initial speed.
void set_step(float angle) {
  rot_cos = static_cast<float>(std::cos(static_cast<double>(angle)));
  rot_sin = static_cast<float>(std::sin(static_cast<double>(angle)));
}

#define EXPECT_VEC_EQ(v, ex, ey, ez) \
  do {                               \
    EXPECT_EQ((v).x, ex);            \
    EXPECT_EQ((v).y, ey);            \
    EXPECT_EQ((v).z, ez);            \
  } while (0)

class Geometry : public ::testing::Test {
 protected:
  void SetUp() override { reset_all_state(); }
};

TEST(ExtendedPrecision, TheX87UnitRoundsToSixtyFourBits) {
#if defined(__x86_64__) || defined(__i386__)
  // The format is fixed when compiling; the precision sums are rounded to is
  // the unit's control word, set at run time (to 53 bits by some run-times
  // and libraries). 1 + 2^-63 needs all 64 bits, 1 + 2^-64 one more.
  volatile long double one = 1.0L, last_bit = 0x1p-63L;
  EXPECT_NE(one + last_bit, one) << "sums rounded to fewer than 64 bits";
  EXPECT_EQ(one + last_bit / 2, one) << "sums kept to more than 64 bits";
#else
  GTEST_SKIP() << "no x87 here";
#endif
}

TEST_F(Geometry, SubReturnsItsScratchAndAKeptReferenceSeesTheNextResult) {
  const Vec3 a{3, 5, 7}, b{1, 1, 2}, c{0.5f, -1, 10};
  Vec3& first = vec_sub(a, b);
  EXPECT_EQ(&first, &vec_sub_result);
  EXPECT_VEC_EQ(first, 2.0f, 4.0f, 5.0f);
  vec_sub(c, a);
  EXPECT_VEC_EQ(first, -2.5f, -6.0f, 3.0f);
}

TEST_F(Geometry, SubMayReadItsOwnScratch) {
  vec_sub_result = {1, 2, 3};
  const Vec3 b{0.25f, -4, 3};
  vec_sub(vec_sub_result, b);
  EXPECT_VEC_EQ(vec_sub_result, 0.75f, 6.0f, 0.0f);
  const Vec3 a{10, 10, 10};
  vec_sub(a, vec_sub_result);
  EXPECT_VEC_EQ(vec_sub_result, 9.25f, 4.0f, 10.0f);
}

TEST_F(Geometry, DotSumsAtExtendedPrecisionInOrder) {
  // (x + y) + z with x = 2^40, y = 2^-20, z = -2^40: x + y needs 61 bits,
  // which the extended format holds and a double or a float does not.
  const Vec3 a{0x1p20f, 0x1p-10f, -0x1p20f}, b{0x1p20f, 0x1p-10f, 0x1p20f};
  EXPECT_EQ(vec_dot(a, b), extended{0x1p-20});
  // Products of floats are exact: (1 + 2^-23)^2 keeps its 2^-46 term.
  const Vec3 c{1.0f + FLT_EPSILON, 0, 0};
  EXPECT_EQ(vec_dot(c, c), extended{1.0} + extended{2.0 * FLT_EPSILON} +
                               extended{FLT_EPSILON} * extended{FLT_EPSILON});
}

TEST_F(Geometry, CrossTakesItsSecondOperandByValue) {
  // The visibility test's pattern: a vec_sub result handed over by value, then
  // overwritten by the next vec_sub, which becomes the first operand.
  const Vec3 a{-0.5f, -0.5f, 0.5f}, b{0.5f, -0.5f, 0.5f}, c{0.5f, 0.5f, 0.5f};
  const Vec3 c_minus_a = vec_sub(c, a);
  EXPECT_VEC_EQ(c_minus_a, 1.0f, 1.0f, 0.0f);
  vec_sub(b, a);
  EXPECT_VEC_EQ(vec_sub_result, 1.0f, 0.0f, 0.0f);
  Vec3& n = vec_cross(vec_sub_result, c_minus_a);
  EXPECT_EQ(&n, &vec_cross_result);
  EXPECT_VEC_EQ(n, 0.0f, 0.0f, 1.0f);
  vec_sub(a, eye);
  EXPECT_VEC_EQ(vec_sub_result, -0.5f, -0.5f, 9.5f);
  EXPECT_EQ(vec_dot(vec_sub_result, vec_cross_result), extended{9.5});
}

TEST_F(Geometry, CrossComponentsAreOrderedAndAntisymmetric) {
  // An asymmetric pair, so that a swapped product or component shows.
  const Vec3 a{1, 2, 3}, b{4, 5, 7};
  vec_cross(a, b);
  EXPECT_VEC_EQ(vec_cross_result, 2.0f * 7 - 3 * 5, 3.0f * 4 - 1 * 7, 1.0f * 5 - 2 * 4);
  vec_cross(b, a);
  EXPECT_VEC_EQ(vec_cross_result, 1.0f, -5.0f, 3.0f);
}

TEST_F(Geometry, CrossRoundsOnlyTheStoredComponent) {
  // (1 + e)(1 + 3e) - 1 = 4e + 3e^2 with e = 2^-23: rounded once it is
  // 2^-21 + 2^-44; rounding the product to float first would lose the 3e^2.
  const float e = FLT_EPSILON;
  const Vec3 a{0, 1 + e, 1}, b{0, 1, 1 + 3 * e};
  vec_cross(a, b);
  EXPECT_EQ(vec_cross_result.x, 0x1p-21f + 0x1p-44f);
  // (1 + 2^-12)^2 + 2^-60 lies just above the midpoint 1 + 2^-11 + 2^-24 of
  // two floats and rounds up; in double the 2^-60 is lost first and the tie
  // goes to the even float below.
  const Vec3 m{0, 1 + 0x1p-12f, -0x1p-30f}, n{0, 0x1p-30f, 1 + 0x1p-12f};
  vec_cross(m, n);
  EXPECT_EQ(vec_cross_result.x, 1 + 0x1p-11f + 0x1p-23f);
}

TEST_F(Geometry, CrossSecondOperandMayBeItsOwnScratch) {
  vec_cross_result = {0, 0, 1};
  const Vec3 x{1, 0, 0};
  vec_cross(x, vec_cross_result);  // x cross z, the copy taken before any write
  EXPECT_VEC_EQ(vec_cross_result, 0.0f, -1.0f, 0.0f);
}

// rotate_*, the coordinate kept and the pair turned.
struct RotationCase {
  const char* name;
  void (*rotate)(Vec3&);
  Vec3 unit;          // the vertex p = 1, q = 0, kept coordinate 0
  float Vec3::*kept;  // the coordinate that stays
  float Vec3::*p;     // turned: new p = p c - q s
  float Vec3::*q;     //         new q = p s + q c
};

const RotationCase rotations[] = {
    {"x", rotate_x, {0, 1, 0}, &Vec3::x, &Vec3::y, &Vec3::z},
    {"y", rotate_y, {1, 0, 0}, &Vec3::y, &Vec3::x, &Vec3::z},
    {"z", rotate_z, {1, 0, 0}, &Vec3::z, &Vec3::x, &Vec3::y},
};

TEST_F(Geometry, RotationOfTheUnitVectorGivesExactlyCosineAndSine) {
  set_step(0.13f);
  for (const RotationCase& r : rotations) {
    SCOPED_TRACE(r.name);
    Vec3 v = r.unit;
    r.rotate(v);
    EXPECT_EQ(v.*r.kept, 0.0f);
    EXPECT_EQ(v.*r.p, rot_cos);
    EXPECT_EQ(v.*r.q, rot_sin);
    // And the other axis of the pair: q = 1 goes to (-s, c).
    Vec3 w{0, 0, 0};
    w.*r.q = 1;
    r.rotate(w);
    EXPECT_EQ(w.*r.p, -rot_sin);
    EXPECT_EQ(w.*r.q, rot_cos);
  }
}

TEST_F(Geometry, RotationTurnsThePositiveWay) {
  // +y toward +z about x, +x toward +z about y, +x toward +y about z; a
  // negative step turns back.
  for (const RotationCase& r : rotations) {
    SCOPED_TRACE(r.name);
    set_step(0.13f);
    Vec3 v = r.unit;
    r.rotate(v);
    EXPECT_GT(v.*r.q, 0.0f);
    set_step(-0.13f);
    v = r.unit;
    r.rotate(v);
    EXPECT_LT(v.*r.q, 0.0f);
  }
}

TEST_F(Geometry, RotationByZeroLeavesTheVertexUnchanged) {
  rot_cos = 1;
  rot_sin = 0;
  for (const RotationCase& r : rotations) {
    SCOPED_TRACE(r.name);
    Vec3 v{0.866f, -0.5f, 1.5f};
    r.rotate(v);
    EXPECT_VEC_EQ(v, 0.866f, -0.5f, 1.5f);
  }
}

TEST_F(Geometry, RotationCopiesTheKeptCoordinateBitForBit) {
  // A signalling NaN would come back quieted from any arithmetic or x87 load;
  // negative zero would lose its sign under x * c + 0.
  set_step(0.13f);
  for (uint32_t pattern : {0x7FA00001u, 0x80000000u, 0x00000001u}) {
    for (const RotationCase& r : rotations) {
      SCOPED_TRACE(r.name);
      Vec3 v{0.25f, -0.5f, 0.75f};
      v.*r.kept = from_bits(pattern);
      for (int step = 0; step < 3; ++step)
        r.rotate(v);
      EXPECT_EQ(bits(v.*r.kept), pattern);
    }
  }
}

TEST_F(Geometry, RotationUsesTheOldPairForBothNewValues) {
  // With c = 0 and s = 1 a quarter turn maps (p, q) to (-q, p); updating p in
  // place first would give (-q, -q).
  rot_cos = 0;
  rot_sin = 1;
  for (const RotationCase& r : rotations) {
    SCOPED_TRACE(r.name);
    Vec3 v{0, 0, 0};
    v.*r.p = 2;
    v.*r.q = 3;
    r.rotate(v);
    EXPECT_EQ(v.*r.p, -3.0f);
    EXPECT_EQ(v.*r.q, 2.0f);
  }
}

TEST_F(Geometry, RotationRoundsOnlyTheStoredValue) {
  // New p = (1 + 2^-12)^2 + 2^-60, just above a midpoint between two floats:
  // held exactly in the extended format it rounds up; a double would round
  // to the midpoint first and then down to even.
  rot_cos = 1 + 0x1p-12f;
  rot_sin = 0x1p-30f;
  for (const RotationCase& r : rotations) {
    SCOPED_TRACE(r.name);
    Vec3 v{0, 0, 0};
    v.*r.p = 1 + 0x1p-12f;
    v.*r.q = -0x1p-30f;
    r.rotate(v);
    EXPECT_EQ(v.*r.p, 1 + 0x1p-11f + 0x1p-23f);
    EXPECT_EQ(v.*r.q, 0.0f);
  }
}

TEST_F(Geometry, RepeatedRotationRoundsEachStepOnceFromTheExactValue) {
  // Oracle: quad precision holds both products and their sum exactly here, so
  // each step's value is the exact one rounded once to float. Plain float
  // evaluation rounds the products too and drifts off within a few steps.
  set_step(0.13f);
  for (const RotationCase& r : rotations) {
    SCOPED_TRACE(r.name);
    Vec3 v{0.5f, 0.5f, 0.5f};
    v.*r.p = -0.5f;
    float p = v.*r.p, q = v.*r.q;
    int float_evaluation_differs = 0;
    for (int step = 0; step < 60; ++step) {
      const quad c = rot_cos, s = rot_sin;
      const float want_p = static_cast<float>(quad(p) * c - quad(q) * s);
      const float want_q = static_cast<float>(quad(p) * s + quad(q) * c);
      volatile float fp = p, fq = q, fc = rot_cos, fs = rot_sin;
      const float pc = fp * fc, qs = fq * fs, ps = fp * fs, qc = fq * fc;
      if (static_cast<float>(pc - qs) != want_p || static_cast<float>(ps + qc) != want_q)
        ++float_evaluation_differs;
      r.rotate(v);
      ASSERT_EQ(bits(v.*r.p), bits(want_p)) << "step " << step;
      ASSERT_EQ(bits(v.*r.q), bits(want_q)) << "step " << step;
      EXPECT_EQ(v.*r.kept, 0.5f);
      p = want_p;
      q = want_q;
    }
    EXPECT_GT(float_evaluation_differs, 0) << "the fixture does not tell the precisions apart";
  }
}

// The back-face test: the dot product d of (A - eye) with the normal, for
// every face of a solid as stored, and which faces pass.
struct VisibilityCase {
  const char* name;
  int object;
  Vec3 eye;
  std::vector<float> d;  // per face
};

const VisibilityCase visibility_cases[] = {
    {"cube", 0, {0, 0, -9}, {9.5f, 0.5f, -8.5f, 0.5f, 0.5f, 0.5f}},
    {"octahedron", 1, {0, 0, -9}, {10, 10, 10, 10, -8, -8, -8, -8}},
    // Edge-on: face 1's plane x = 0.5 passes through the eye.
    {"cube edge-on", 0, {0.5f, 0, -9}, {9.5f, 0, -8.5f, 1, 0.5f, 0.5f}},
};

TEST_F(Geometry, VisibilityOfTheStoredSolids) {
  for (const VisibilityCase& c : visibility_cases) {
    SCOPED_TRACE(c.name);
    reset_all_state();
    load_object(object_model(c.object));
    eye = c.eye;
    ASSERT_EQ(static_cast<size_t>(face_count), c.d.size());
    for (int i = 0; i < face_count; ++i) {
      SCOPED_TRACE(i);
      const int visible = face_visible(face_list[i]);
      // The scratch vectors are left holding A - eye and the normal.
      const Vec3& a = *vertex_table[face_list[i].corner[0]];
      EXPECT_EQ(vec_sub_result.x, a.x - eye.x);
      EXPECT_EQ(vec_sub_result.y, a.y - eye.y);
      EXPECT_EQ(vec_sub_result.z, a.z - eye.z);
      EXPECT_EQ(static_cast<float>(vec_dot(vec_sub_result, vec_cross_result)), c.d[i]);
      EXPECT_EQ(visible, c.d[i] < 0 ? 1 : 0);
    }
  }
}

TEST_F(Geometry, CubeFaceNormalsPointOutward) {
  load_object(cube_model);
  const Vec3 normals[6] = {{0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {-1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
  for (int i = 0; i < 6; ++i) {
    face_visible(face_list[i]);
    SCOPED_TRACE(i);
    EXPECT_VEC_EQ(vec_cross_result, normals[i].x, normals[i].y, normals[i].z);
  }
}

TEST_F(Geometry, TheSolidsFaceTheEyeOnTheirNegativeZSide) {
  const std::vector<int> expected[4] = {
      {2}, {4, 5, 6, 7}, {6, 7, 8, 9, 10, 11}, {6, 7, 8, 9, 10, 11}};
  for (int object = 0; object < 4; ++object) {
    load_object(object_model(object));
    std::vector<int> visible;
    for (int i = 0; i < face_count; ++i)
      if (face_visible(face_list[i])) visible.push_back(i);
    EXPECT_EQ(visible, expected[object]) << "object " << object;
  }
}

TEST_F(Geometry, VisibilityReadsOnlyTheFirstThreeCorners) {
  load_object(cube_model);
  // Each face's first three corners with a fourth off its plane.
  const int32_t front[4] = {face_list[2].corner[0], face_list[2].corner[1], face_list[2].corner[2],
                            0};
  Face face{3, front, 0};  // the visible front face
  EXPECT_EQ(face_visible(face), 1);
  const int32_t back[4] = {face_list[0].corner[0], face_list[0].corner[1], face_list[0].corner[2],
                           4};
  face = Face{3, back, 0};  // hidden back face
  EXPECT_EQ(face_visible(face), 0);
}

TEST_F(Geometry, AFaceOnOneLineIsHidden) {
  Vec3 a{-1, 0, 0}, b{0, 0, 0}, c{1, 0, 0};
  vertex_table[0] = &a;
  vertex_table[1] = &b;
  vertex_table[2] = &c;
  vertex_count = 3;
  const int32_t corners[3] = {0, 1, 2};
  const Face line{3, corners, 15};
  EXPECT_EQ(face_visible(line), 0);
  EXPECT_VEC_EQ(vec_cross_result, 0.0f, 0.0f, 0.0f);
}

TEST_F(Geometry, ResetClearsScratchAndStep) {
  vec_sub_result = {1, 2, 3};
  vec_cross_result = {4, 5, 6};
  set_step(0.13f);
  vector_reset();
  EXPECT_VEC_EQ(vec_sub_result, 0.0f, 0.0f, 0.0f);
  EXPECT_VEC_EQ(vec_cross_result, 0.0f, 0.0f, 0.0f);
  EXPECT_EQ(rot_cos, 0.0f);
  EXPECT_EQ(rot_sin, 0.0f);
}

}  // namespace

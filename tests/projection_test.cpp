// The perspective projection, its float-to-coordinate conversion and the three generations of
// screen points, checked against worked figures to the last pixel. Uses the scene state
// directly; every test starts from the program's initial state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>

#include "program/scene/model.h"
#include "program/scene/projection.h"
#include "program/scene/vector.h"
#include "tests/support.h"

namespace {

constexpr float initial_size = 1.8f;

class Projection : public ::testing::Test {
 protected:
  void SetUp() override { reset_all_state(); }

  // The current object made of the given vertices alone.
  void use_vertices(std::initializer_list<Vec3> vertices) {
    int i = 0;
    for (const Vec3& v : vertices) {
      own[i] = v;
      vertex_table[i] = &own[i];
      ++i;
    }
    vertex_count = i;
  }

  Vec3 own[builtin_vertices] = {};
};

struct ConversionCase {
  extended value;
  int16_t want;
};

TEST(ScreenCoordinate, TruncatesTowardZeroAndKeepsTheLow16Bits) {
  using ext = extended;
  const ext two63{9223372036854775808.0};
  const ext inf{std::numeric_limits<double>::infinity()};
  const ConversionCase cases[] = {
      {ext{299.9}, 299},
      {ext{-239.99998}, -239},
      {ext{0.999}, 0},
      {ext{-0.999}, 0},
      {ext{32767.9}, 32767},
      {ext{32768.0}, -32768},
      {ext{-32769.0}, 32767},
      {ext{65541.0}, 5},
      {ext{-65541.0}, -5},
      {ext{566231325.0}, 285},  // 8640 * 65536 + 285
      {two63 - ext{1.0}, -1},   // the largest 64-bit integer, low bits all set
      {-two63 + ext{1.0}, 1},
      {-two63, 0},
      {-two63 - ext{0.5}, 0},  // a tie, rounded to the even -2^63, which is in range
      // Beyond the 64-bit range, and not numbers at all: the x87's "integer
      // indefinite", 0x8000000000000000, whose low 16 bits are 0. Wrapping
      // modulo 2^64 would give 8 for the first.
      {two63 * ext{2.0} + ext{8.0}, 0},
      {two63 + ext{65536.0} * ext{3.0}, 0},
      {-two63 - ext{65541.0}, 0},
      {ext{1e30}, 0},
      {ext{-1e300}, 0},
      {inf, 0},
      {-inf, 0},
      {ext{std::numeric_limits<double>::quiet_NaN()}, 0},
  };
  for (const ConversionCase& c : cases) {
    EXPECT_EQ(screen_coordinate(c.value), c.want) << static_cast<double>(c.value);
  }
}

TEST_F(Projection, TheCubeAsListed) {
  load_object(cube_model);
  project_vertices(initial_size);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(screen_now[i].x, cube_points[i].x) << "vertex " << i;
    EXPECT_EQ(screen_now[i].y, cube_points[i].y) << "vertex " << i;
  }
}

// Single points against the eye, each a worked figure; several lie within
// rounding distance of an integer, where only extended precision with the
// constants as doubles gets them right.
struct PointCase {
  const char* name;
  Vec3 vertex;
  Vec3 eye;
  float size;
  int16_t x, y;
};

const PointCase point_cases[] = {
    // 240.0000016 and 359.9999984: not symmetric about 300.
    {"bipyramid left", {-1, 0, 0}, {0, 0, -9}, initial_size, 240, 176},
    {"bipyramid right", {1, 0, 0}, {0, 0, -9}, initial_size, 359, 176},
    {"bipyramid apex far", {0, 0, 2}, {0, 0, -9}, initial_size, 300, 176},
    {"bipyramid apex near", {0, 0, -2}, {0, 0, -9}, initial_size, 300, 176},
    // After one Q the eye's x is the float nearest -0.1: 305.99999993.
    {"origin, eye moved left", {0, 0, 0}, {-0.1f, 0, -9}, initial_size, 305, 176},
    // After one H: 171.6.
    {"origin, eye moved down", {0, 0, 0}, {0, 0.1f, -9}, initial_size, 300, 171},
    // Behind the eye, mirrored: -239.99998 truncates toward zero.
    {"behind the eye", {1, 0, -10}, {0, 0, -9}, initial_size, -239, 176},
    // (-1.5 + 0.8) * 220 is -153.99999999999999 with the double 0.8 widened;
    // 0.8L, 0.8f or evaluation in double would all give -154.
    {"the double 0.8", {0, -13.5f, 0}, {0, 0, -9}, 1.0f, 300, -153},
    // Straight ahead of the eye: the centre, at any depth and size.
    {"on the line of sight", {0.25f, -0.5f, 40}, {0.25f, -0.5f, -9}, 7.5f, 300, 176},
    {"size zero", {1, -1, 0.5f}, {0, 0, -9}, 0.0f, 300, 176},
    // 300 * (1.8f * 2^20 + 1) = 566231325, wrapped to its low 16 bits.
    {"one float step in front of the eye",
     {1, 0, -9 + 0x1p-20f},
     {0, 0, -9},
     initial_size,
     285,
     176},
    // Level with the eye: 1 / 0 and 0 / 0 both land on 0.
    {"level with the eye", {1, 0, -9}, {0, 0, -9}, initial_size, 0, 0},
    // Far beyond the 64-bit range: 0 too, the y still ordinary.
    {"beyond the 64-bit range", {1, 0, 1e-30f}, {0, 0, 0}, initial_size, 0, 176},
};

TEST_F(Projection, SinglePoints) {
  for (const PointCase& c : point_cases) {
    SCOPED_TRACE(c.name);
    use_vertices({c.vertex});
    eye = c.eye;
    project_vertices(c.size);
    EXPECT_EQ(screen_now[0].x, c.x);
    EXPECT_EQ(screen_now[0].y, c.y);
  }
}

TEST_F(Projection, SizeZeroPutsEveryVertexOnTheCentre) {
  load_object(prism_model);
  project_vertices(0.0f);
  for (int i = 0; i < vertex_count; ++i) {
    EXPECT_EQ(screen_now[i].x, 300) << i;
    EXPECT_EQ(screen_now[i].y, 176) << i;
  }
}

TEST_F(Projection, XGrowsRightwardAndYDownward) {
  use_vertices({{1, 0, 0}, {0, 1, 0}});
  project_vertices(initial_size);
  EXPECT_GT(screen_now[0].x, 300);
  EXPECT_EQ(screen_now[0].y, 176);
  EXPECT_EQ(screen_now[1].x, 300);
  EXPECT_GT(screen_now[1].y, 176);
}

TEST_F(Projection, GenerationsMoveDownOnePerCall) {
  load_object(cube_model);
  project_vertices(initial_size);
  // The first frame leaves the older generations all zero.
  for (int i = 0; i < builtin_vertices; ++i) {
    EXPECT_EQ(screen_prev[i].x, 0);
    EXPECT_EQ(screen_prev[i].y, 0);
    EXPECT_EQ(screen_old[i].x, 0);
    EXPECT_EQ(screen_old[i].y, 0);
  }
  eye.x = -0.1f;  // moves vertex 0 from 271 to a new column
  project_vertices(initial_size);
  const ScreenPoint second = screen_now[0];
  EXPECT_NE(second.x, 271);
  eye.x = 0.2f;
  project_vertices(initial_size);
  EXPECT_EQ(screen_old[0].x, cube_points[0].x);
  EXPECT_EQ(screen_old[0].y, cube_points[0].y);
  EXPECT_EQ(screen_prev[0].x, second.x);
  EXPECT_EQ(screen_prev[0].y, second.y);
  EXPECT_NE(screen_now[0].x, second.x);
  EXPECT_NE(screen_now[0].x, cube_points[0].x);
}

TEST_F(Projection, OnlyTheCurrentCountIsShiftedAndWritten) {
  load_object(cube_model);
  project_vertices(initial_size);
  project_vertices(initial_size);
  project_vertices(initial_size);
  // All three generations hold the cube; now a smaller solid.
  load_object(octahedron_model);
  eye = {0.5f, 0.25f, -6};
  project_vertices(2.5f);
  project_vertices(2.5f);
  const ScreenPoint vertex6 = cube_points[6], vertex7 = cube_points[7];
  for (const ScreenPoint* generation : {screen_now, screen_prev, screen_old}) {
    EXPECT_EQ(generation[6].x, vertex6.x);
    EXPECT_EQ(generation[6].y, vertex6.y);
    EXPECT_EQ(generation[7].x, vertex7.x);
    EXPECT_EQ(generation[7].y, vertex7.y);
    // Beyond the cube's count nothing was ever written.
    EXPECT_EQ(generation[8].x, 0);
    EXPECT_EQ(generation[13].y, 0);
  }
  // The octahedron's own entries did move: vertex 2 is (1, 0, 0).
  EXPECT_NE(screen_now[2].x, cube_points[2].x);
  EXPECT_EQ(screen_prev[2].x, screen_now[2].x);
  EXPECT_EQ(screen_old[2].x, cube_points[2].x);  // still the cube's vertex 2
}

TEST_F(Projection, ResetClearsAllThreeGenerations) {
  load_object(prism_model);
  for (int k = 0; k < 3; ++k)
    project_vertices(initial_size);
  projection_reset();
  for (const ScreenPoint* generation : {screen_now, screen_prev, screen_old})
    for (int i = 0; i < builtin_vertices; ++i) {
      EXPECT_EQ(generation[i].x, 0);
      EXPECT_EQ(generation[i].y, 0);
    }
}

}  // namespace

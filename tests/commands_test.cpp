// The command step in process: each command applied directly to a known state,
// with everything it must leave alone checked too; the worked figures of the
// float steps; the object step's two erases on the two pages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "pc/graphics.h"
#include "program/commands.h"
#include "program/driver.h"
#include "program/scene/model.h"
#include "program/scene/projection.h"
#include "program/scene/vector.h"
#include "tests/support.h"

namespace {

// Everything a command may change, as bits: the float figures must be exact.
struct Snapshot {
  Vec3 eye;
  float rot_speed, rot_cos, rot_sin, size_factor;
  int16_t object_index, page;
  uint8_t wire_mode, net_mode;
  int8_t command;
  int vertex_count;
  Vec3 models[4][builtin_vertices];
};

Snapshot take() {
  Snapshot s;
  std::memset(&s, 0, sizeof s);
  s.eye = eye;
  s.rot_speed = rot_speed;
  s.rot_cos = rot_cos;
  s.rot_sin = rot_sin;
  s.size_factor = size_factor;
  s.object_index = object_index;
  s.page = page;
  s.wire_mode = wire_mode;
  s.net_mode = net_mode;
  s.command = command;
  s.vertex_count = vertex_count;
  for (int m = 0; m < 4; ++m)
    std::memcpy(s.models[m], object_model(m).vertices,
                sizeof(Vec3) * static_cast<std::size_t>(object_model(m).vertex_count));
  return s;
}

bool same(float a, float b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

void expect_same(const Snapshot& want, const Snapshot& got) {
  auto vec = [](const Vec3& a, const Vec3& b) {
    return same(a.x, b.x) && same(a.y, b.y) && same(a.z, b.z);
  };
  EXPECT_TRUE(vec(want.eye, got.eye))
      << "eye " << got.eye.x << " " << got.eye.y << " " << got.eye.z;
  EXPECT_TRUE(same(want.rot_speed, got.rot_speed)) << "rot_speed " << got.rot_speed;
  EXPECT_TRUE(same(want.rot_cos, got.rot_cos)) << "rot_cos " << got.rot_cos;
  EXPECT_TRUE(same(want.rot_sin, got.rot_sin)) << "rot_sin " << got.rot_sin;
  EXPECT_TRUE(same(want.size_factor, got.size_factor)) << "size_factor " << got.size_factor;
  EXPECT_EQ(want.object_index, got.object_index);
  EXPECT_EQ(want.page, got.page);
  EXPECT_EQ(want.wire_mode, got.wire_mode);
  EXPECT_EQ(want.net_mode, got.net_mode);
  EXPECT_EQ(want.command, got.command);
  EXPECT_EQ(want.vertex_count, got.vertex_count);
  for (int m = 0; m < 4; ++m) {
    for (int i = 0; i < builtin_vertices; ++i)
      EXPECT_TRUE(vec(want.models[m][i], got.models[m][i])) << "model " << m << " vertex " << i;
  }
}

class CommandTest : public ::testing::Test {
 protected:
  // The state at the end of start-up: the cube current, the rotation step set.
  void SetUp() override {
    reset_all_state();
    start_graphics();
    load_object(cube_model);
    rot_cos = static_cast<float>(std::cos(static_cast<double>(rot_speed)));
    rot_sin = static_cast<float>(std::sin(static_cast<double>(rot_speed)));
  }
  void TearDown() override { reset_all_state(); }

  // A key read: the command set once, then applied for `frames` frames.
  static void press(char key, int frames = 1) {
    command = static_cast<int8_t>(key);
    for (int f = 0; f < frames; ++f)
      apply_command();
  }
};

struct Row {
  char command;
  std::function<void(Snapshot&)> change;  // what one application changes, from the start
};

// Expected values are the exact float results of each step, worked out
// independently of the code (exact sums, rounded to 64 then 24 bits).
TEST_F(CommandTest, EachCommandChangesExactlyWhatItShould) {
  auto rotated = [](void (*rotate)(Vec3&)) {
    return [rotate](Snapshot& s) {
      for (int i = 0; i < 8; ++i)
        rotate(s.models[0][i]);
    };
  };
  const Row rows[] = {
      {'x', rotated(rotate_x)},
      {'y', rotated(rotate_y)},
      {'z', rotated(rotate_z)},
      {'k', [](Snapshot& s) { s.eye.z = -9.5f; }},
      {'l', [](Snapshot& s) { s.eye.z = -8.5f; }},
      {'q', [](Snapshot& s) { s.eye.x = -0.10000000149011612f; }},
      {'w', [](Snapshot& s) { s.eye.x = 0.10000000149011612f; }},
      {'h', [](Snapshot& s) { s.eye.y = 0.10000000149011612f; }},
      {'j', [](Snapshot& s) { s.eye.y = -0.10000000149011612f; }},
      {'v', [](Snapshot& s) { s.size_factor = 1.8499999046325684f; }},
      {'b', [](Snapshot& s) { s.size_factor = 1.75f; }},
      {'a',
       [](Snapshot& s) {
         for (int i = 0; i < 8; ++i)
           s.models[0][i].x = s.models[0][i].x < 0 ? -0.44999998807907104f : 0.550000011920929f;
       }},
      {'m',
       [](Snapshot& s) {
         s.rot_speed = 0.14000000059604645f;
         s.rot_cos = 0.9902160167694092f;
         s.rot_sin = 0.13954311609268188f;
         s.command = 'x';
       }},
      {'n',
       [](Snapshot& s) {
         s.rot_speed = 0.11999999731779099f;
         s.rot_cos = 0.9928086400032043f;
         s.rot_sin = 0.11971220374107361f;
         s.command = 'x';
       }},
      {'r',
       [](Snapshot& s) {
         s.net_mode = 1;
         s.wire_mode = 1;
         s.command = 'x';
       }},
      {'t', [](Snapshot& s) { s.command = 'x'; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("command ") + row.command);
    SetUp();
    command = static_cast<int8_t>(row.command);
    Snapshot want = take();
    row.change(want);
    apply_command();
    expect_same(want, take());
  }
}

TEST_F(CommandTest, KeysWithoutACommandChangeNothingAndStayInForce) {
  std::vector<int8_t> codes;
  for (char c : std::string("0123456789 -!\":<=>?cdefgipsuXYZKLOA"))
    codes.push_back(static_cast<int8_t>(c));
  for (int code : {0x80 | 0x20, 0xC8 | 0x20, 0xFF})  // codes from 128 up, negative
    codes.push_back(static_cast<int8_t>(code));
  for (int8_t code : codes) {
    SCOPED_TRACE(int(code));
    SetUp();
    command = code;
    Snapshot want = take();
    for (int f = 0; f < 3; ++f)
      apply_command();
    expect_same(want, take());
  }
}

TEST_F(CommandTest, RotationsTurnEveryVertexOfTheCurrentObjectOnly) {
  // The prism then the octahedron: vertex_table[6..13] still point into the
  // prism, whose vertices a loop over more than vertex_count would turn.
  load_object(prism_model);
  load_object(octahedron_model);
  Snapshot before = take();
  press('z', 2);
  Snapshot want = before;
  want.command = 'z';
  for (int i = 0; i < 6; ++i) {
    rotate_z(want.models[1][i]);
    rotate_z(want.models[1][i]);
  }
  expect_same(want, take());

  // All 14 of the largest solid turn.
  load_object(prism_model);
  want = take();
  want.command = 'y';
  press('y');
  for (int i = 0; i < 14; ++i)
    rotate_y(want.models[3][i]);
  expect_same(want, take());
}

TEST_F(CommandTest, LStopsExactlyAtThreeAndThenStandsStill) {
  command = 'l';
  for (int f = 1; f <= 12; ++f) {
    apply_command();
    EXPECT_EQ(eye.z, static_cast<float>(-9.0 + 0.5 * f)) << f;
  }
  EXPECT_EQ(eye.z, -3.0f);
  Snapshot held = take();
  for (int f = 0; f < 10; ++f)
    apply_command();
  expect_same(held, take());
}

TEST_F(CommandTest, KHasNoFarLimit) {
  press('k', 200);
  EXPECT_EQ(eye.z, -109.0f);
  EXPECT_EQ(command, 'k');
}

TEST_F(CommandTest, ThirteenNStepsLeaveATinySpeedAndAFourteenthTurnsBack) {
  for (int i = 0; i < 13; ++i)
    press('n');
  EXPECT_EQ(static_cast<double>(rot_speed), 3.501772871672415e-09);
  EXPECT_EQ(rot_sin, static_cast<float>(std::sin(3.501772871672415e-09)));
  EXPECT_GT(rot_sin, 0.0f);
  EXPECT_EQ(rot_cos, 1.0f);
  press('n');
  EXPECT_EQ(static_cast<double>(rot_speed), -0.009999996051192284);
  EXPECT_LT(rot_sin, 0.0f);
  EXPECT_EQ(command, 'x');
}

TEST_F(CommandTest, ThirtySixBStepsNearlyCollapseThePictureAndTheNextMirrorsIt) {
  press('b', 36);
  EXPECT_EQ(static_cast<double>(size_factor), 5.446374302664481e-07);
  press('b');
  EXPECT_LT(size_factor, 0.0f);
  EXPECT_EQ(command, 'b');
}

TEST_F(CommandTest, OneQLeavesTheFloatNearestMinusOneTenth) {
  press('q');
  EXPECT_EQ(static_cast<double>(eye.x), -0.10000000149011612);
  EXPECT_EQ(command, 'q');
}

TEST_F(CommandTest, AShiftKeepsTheRoundingOfEveryStep) {
  // With the double 0.05 (not the float) every step rounds: ten steps from
  // -0.5 miss 0, twenty end just past 0.5 and just short of 1.5.
  press('a', 10);
  EXPECT_EQ(static_cast<double>(cube_model.vertices[0].x), 3.6507845635469494e-08);
  press('a', 10);
  for (int i = 0; i < 8; ++i) {
    double want = i == 0 || i == 3 || i == 4 || i == 7 ? 0.5000000596046448 : 1.4999996423721313;
    EXPECT_EQ(static_cast<double>(cube_model.vertices[i].x), want) << i;
    EXPECT_EQ(std::fabs(cube_model.vertices[i].y), 0.5f) << i;
    EXPECT_EQ(std::fabs(cube_model.vertices[i].z), 0.5f) << i;
  }
  EXPECT_EQ(octahedron_model.vertices[2].x, 1.0f) << "only the current object moves";
}

TEST_F(CommandTest, RAndTLeaveOnlyThreeLooks) {
  struct Step {
    char key;
    uint8_t wire, net;
  } steps[] = {{'r', 1, 1}, {'r', 1, 0}, {'r', 1, 1}, {'t', 0, 0}, {'t', 0, 0},
               {'r', 1, 1}, {'r', 1, 0}, {'t', 0, 0}, {'r', 1, 1}};
  for (const Step& s : steps) {
    press(s.key);
    EXPECT_EQ(wire_mode, s.wire) << s.key;
    EXPECT_EQ(net_mode, s.net) << s.key;
    EXPECT_EQ(command, 'x');
  }
}

TEST_F(CommandTest, ObjectsRunInOrderWithTheirAxes) {
  struct Expect {
    int index;
    ObjectModel* model;
    int vertices, faces;
    char axis;
  } order[] = {{1, &octahedron_model, 6, 8, 'y'},
               {2, &bipyramid_model, 8, 12, 'x'},
               {3, &prism_model, 14, 18, 'y'},
               {0, &cube_model, 8, 6, 'x'},
               {1, &octahedron_model, 6, 8, 'y'}};
  for (const Expect& e : order) {
    press('o');
    EXPECT_EQ(object_index, e.index);
    EXPECT_EQ(vertex_count, e.vertices);
    EXPECT_EQ(face_count, e.faces);
    EXPECT_EQ(vertex_table[0], &e.model->vertices[0]) << e.index;
    EXPECT_EQ(command, e.axis) << e.index;
  }
}

TEST_F(CommandTest, FourObjectStepsBringTheCubeBackAsItWasLeft) {
  press('x', 7);
  press('a', 3);
  press('z', 2);
  Vec3 left[8];
  std::memcpy(left, cube_model.vertices, sizeof left);
  int16_t start_page = page;
  for (int k = 0; k < 4; ++k) {
    press('o');
    if (k < 3) press('x', 5);  // each other solid turns meanwhile
  }
  ASSERT_EQ(object_index, 0);
  EXPECT_EQ(page, start_page);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(vertex_table[i], &cube_model.vertices[i]);
    EXPECT_EQ(std::memcmp(&cube_model.vertices[i], &left[i], sizeof(Vec3)), 0) << i;
  }
}

// Fills a page white, for erases to show against.
void paint_white(int p) {
  setactivepage(p);
  setfillstyle(SOLID_FILL, WHITE);
  bar(0, 0, screen_width - 1, screen_height - 1);
}

uint8_t pixel(int p, int x, int y) {
  return graphics_page_pixels(p)[y * screen_width + x];
}

TEST_F(CommandTest, ObjectStepErasesThePageOnShowThenTheOtherWithTheOldCount) {
  // From the second frame on: page 0 was drawn last and is on show.
  paint_white(1);
  paint_white(0);
  page = 0;
  setvisualpage(0);
  // Two different boxes; vertex 7 makes each box's far corner, so an erase
  // over the octahedron's 6 points would stop short of it.
  for (int i = 0; i < 8; ++i) {
    screen_now[i] = {static_cast<int16_t>(100 + 5 * i), static_cast<int16_t>(50 + 4 * i)};
    screen_prev[i] = {static_cast<int16_t>(300 + 10 * i), static_cast<int16_t>(200 + 6 * i)};
  }
  // now: 100..135 x 50..78; prev: 300..370 x 200..242.
  press('o');
  EXPECT_EQ(page, 1);
  EXPECT_EQ(graphics_active_page(), 1);
  EXPECT_EQ(graphics_visual_page(), 0);
  EXPECT_EQ(command, 'y');

  struct Probe {
    int page, x, y;
    uint8_t colour;
  } probes[] = {
      // Page on show: the previous frame's box cleared, corners included.
      {0, 100, 50, BLACK},
      {0, 135, 78, BLACK},
      {0, 120, 60, BLACK},
      {0, 136, 78, WHITE},
      {0, 135, 79, WHITE},
      {0, 99, 50, WHITE},
      {0, 100, 49, WHITE},
      {0, 370, 242, WHITE},
      {0, 320, 220, WHITE},
      // Other page: the box of two frames ago cleared, not the other one.
      {1, 300, 200, BLACK},
      {1, 370, 242, BLACK},
      {1, 371, 242, WHITE},
      {1, 370, 243, WHITE},
      {1, 299, 200, WHITE},
      {1, 120, 60, WHITE},
      {1, 135, 78, WHITE},
  };
  for (const Probe& p : probes)
    EXPECT_EQ(pixel(p.page, p.x, p.y), p.colour) << p.page << ": " << p.x << "," << p.y;
  // The points themselves are the projection's; the step leaves them be.
  EXPECT_EQ(screen_now[7].x, 135);
  EXPECT_EQ(screen_prev[7].y, 242);
}

TEST_F(CommandTest, ObjectStepInTheFirstFrameErasesFromTheCorner) {
  // First frame: page 0 is on show but page 1 active; screen_now all zero.
  paint_white(0);
  paint_white(1);
  setactivepage(1);
  page = 0;
  for (int i = 0; i < 8; ++i)
    screen_prev[i] = {0, 0};
  press('o');
  EXPECT_EQ(page, 1);
  // Both erases are the one-pixel box at (0, 0): on page 1 (active) first,
  // then again on page 1 after the flip to it.
  EXPECT_EQ(pixel(1, 0, 0), BLACK);
  EXPECT_EQ(pixel(1, 1, 0), WHITE);
  EXPECT_EQ(pixel(1, 0, 1), WHITE);
  EXPECT_EQ(pixel(0, 0, 0), WHITE);
}

}  // namespace

// Face drawing in the three looks and erasing, checked on the pixels of the active page of our
// graphics service: colours, dashes, which faces show, what a box clears.
// Every test starts from the program's initial state with graphics started.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "pc/graphics.h"
#include "program/render/erase.h"
#include "program/render/faces.h"
#include "program/scene/model.h"
#include "program/scene/projection.h"
#include "program/scene/vector.h"
#include "tests/support.h"

namespace {

constexpr float initial_size = 1.8f;

class Render : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_all_state();
    start_graphics();
    ASSERT_EQ(graphresult(), grOk);
  }

  // The count of pixels of each colour on the active page, inside or outside a box.
  static std::vector<int> histogram(const Box& box, bool inside) {
    std::vector<int> count(16, 0);
    for (int y = 0; y < screen_height; ++y)
      for (int x = 0; x < screen_width; ++x)
        if (box.contains(x, y) == inside) ++count[getpixel(x, y)];
    return count;
  }

  static std::vector<int> whole_page() { return histogram({0, 0, -1, -1}, false); }

  static void paint_page(int colour) {
    setfillstyle(SOLID_FILL, colour);
    bar(0, 0, screen_width - 1, screen_height - 1);
  }

  void show_cube(uint8_t wire, uint8_t net) {
    load_object(cube_model);
    project_vertices(initial_size);
    wire_mode = wire;
    net_mode = net;
    draw_faces();
  }
};

TEST_F(Render, FilledCubeShowsOnlyItsFrontFace) {
  show_cube(0, 0);
  const std::vector<int> inside = histogram(cube_front, true);
  EXPECT_EQ(inside[LIGHTCYAN], 64 * 48);
  const std::vector<int> outside = histogram(cube_front, false);
  EXPECT_EQ(outside[BLACK], screen_width * screen_height - 64 * 48);
  // Filling leaves black drawing colour, so no face gets an edge line.
  EXPECT_EQ(getcolor(), BLACK);
}

TEST_F(Render, FilledOctahedronShowsEachFrontFaceInItsOwnColour) {
  load_object(octahedron_model);
  project_vertices(initial_size);
  draw_faces();
  // Faces 4 to 7 meet at the near apex in the centre, one per quadrant;
  // the point of each quadrant lies well inside its triangle.
  struct Probe {
    int x, y, colour;
  };
  for (const Probe& p : {Probe{280, 166, LIGHTRED}, Probe{320, 166, LIGHTMAGENTA},
                         Probe{320, 186, YELLOW}, Probe{280, 186, WHITE}})
    EXPECT_EQ(getpixel(p.x, p.y), p.colour) << p.x << "," << p.y;
  const std::vector<int> all = whole_page();
  for (int hidden : {DARKGRAY, LIGHTBLUE, LIGHTGREEN, LIGHTCYAN})
    EXPECT_EQ(all[hidden], 0);
}

TEST_F(Render, NetLookDashesTheHiddenFacesAndDrawsTheVisibleOnesSolidWhite) {
  show_cube(1, 1);
  // Every edge of the front face is shared with a hidden side face, drawn
  // dashed first and then over in solid white.
  for (int x = cube_front.left; x <= cube_front.right; ++x) {
    EXPECT_EQ(getpixel(x, cube_front.top), WHITE) << x;
    EXPECT_EQ(getpixel(x, cube_front.bottom), WHITE) << x;
  }
  for (int y = cube_front.top; y <= cube_front.bottom; ++y) {
    EXPECT_EQ(getpixel(cube_front.left, y), WHITE) << y;
    EXPECT_EQ(getpixel(cube_front.right, y), WHITE) << y;
  }
  // The back face's edges lie only on hidden faces: dashed light grey.
  std::vector<int> top_edge(16, 0), left_edge(16, 0);
  for (int x = cube_back.left; x <= cube_back.right; ++x)
    ++top_edge[getpixel(x, cube_back.top)];
  for (int y = cube_back.top; y <= cube_back.bottom; ++y)
    ++left_edge[getpixel(cube_back.left, y)];
  EXPECT_EQ(top_edge[LIGHTGRAY] + top_edge[BLACK], cube_back.right - cube_back.left + 1);
  EXPECT_EQ(left_edge[LIGHTGRAY] + left_edge[BLACK], cube_back.bottom - cube_back.top + 1);
  for (const std::vector<int>& edge : {top_edge, left_edge}) {
    EXPECT_GT(edge[LIGHTGRAY], 0);
    EXPECT_GT(edge[BLACK], 0);
  }
  // Outlines only: the middle stays black, nothing is drawn outside the front face.
  EXPECT_EQ(getpixel(300, 176), BLACK);
  const std::vector<int> inside = histogram(cube_front, true);
  EXPECT_EQ(inside[BLACK] + inside[LIGHTGRAY] + inside[WHITE], 64 * 48);
  EXPECT_EQ(histogram(cube_front, false)[BLACK], screen_width * screen_height - 64 * 48);
  EXPECT_EQ(getcolor(), WHITE);
}

TEST_F(Render, TheNetPassDrawsFourPixelDashes) {
  // The back face alone, hidden, so each of its edges is drawn exactly once.
  load_object(cube_model);
  face_list[0] = cube_model.faces[0];
  face_count = 1;
  project_vertices(initial_size);
  wire_mode = 1;
  net_mode = 1;
  draw_faces();
  std::string row;
  for (int x = cube_back.left; x <= cube_back.right; ++x) {
    const int c = getpixel(x, cube_back.top);
    ASSERT_TRUE(c == LIGHTGRAY || c == BLACK) << x;
    row += c == LIGHTGRAY ? '#' : '.';
  }
  // Runs inside the edge (the first and last may be cut short) are four long.
  std::vector<int> runs;
  for (size_t i = 0; i < row.size();) {
    size_t j = i;
    while (j < row.size() && row[j] == row[i])
      ++j;
    runs.push_back(static_cast<int>(j - i));
    i = j;
  }
  ASSERT_GE(runs.size(), 6u) << row;
  for (size_t k = 1; k + 1 < runs.size(); ++k)
    EXPECT_EQ(runs[k], 4) << row;
}

TEST_F(Render, OutlineOnlyKeepsTheColourAndStyleInForce) {
  // The look reached from the net look, which left solid white in force.
  show_cube(1, 1);
  paint_page(BLACK);
  net_mode = 0;
  draw_faces();
  for (int x = cube_front.left; x <= cube_front.right; ++x)
    EXPECT_EQ(getpixel(x, cube_front.top), WHITE) << x;
  const std::vector<int> inside = histogram(cube_front, true);
  EXPECT_EQ(inside[WHITE], 2 * 64 + 2 * 46);  // the border, unbroken
  EXPECT_EQ(inside[BLACK], 64 * 48 - inside[WHITE]);
  // draw_faces without a net pass sets no colour of its own.
  paint_page(BLACK);
  setcolor(LIGHTGREEN);
  draw_faces();
  EXPECT_EQ(getpixel(cube_front.left, 170), LIGHTGREEN);
  EXPECT_EQ(histogram(cube_front, true)[LIGHTGREEN], 2 * 64 + 2 * 46);
}

// One triangle drawn from screen points set by hand; its unused fourth slot
// names a point far away that would show if it were read.
class Triangle : public Render {
 protected:
  void SetUp() override {
    Render::SetUp();
    screen_now[0] = {100, 100};
    screen_now[1] = {200, 100};
    screen_now[2] = {100, 180};
    screen_now[3] = {500, 300};
  }
  const int32_t corners[4] = {0, 1, 2, 3};
  const Face face{3, corners, LIGHTMAGENTA};
};

TEST_F(Triangle, OutlineIsClosedBackToTheFirstCorner) {
  wire_mode = 1;
  setcolor(YELLOW);
  draw_face(face);
  for (int y = 100; y <= 180; ++y)
    EXPECT_EQ(getpixel(100, y), YELLOW) << y;  // 2 -> 0
  for (int x = 100; x <= 200; ++x)
    EXPECT_EQ(getpixel(x, 100), YELLOW) << x;  // 0 -> 1
  EXPECT_EQ(getpixel(150, 140), YELLOW);       // 1 -> 2
  EXPECT_EQ(getpixel(120, 120), BLACK);
  EXPECT_EQ(histogram({95, 95, 205, 185}, false)[BLACK], screen_width * screen_height - 111 * 91);
}

TEST_F(Triangle, FilledIsAPlainAreaOfTheFaceColour) {
  setcolor(WHITE);
  draw_face(face);
  EXPECT_EQ(getcolor(), BLACK);
  EXPECT_EQ(getpixel(120, 120), LIGHTMAGENTA);
  // Corners and edges are the fill colour too: no outline in another colour.
  for (int x = 100; x <= 200; ++x)
    EXPECT_EQ(getpixel(x, 100), LIGHTMAGENTA) << x;
  for (int y = 100; y <= 180; ++y)
    EXPECT_EQ(getpixel(100, y), LIGHTMAGENTA) << y;
  const std::vector<int> outside = histogram({100, 100, 200, 180}, false);
  EXPECT_EQ(outside[BLACK], screen_width * screen_height - 101 * 81);
  const std::vector<int> inside = histogram({100, 100, 200, 180}, true);
  EXPECT_EQ(inside[LIGHTMAGENTA] + inside[BLACK], 101 * 81);
}

// Erasing: the page painted white, the box around the points cleared.
struct EraseCase {
  const char* name;
  int count;                        // vertex_count in force
  std::vector<ScreenPoint> points;  // the array handed over
  Box cleared;                      // on the screen; left > right for nothing
};

const EraseCase erase_cases[] = {
    {"the cube's points", 8, {std::begin(cube_points), std::end(cube_points)}, cube_front},
    // One point moves a minimum and a maximum at once.
    {"a single point", 1, {{400, 20}}, {400, 20, 400, 20}},
    // Entries never written are (0, 0) and stretch the box to the corner.
    {"with a never-written entry", 3, {{300, 176}, {0, 0}, {320, 200}}, {0, 0, 320, 200}},
    // Every point left of column 0: right stays 0, and the box reaches column 0.
    {"left of column 0", 2, {{-40, 100}, {-5, 120}}, {0, 100, 0, 120}},
    // Every point above row 0: bottom stays 0.
    {"above row 0", 2, {{50, -3}, {90, -30}}, {50, 0, 90, 0}},
    // Off the right and bottom edges the box goes to bar as it is, clipped there.
    {"beyond the right and bottom", 2, {{600, 300}, {900, 800}}, {600, 300, 639, 349}},
    // The count is the current object's: the third point is not looked at.
    {"count from the current object", 2, {{10, 40}, {30, 60}, {630, 340}}, {10, 40, 30, 60}},
};

TEST_F(Render, EraseClearsTheBoxAroundThePoints) {
  for (const EraseCase& c : erase_cases) {
    SCOPED_TRACE(c.name);
    paint_page(WHITE);
    ScreenPoint points[builtin_vertices] = {};
    for (size_t i = 0; i < c.points.size(); ++i)
      points[i] = c.points[i];
    vertex_count = c.count;
    erase_points(points);
    const std::vector<int> inside = histogram(c.cleared, true);
    const std::vector<int> outside = histogram(c.cleared, false);
    const int area =
        (c.cleared.right - c.cleared.left + 1) * (c.cleared.bottom - c.cleared.top + 1);
    EXPECT_EQ(inside[BLACK], area);
    EXPECT_EQ(outside[WHITE], screen_width * screen_height - area);
  }
}

TEST_F(Render, EraseLeavesBlackSolidFillInForce) {
  vertex_count = 1;
  const ScreenPoint point[1] = {{5, 5}};
  setfillstyle(SOLID_FILL, YELLOW);
  erase_points(point);
  bar(10, 10, 12, 12);
  EXPECT_EQ(getpixel(11, 11), BLACK);
}

TEST_F(Render, EraseClearsEverythingTheFacesDrewFromTheSamePoints) {
  for (int object = 0; object < 4; ++object) {
    SCOPED_TRACE(object);
    for (uint8_t look : {0, 1}) {
      reset_all_state();
      start_graphics();
      load_object(object_model(object));
      eye = {0.3f, -0.2f, -5};
      rot_cos = 0.8f;
      rot_sin = 0.6f;
      for (int i = 0; i < vertex_count; ++i)
        rotate_y(*vertex_table[i]);
      project_vertices(2.4f);
      wire_mode = look;
      net_mode = look;
      draw_faces();
      EXPECT_LT(whole_page()[BLACK], screen_width * screen_height);  // something drawn
      erase_points(screen_now);
      EXPECT_EQ(whole_page()[BLACK], screen_width * screen_height);
    }
  }
}

}  // namespace

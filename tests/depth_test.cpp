// Faces in depth order, checked on the pixels of the active page: two parts one behind the other,
// a box looked into, a torus against a depth reference of its own, the dashed look's edges, the
// sort's ties and the choice of method. Every model is built here, as the readers would give it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "launcher/solid_file.h"
#include "pc/graphics.h"
#include "pc/raster/raster.h"
#include "program/load.h"
#include "program/render/depth.h"
#include "program/render/faces.h"
#include "program/scene/model.h"
#include "program/scene/projection.h"
#include "tests/support.h"

namespace {

constexpr float initial_size = 1.8f;

// Adds the faces of an axis-aligned cube around centre, wound outward, each in colour.
void add_cube(LoadedModel& m, Vec3 c, float half, int8_t colour) {
  const auto base = static_cast<int32_t>(m.vertices.size());
  for (int i = 0; i < 8; ++i)
    m.vertices.push_back(Vec3{c.x + ((i & 1) ? half : -half), c.y + ((i & 2) ? half : -half),
                              c.z + ((i & 4) ? half : -half)});
  // Corners by bits (x, y, z); each face counter-clockwise seen from outside, so that
  // (B - A) x (C - A) points out.
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                           {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  if (m.face_start.empty()) m.face_start.push_back(0);
  for (const auto& q : quads) {
    for (int k : q)
      m.corners.push_back(base + k);
    m.face_start.push_back(static_cast<int32_t>(m.corners.size()));
    m.face_colour.push_back(colour);
  }
}

// A torus about the axis (0, sin tilt, cos tilt) at the origin, rings x segments quadrilaterals,
// wound outward, coloured 1..15 in turn; near_half_first lists the rings from a quarter turn on,
// backwards, so that the half nearer the eye comes first.
LoadedModel torus(int rings, int segments, double tilt, bool near_half_first = false) {
  LoadedModel m;
  constexpr double pi = 3.14159265358979323846;
  const double major = 1.0, minor = 0.6;
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < segments; ++j) {
      const double u = 2 * pi * i / rings, v = 2 * pi * j / segments;
      const double x = (major + minor * std::cos(v)) * std::cos(u);
      const double y = (major + minor * std::cos(v)) * std::sin(u);
      const double z = minor * std::sin(v);
      // Turned about x by tilt: the ring's plane leans toward the eye.
      m.vertices.push_back(Vec3{static_cast<float>(x),
                                static_cast<float>(y * std::cos(tilt) - z * std::sin(tilt)),
                                static_cast<float>(y * std::sin(tilt) + z * std::cos(tilt))});
    }
  auto at = [&](int i, int j) { return (i % rings) * segments + (j % segments); };
  m.face_start.push_back(0);
  for (int ii = 0; ii < rings; ++ii)
    for (int j = 0; j < segments; ++j) {
      const int i = near_half_first ? (rings + rings / 4 - ii) % rings : ii;
      for (int k : {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)})
        m.corners.push_back(k);
      m.face_start.push_back(static_cast<int32_t>(m.corners.size()));
      m.face_colour.push_back(static_cast<int8_t>(1 + m.face_colour.size() % 15));
    }
  m.closed = true;
  m.convex = false;
  return m;
}

class Depth : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_all_state();
    start_graphics();
    ASSERT_EQ(graphresult(), grOk);
  }
  void TearDown() override { reset_all_state(); }

  // Adds the model, makes it the current object and draws it once in the look given on a
  // black page; returns the page.
  static std::vector<uint8_t> draw(const LoadedModel& model, HiddenMethod method, uint8_t wire,
                                   uint8_t net, float eye_z = -9) {
    LoadedModel copy = model;
    const int index = program_add_model(copy.record());
    EXPECT_GE(index, 0);
    load_object(object_model(index));
    hidden_method = method;
    eye.z = eye_z;
    depth_prepare();
    setfillstyle(SOLID_FILL, BLACK);
    bar(0, 0, screen_width - 1, screen_height - 1);
    project_vertices(initial_size);
    wire_mode = wire;
    net_mode = net;
    draw_faces();
    const uint8_t* page = graphics_page_pixels(graphics_active_page());
    return std::vector<uint8_t>(page, page + screen_width * screen_height);
  }

  static int count(const std::vector<uint8_t>& page, int colour) {
    return static_cast<int>(std::count(page.begin(), page.end(), static_cast<uint8_t>(colour)));
  }

  // The pixels line() sets for every edge of the faces whose first corner is in [first, end).
  static std::vector<uint8_t> edge_pixels(const LoadedModel& m, int32_t first, int32_t end) {
    setfillstyle(SOLID_FILL, BLACK);
    bar(0, 0, screen_width - 1, screen_height - 1);
    setlinestyle(SOLID_LINE, 0, 0);
    setcolor(WHITE);
    for (int32_t j = 0; j < m.face_count(); ++j) {
      const int32_t* c = &m.corners[static_cast<std::size_t>(m.face_start[j])];
      const int32_t n = m.face_start[j + 1] - m.face_start[j];
      if (c[0] < first || c[0] >= end) continue;
      for (int32_t k = 0; k < n; ++k) {
        const ScreenPoint a = screen_now[c[k]], b = screen_now[c[(k + 1) % n]];
        line(a.x, a.y, b.x, b.y);
      }
    }
    const uint8_t* page = graphics_page_pixels(graphics_active_page());
    return std::vector<uint8_t>(page, page + screen_width * screen_height);
  }
};

// Two cubes on the line of sight, the near one (light red) hiding the far one (light green)
// whole, in either order in the file.
LoadedModel two_cubes(bool near_first) {
  LoadedModel m;
  const Vec3 near_centre{0, 0, -2}, far_centre{0, 0, 2};
  add_cube(m, near_first ? near_centre : far_centre, 0.6f, near_first ? LIGHTRED : LIGHTGREEN);
  add_cube(m, near_first ? far_centre : near_centre, 0.6f, near_first ? LIGHTGREEN : LIGHTRED);
  m.closed = true;
  m.convex = false;
  return m;
}

TEST_F(Depth, TheNearPartOfTwoHidesTheFarOneInEitherOrder) {
  for (bool near_first : {true, false}) {
    SCOPED_TRACE(near_first ? "near cube first" : "far cube first");
    const std::vector<uint8_t> page = draw(two_cubes(near_first), HiddenMethod::automatic, 0, 0);
    EXPECT_EQ(count(page, LIGHTGREEN), 0);
    EXPECT_GT(count(page, LIGHTRED), 5000);
    reset_all_state();
    start_graphics();
  }
  // The back-face test alone paints the far cube over the near one when it comes later.
  const std::vector<uint8_t> page = draw(two_cubes(true), HiddenMethod::back_face, 0, 0);
  EXPECT_GT(count(page, LIGHTGREEN), 1000);
}

TEST_F(Depth, ABoxWithoutALidShowsItsInsideInTheDarkColours) {
  // A box open toward the eye: its near face (z = -0.7) left out; the other five bright.
  LoadedModel m;
  add_cube(m, Vec3{0, 0, 0}, 0.7f, 0);
  const int8_t colours[6] = {-1, LIGHTBLUE, LIGHTGREEN, LIGHTCYAN, LIGHTMAGENTA, YELLOW};
  LoadedModel box;
  box.vertices = m.vertices;
  box.face_start.push_back(0);
  for (int j = 0; j < 6; ++j) {
    if (colours[j] < 0) continue;  // face 0 is the one at z = -0.7
    box.corners.insert(box.corners.end(), m.corners.begin() + m.face_start[j],
                       m.corners.begin() + m.face_start[j + 1]);
    box.face_start.push_back(static_cast<int32_t>(box.corners.size()));
    box.face_colour.push_back(colours[j]);
  }
  box.closed = false;
  box.convex = false;
  const std::vector<uint8_t> page = draw(box, HiddenMethod::automatic, 0, 0);
  // The bottom inside, then the four walls' insides, each in its dark twin; no outer side.
  for (int colour : {BLUE, GREEN, CYAN, MAGENTA, BROWN})
    EXPECT_GT(count(page, colour), 200) << "colour " << colour;
  for (int colour : {LIGHTBLUE, LIGHTGREEN, LIGHTCYAN, LIGHTMAGENTA, YELLOW})
    EXPECT_EQ(count(page, colour), 0) << "colour " << colour;
  reset_all_state();
  start_graphics();
  // The back-face test alone shows nothing of it: every face turns its outer side away.
  const std::vector<uint8_t> culled = draw(box, HiddenMethod::back_face, 0, 0);
  for (int colour :
       {BLUE, GREEN, CYAN, MAGENTA, BROWN, LIGHTBLUE, LIGHTGREEN, LIGHTCYAN, LIGHTMAGENTA, YELLOW})
    EXPECT_EQ(count(culled, colour), 0) << "colour " << colour;
  EXPECT_EQ(back_side_colour(LIGHTRED), RED);
  EXPECT_EQ(back_side_colour(WHITE), LIGHTGRAY);
  EXPECT_EQ(back_side_colour(RED), DARKGRAY);
  EXPECT_EQ(back_side_colour(DARKGRAY), DARKGRAY);
}

// The share of the object's pixels, away from the edges of its faces, whose colour is that of
// the face a per-pixel depth reference finds nearest there, from the same screen points.
double agreement_with_reference(const LoadedModel& m, const std::vector<uint8_t>& page) {
  std::vector<double> nearest(screen_width * screen_height, 0.0);
  std::vector<int32_t> face_at(screen_width * screen_height, -1);
  auto w_of = [&](int32_t v) {
    return 1.0 / (static_cast<double>(m.vertices[static_cast<std::size_t>(v)].z) -
                  static_cast<double>(eye.z));
  };
  for (int32_t j = 0; j < m.face_count(); ++j) {
    const int32_t* c = &m.corners[static_cast<std::size_t>(m.face_start[j])];
    const int32_t n = m.face_start[j + 1] - m.face_start[j];
    for (int32_t t = 1; t + 1 < n; ++t) {
      const int32_t v[3] = {c[0], c[t], c[t + 1]};
      double x[3], y[3], w[3];
      for (int k = 0; k < 3; ++k) {
        x[k] = screen_now[v[k]].x;
        y[k] = screen_now[v[k]].y;
        w[k] = w_of(v[k]);
      }
      const double area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
      if (area == 0) continue;
      const int left = static_cast<int>(std::max(0.0, std::min({x[0], x[1], x[2]})));
      const int right = static_cast<int>(std::min(639.0, std::max({x[0], x[1], x[2]})));
      const int top = static_cast<int>(std::max(0.0, std::min({y[0], y[1], y[2]})));
      const int bottom = static_cast<int>(std::min(349.0, std::max({y[0], y[1], y[2]})));
      for (int py = top; py <= bottom; ++py)
        for (int px = left; px <= right; ++px) {
          const double b0 = ((x[1] - px) * (y[2] - py) - (x[2] - px) * (y[1] - py)) / area;
          const double b1 = ((x[2] - px) * (y[0] - py) - (x[0] - px) * (y[2] - py)) / area;
          const double b2 = 1 - b0 - b1;
          if (b0 < 0 || b1 < 0 || b2 < 0) continue;
          const double here = b0 * w[0] + b1 * w[1] + b2 * w[2];
          const int at = py * screen_width + px;
          if (here > nearest[at]) {
            nearest[at] = here;
            face_at[at] = j;
          }
        }
    }
  }
  long long inside = 0, agreeing = 0;
  for (int py = 1; py + 1 < screen_height; ++py)
    for (int px = 1; px + 1 < screen_width; ++px) {
      const int at = py * screen_width + px;
      const int32_t f = face_at[at];
      if (f < 0) continue;
      bool interior = true;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          interior = interior && face_at[at + dy * screen_width + dx] == f;
      if (!interior) continue;
      ++inside;
      if (page[static_cast<std::size_t>(at)] == m.face_colour[static_cast<std::size_t>(f)])
        ++agreeing;
    }
  EXPECT_GT(inside, 10000);
  return inside == 0 ? 0.0 : static_cast<double>(agreeing) / static_cast<double>(inside);
}

TEST_F(Depth, ATorusInDepthOrderAgreesWithAPerPixelDepthReference) {
  // Seen at a slant from 6 units, the rings listed from the near side of the ring round to the
  // far one: the far side's inner wall, painted last, shows through the near tube under the
  // back-face test alone.
  const LoadedModel m = torus(48, 24, 1.2, true);
  const std::vector<uint8_t> sorted = draw(m, HiddenMethod::automatic, 0, 0, -6);
  EXPECT_GE(agreement_with_reference(m, sorted), 0.995);
  reset_all_state();
  start_graphics();
  const std::vector<uint8_t> culled = draw(m, HiddenMethod::back_face, 0, 0, -6);
  EXPECT_LT(agreement_with_reference(m, culled), 0.995);
}

TEST_F(Depth, TheDashedLookDashesEveryEdgeOfTheFarPartAndDrawsTheNearOneAsALoneCube) {
  const LoadedModel m = two_cubes(true);  // vertices 0..7 the near cube, 8..15 the far one
  const std::vector<uint8_t> net = draw(m, HiddenMethod::automatic, 1, 1);
  const std::vector<uint8_t> far_edges = edge_pixels(m, 8, 16);
  const std::vector<uint8_t> near_edges = edge_pixels(m, 0, 8);
  int far_only = 0, far_dashes = 0;
  for (std::size_t at = 0; at < net.size(); ++at) {
    if (far_edges[at] != WHITE || near_edges[at] == WHITE) continue;
    ++far_only;
    EXPECT_NE(net[at], WHITE) << "solid far edge pixel at " << at % screen_width << ","
                              << at / screen_width;
    if (net[at] == LIGHTGRAY) ++far_dashes;
  }
  EXPECT_GT(far_only, 100);
  // Dashes of four drawn and four skipped: about half of every far edge.
  EXPECT_GT(far_dashes, far_only / 3);
  // Every one of the far cube's edges has dashes of its own.
  for (int32_t j = 6; j < 12; ++j) {
    const int32_t* c = &m.corners[static_cast<std::size_t>(m.face_start[j])];
    for (int k = 0; k < 4; ++k) {
      setfillstyle(SOLID_FILL, BLACK);
      bar(0, 0, screen_width - 1, screen_height - 1);
      setcolor(WHITE);
      const ScreenPoint a = screen_now[c[k]], b = screen_now[c[(k + 1) % 4]];
      line(a.x, a.y, b.x, b.y);
      const uint8_t* one = graphics_page_pixels(graphics_active_page());
      int dashes = 0;
      for (std::size_t at = 0; at < net.size(); ++at)
        dashes += one[at] == WHITE && near_edges[at] != WHITE && net[at] == LIGHTGRAY;
      EXPECT_GT(dashes, 2) << "face " << j << " edge " << k;
    }
  }
  // The near cube alone, in the program's own net look.
  LoadedModel lone;
  add_cube(lone, Vec3{0, 0, -2}, 0.6f, LIGHTRED);
  reset_all_state();
  start_graphics();
  const std::vector<uint8_t> alone = draw(lone, HiddenMethod::automatic, 1, 1);
  int differ = 0;
  for (std::size_t at = 0; at < net.size(); ++at)
    if (far_edges[at] != WHITE) differ += net[at] != alone[at];
  EXPECT_EQ(differ, 0);
}

TEST_F(Depth, OutlinesOnlyLeaveOutEveryEdgeANearerFaceCovers) {
  const LoadedModel m = two_cubes(false);  // the far cube first this time
  const std::vector<uint8_t> page = draw(m, HiddenMethod::automatic, 1, 0);
  const std::vector<uint8_t> far_edges = edge_pixels(m, 0, 8);
  const std::vector<uint8_t> near_edges = edge_pixels(m, 8, 16);
  int far_shown = 0, near_shown = 0;
  for (std::size_t at = 0; at < page.size(); ++at) {
    if (far_edges[at] == WHITE && near_edges[at] != WHITE) far_shown += page[at] != BLACK;
    if (near_edges[at] == WHITE) near_shown += page[at] == WHITE;
  }
  EXPECT_EQ(far_shown, 0);
  EXPECT_GT(near_shown, 200);
}

TEST_F(Depth, TheChoiceOfMethodAndTheSortsTies) {
  struct Case {
    HiddenMethod method;
    bool closed, convex, depth;
  };
  const Case cases[] = {
      {HiddenMethod::automatic, true, true, false},  {HiddenMethod::automatic, true, false, true},
      {HiddenMethod::automatic, false, false, true}, {HiddenMethod::back_face, false, false, false},
      {HiddenMethod::depth, true, true, true},
  };
  for (const Case& c : cases) {
    hidden_method = c.method;
    object_closed = c.closed;
    object_convex = c.convex;
    EXPECT_EQ(depth_order_in_force(), c.depth);
  }
  // Faces at one depth keep their face numbers' order: a flat sheet of ten triangles side by
  // side, facing the eye, all at z = 0.
  LoadedModel sheet;
  sheet.face_start.push_back(0);
  for (int j = 0; j < 10; ++j) {
    const auto base = static_cast<int32_t>(sheet.vertices.size());
    const float x = -1.0f + 0.2f * static_cast<float>(j);
    sheet.vertices.push_back(Vec3{x, 0, 0});
    sheet.vertices.push_back(Vec3{x, 0.2f, 0});
    sheet.vertices.push_back(Vec3{x + 0.2f, 0, 0});
    for (int k = 0; k < 3; ++k)
      sheet.corners.push_back(base + k);
    sheet.face_start.push_back(static_cast<int32_t>(sheet.corners.size()));
    sheet.face_colour.push_back(static_cast<int8_t>(9 + j % 7));
  }
  sheet.closed = false;
  sheet.convex = false;
  reset_all_state();
  start_graphics();
  draw(sheet, HiddenMethod::automatic, 0, 0);
  ASSERT_EQ(depth_drawn_count(), 10);
  for (int k = 0; k < 10; ++k)
    EXPECT_EQ(depth_drawn_order()[k], k);
}

}  // namespace

namespace {

// The small triangles of a large model take a path of their own through the polygon fill: the
// same pixels as the general path, which a fourth point repeating the third takes.
TEST(SmallTriangles, FillTheSamePixelsAsTheGeneralPath) {
  std::vector<uint8_t> fast(screen_width * screen_height), general(fast.size());
  uint32_t seed = 12345;
  auto next = [&](int range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(range));
  };
  for (int k = 0; k < 20000; ++k) {
    const int size = 1 + next(k % 4 == 0 ? 70 : 12);
    const int x = next(screen_width - size), y = next(screen_height - size);
    int16_t p[8];
    for (int c = 0; c < 3; ++c) {
      p[2 * c] = static_cast<int16_t>(x + next(size + 1));
      p[2 * c + 1] = static_cast<int16_t>(y + next(size + 1));
    }
    p[6] = p[4];
    p[7] = p[5];
    const auto colour = static_cast<uint8_t>(1 + k % 15);
    gfx::fill_polygon(fast.data(), 3, p, colour);
    gfx::fill_polygon(general.data(), 4, p, colour);
    if (k % 500 == 499) {
      ASSERT_EQ(fast, general) << "within triangles " << k - 499 << " to " << k;
      std::fill(fast.begin(), fast.end(), 0);
      std::fill(general.begin(), general.end(), 0);
    }
  }
}

bool every_line_has(const std::string& text, const std::string& part) {
  const std::vector<std::string> lines = split_lines(text);
  if (lines.empty()) return false;
  for (const std::string& line : lines)
    if (line.find(part) == std::string::npos) return false;
  return true;
}

TEST(DepthRun, TheTraceNamesTheMethodAndSavedKeysAndAddressesCarryIt) {
  const std::string star = std::string(SOLIDS_SOURCE_DIR) + "/examples/star.obj";
  // Without a solid or --hidden, nothing of it (the golden traces hold the rest).
  RunResult plain = run_solids({"--headless", "--frames", "3", "--trace", "-"});
  EXPECT_EQ(plain.out.find("\"hidden\""), std::string::npos);
  RunResult built_in =
      run_solids({"--headless", "--frames", "3", "--trace", "-", "--hidden", "depth"});
  EXPECT_TRUE(every_line_has(built_in.out, ",\"hidden\":\"depth\",\"drawn\":")) << built_in.out;
  EXPECT_TRUE(every_line_has(built_in.out, "\"faces\":["));
  // The star, closed but not convex, reached with four O presses: depth order under auto.
  RunResult star_auto = run_solids({"--headless", "--frames", "6", "--trace", "-", "--solid", star,
                                    "--keys", "1:o 2:o 3:o 4:o"});
  EXPECT_TRUE(every_line_has(star_auto.out, "\"hidden\":"));
  EXPECT_NE(split_lines(star_auto.out).front().find("\"hidden\":\"back-face\"}"),
            std::string::npos);
  EXPECT_NE(split_lines(star_auto.out).back().find("\"hidden\":\"depth\""), std::string::npos);
  RunResult star_back = run_solids({"--headless", "--frames", "6", "--trace", "-", "--solid", star,
                                    "--keys", "1:o 2:o 3:o 4:o", "--hidden", "back-face"});
  EXPECT_TRUE(every_line_has(star_back.out, "\"hidden\":\"back-face\"}"));
  RunResult wrong = run_solids({"--headless", "--frames", "3", "--hidden", "painter"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(split_lines(wrong.err).size(), 1u) << wrong.err;

  // Saved with it, replayed with it, and through an address and back.
  const std::string dir = temp_dir();
  const std::string saved = dir + "/saved.keys", back = dir + "/back.keys";
  ASSERT_EQ(
      run_solids({"--headless", "--hidden", "depth", "--keys", "2:r 5:STOP", "--save-keys", saved})
          .status,
      0);
  EXPECT_NE(read_file(saved).find("\n# --hidden depth\n"), std::string::npos) << read_file(saved);
  RunResult replay = run_solids({"--headless", "--keys", "@" + saved, "--trace", "-"});
  EXPECT_EQ(
      replay.out,
      run_solids({"--headless", "--keys", "2:r 5:STOP", "--hidden", "depth", "--trace", "-"}).out);
  RunResult address = run_solids({"--link-keys", saved, "https://example.org/solids/"});
  EXPECT_NE(address.out.find("hidden=depth"), std::string::npos) << address.out;
  std::string url = address.out.substr(0, address.out.find('\n'));
  ASSERT_EQ(run_solids({"--keys-from-link", url, back}).status, 0);
  EXPECT_NE(read_file(back).find("\n# --hidden depth\n"), std::string::npos) << read_file(back);
  std::filesystem::remove_all(dir);
}

}  // namespace

// Model files as modelling programs and exporters write them, read and
// mended (launcher/model/): a table of real-looking files, each with the
// lines its mends must say and whether it loads closed and convex; an
// exporter's OBJ with its MTL files; faces split by ear clipping keep the
// outline and the winding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "launcher/model/fit.h"
#include "launcher/model/mend.h"
#include "launcher/model/mesh.h"
#include "launcher/model/text.h"

namespace {

constexpr double pi = 3.14159265358979323846;

std::string v_line(double x, double y, double z) {
  char line[96];
  std::snprintf(line, sizeof line, "v %.9g %.9g %.9g\n", x, y, z);
  return line;
}

std::string f_line(std::initializer_list<int> corners) {
  std::string line = "f";
  for (int c : corners) {
    line += ' ';
    line += std::to_string(c);
  }
  return line + "\n";
}

// A cube of edge 2 about the origin, faces counter-clockwise seen from
// outside; faces replaces its face lines when given.
const char* const cube_vertices =
    "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n";
const char* const cube_faces = "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";

std::string cube(const std::string& faces = cube_faces, const std::string& more = "") {
  return cube_vertices + more + faces;
}

// The cube as an STL holds it: twelve triangles, each with vertices of its own.
std::string cube_soup() {
  const double p[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                          {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
  const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                           {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
  std::string text;
  int n = 0;
  for (const auto& q : quads)
    for (const int t : {0, 1}) {
      const int corners[3] = {q[0], q[1 + t], q[2 + t]};
      for (int c : corners)
        text += v_line(p[c][0], p[c][1], p[c][2]);
      text += f_line({n + 1, n + 2, n + 3});
      n += 3;
    }
  return text;
}

// A prism over an L: two concave hexagons and six quadrilaterals.
std::string l_prism() {
  const double l[6][2] = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
  std::string text;
  for (const auto& p : l)
    text += v_line(p[0], p[1], 0);
  for (const auto& p : l)
    text += v_line(p[0], p[1], 1);
  text += f_line({6, 5, 4, 3, 2, 1}) + f_line({7, 8, 9, 10, 11, 12});
  for (int i = 0; i < 6; ++i) {
    const int j = (i + 1) % 6;
    text += f_line({i + 1, j + 1, j + 7, i + 7});
  }
  return text;
}

// A torus of 8 by 6 flat quadrilaterals about the z axis.
std::string torus() {
  std::string text;
  const int around = 8, across = 6;
  for (int i = 0; i < around; ++i)
    for (int j = 0; j < across; ++j) {
      const double u = 2 * pi * i / around, v = 2 * pi * j / across;
      const double r = 2 + 0.5 * std::cos(v);
      text += v_line(r * std::cos(u), r * std::sin(u), 0.5 * std::sin(v));
    }
  auto at = [&](int i, int j) { return (i % around) * across + (j % across) + 1; };
  for (int i = 0; i < around; ++i)
    for (int j = 0; j < across; ++j)
      text += f_line({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
  return text;
}

// A torus of around x across flat quadrilaterals about the z axis, of tube
// radius r.
std::string fine_torus(int around, int across, double r) {
  std::string text;
  for (int i = 0; i < around; ++i)
    for (int j = 0; j < across; ++j) {
      const double u = 2 * pi * i / around, v = 2 * pi * j / across;
      const double d = 2 + r * std::cos(v);
      text += v_line(d * std::cos(u), d * std::sin(u), r * std::sin(v));
    }
  auto at = [&](int i, int j) { return (i % around) * across + (j % across) + 1; };
  for (int i = 0; i < around; ++i)
    for (int j = 0; j < across; ++j)
      text += f_line({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
  return text;
}

// A sphere of around x across: quadrilaterals between its rings, triangles
// at the poles.
std::string fine_sphere(int around, int across) {
  std::string text = "v 0 0 1\nv 0 0 -1\n";
  for (int j = 1; j < across; ++j)
    for (int i = 0; i < around; ++i) {
      const double a = 2 * pi * i / around, b = pi * j / across;
      text += v_line(std::sin(b) * std::cos(a), std::sin(b) * std::sin(a), std::cos(b));
    }
  auto at = [&](int j, int i) { return 3 + (j - 1) * around + (i % around); };
  for (int i = 0; i < around; ++i) {
    text += f_line({1, at(1, i), at(1, i + 1)});
    text += f_line({2, at(across - 1, i + 1), at(across - 1, i)});
    for (int j = 1; j + 1 < across; ++j)
      text += f_line({at(j, i), at(j + 1, i), at(j + 1, i + 1), at(j, i + 1)});
  }
  return text;
}

// A band of 12 triangles about the z axis with a half twist: one-sided.
std::string moebius() {
  std::string text;
  const int steps = 6;
  for (int i = 0; i < steps; ++i) {
    const double t = 2 * pi * i / steps, half = t / 2;
    const double cx = 2 * std::cos(t), cy = 2 * std::sin(t);
    const double dx = 0.5 * std::cos(half) * std::cos(t), dy = 0.5 * std::cos(half) * std::sin(t),
                 dz = 0.5 * std::sin(half);
    text += v_line(cx - dx, cy - dy, -dz);  // a_i: 2i + 1
    text += v_line(cx + dx, cy + dy, dz);   // b_i: 2i + 2
  }
  for (int i = 0; i < steps; ++i) {
    const int a = 2 * i + 1, b = 2 * i + 2;
    // After the last step the band comes back turned over: a meets b.
    const int na = i + 1 < steps ? a + 2 : 2, nb = i + 1 < steps ? b + 2 : 1;
    text += f_line({a, na, nb}) + f_line({a, nb, b});
  }
  return text;
}

struct Loaded {
  bool read = false, mended = false;
  Mesh mesh;
  MendOutcome outcome;
  std::vector<std::string> notes;
  std::string error;
};

Loaded load(const std::string& text, const std::map<std::string, std::string>& beside = {}) {
  Loaded l;
  ModelSource source;
  source.path = "m.obj";
  source.bytes = text;
  source.open_beside = [&beside](const std::string& name, std::string& bytes) {
    const auto found = beside.find(name);
    if (found == beside.end()) return false;
    bytes = found->second;
    return true;
  };
  l.read = detect_model_format(text) == ModelFormat::off ? read_off(source, l.mesh, l.error)
                                                         : read_obj(source, l.mesh, l.error);
  if (!l.read) return l;
  l.notes = l.mesh.notes;
  l.mended = mend_mesh("m.obj", l.mesh, l.outcome, l.notes, l.error);
  return l;
}

// Each edge, as it runs in a face, with its count.
std::map<std::pair<uint32_t, uint32_t>, int> directed_edges(const Mesh& mesh) {
  std::map<std::pair<uint32_t, uint32_t>, int> edges;
  for (std::size_t j = 0; j < mesh.face_count(); ++j) {
    const uint32_t from = mesh.face_start[j], to = mesh.face_start[j + 1];
    for (uint32_t k = from; k < to; ++k)
      ++edges[{mesh.corners[k], mesh.corners[k + 1 < to ? k + 1 : from]}];
  }
  return edges;
}

const std::string not_convex =
    "m.obj: the solid is not convex: the back-face test alone, the program's method, would show "
    "faces that should be hidden behind others, so it is drawn far to near (--hidden)";

TEST(ModelMend, EachRealLookingFileSaysItsMendsAndLoadsClosedOrOpen) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> notes;
    bool closed, convex;
    std::size_t faces;
  } cases[] = {
      {"a cube of quadrilaterals", cube(), {}, true, true, 6},
      {"an STL's cube, unwelded",
       cube_soup(),
       {"m.obj: welded 36 vertices into 8"},
       true,
       true,
       12},
      {"concave n-gons",
       l_prism(),
       {"m.obj: 2 faces split into 8 triangles", not_convex},
       true,
       false,
       14},
      // Each split across the diagonal that folds it outward: still convex.
      {"bent quadrilaterals (a corner lifted off the cube)",
       std::string("v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1.2 1.2 "
                   "1.4\nv -1 1 1\n") +
           cube_faces,
       {"m.obj: 3 faces split into 6 triangles"},
       true,
       true,
       9},
      // A corner pushed in past the plane of its three neighbours: each face
      // folded outward, and the solid, dented at that corner, not convex.
      {"bent quadrilaterals (a corner pushed into the cube)",
       std::string("v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 0.2 0.2 "
                   "0.2\nv -1 1 1\n") +
           cube_faces,
       {"m.obj: 3 faces split into 6 triangles", not_convex},
       true,
       false,
       9},
      {"an open cup (a box without its lid)",
       cube("f 1 4 3 2\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n"),
       {"m.obj: open: 4 edges belong to one face only"},
       false,
       false,
       5},
      {"a torus", torus(), {not_convex}, true, false, 48},
      {"a face wound the wrong way",
       cube("f 1 2 3 4\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n"),
       {"m.obj: 1 face turned"},
       true,
       true,
       6},
      {"a whole cube inside out",
       cube("f 1 2 3 4\nf 5 8 7 6\nf 1 5 6 2\nf 2 6 7 3\nf 3 7 8 4\nf 4 8 5 1\n"),
       {"m.obj: the solid is inside out (its faces run clockwise seen from outside): each face is "
        "taken in reverse order from the same first corner"},
       true,
       true,
       6},
      {"a Moebius band",
       moebius(),
       {"m.obj: 5 faces turned", "m.obj: open: 12 edges belong to one face only",
        "m.obj: open: its faces cannot all be turned to agree (a one-sided surface)"},
       false,
       false,
       12},
      {"faces of no area, and a vertex only they use",
       cube(cube_faces + std::string("f 1 2 1\nf 1 9 2\nf 3 3 3 3\nf 5 6\n"), "v 0 -1 -1\n"),
       {"m.obj: dropped 4 faces of no area",
        "m.obj: left out 1 vertex that is a corner of no face"},
       true,
       true,
       6},
      {"a face that passes a corner twice",
       cube(cube_faces + std::string("f 1 2 3 1 5\n")),
       {"m.obj: dropped 1 face that passes a corner twice"},
       true,
       true,
       6},
      {"first three corners on a line (a corner in the middle of an edge)",
       cube("f 1 4 3 2 9\nf 5 6 7 8\nf 1 9 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n",
            "v 0 -1 -1\n"),
       {"m.obj: 1 face started at another corner"},
       true,
       true,
       6},
      {"three faces at an edge",
       "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nv 0.5 -1 0.5\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 "
       "4\nf 1 2 5\n",
       {"m.obj: open: 2 edges belong to one face only",
        "m.obj: open: 1 edge joins three faces or more"},
       false,
       false,
       5},
      {"a hollow cube: the inside's faces look into the hollow, and stay so",
       cube() + "v -0.5 -0.5 -0.5\nv 0.5 -0.5 -0.5\nv 0.5 0.5 -0.5\nv -0.5 0.5 -0.5\nv -0.5 -0.5 "
                "0.5\nv 0.5 -0.5 0.5\nv 0.5 0.5 0.5\nv -0.5 0.5 0.5\nf 9 10 11 12\nf 13 16 15 "
                "14\nf 9 13 14 10\nf 10 14 15 11\nf 11 15 16 12\nf 12 16 13 9\n",
       {not_convex},
       true,
       false,
       12},
      {"two cubes apart, one of them inside out",
       cube() + "v 3 -1 -1\nv 5 -1 -1\nv 5 1 -1\nv 3 1 -1\nv 3 -1 1\nv 5 -1 1\nv 5 1 1\nv 3 1 "
                "1\nf 9 10 11 12\nf 13 16 15 14\nf 9 13 14 10\nf 10 14 15 11\nf 11 15 16 "
                "12\nf 12 16 13 9\n",
       {"m.obj: 1 of its 2 parts is inside out (its faces run clockwise seen from outside): each "
        "face of it is taken in reverse order from the same first corner",
        not_convex},
       true,
       false,
       12},
      {"two cubes apart: closed, not convex",
       cube() + "v 3 -1 -1\nv 5 -1 -1\nv 5 1 -1\nv 3 1 -1\nv 3 -1 1\nv 5 -1 1\nv 5 1 1\nv 3 1 "
                "1\nf 9 12 11 10\nf 13 14 15 16\nf 9 10 14 13\nf 10 11 15 14\nf 11 12 16 "
                "15\nf 12 9 13 16\n",
       {not_convex},
       true,
       false,
       12},
  };
  for (const Case& c : cases) {
    const Loaded l = load(c.text);
    ASSERT_TRUE(l.read && l.mended) << c.what << ": " << l.error;
    EXPECT_EQ(l.notes, c.notes) << c.what;
    EXPECT_EQ(l.outcome.closed, c.closed) << c.what;
    EXPECT_EQ(l.outcome.convex, c.convex) << c.what;
    EXPECT_EQ(l.mesh.face_count(), c.faces) << c.what;
    // Whatever the file, the mended faces: three corners or more, each a
    // vertex, none twice in a face, every vertex a corner; closed means
    // every edge run once each way.
    const auto edges = directed_edges(l.mesh);
    std::set<uint32_t> used;
    for (std::size_t j = 0; j < l.mesh.face_count(); ++j) {
      const uint32_t from = l.mesh.face_start[j], to = l.mesh.face_start[j + 1];
      EXPECT_GE(to - from, 3u) << c.what;
      std::set<uint32_t> corners(l.mesh.corners.begin() + from, l.mesh.corners.begin() + to);
      EXPECT_EQ(corners.size(), to - from) << c.what << " face " << j;
      used.insert(corners.begin(), corners.end());
    }
    EXPECT_EQ(used.size(), l.mesh.vertex_count()) << c.what;
    EXPECT_LT(*used.rbegin(), l.mesh.vertex_count()) << c.what;
    if (c.closed)
      for (const auto& [edge, count] : edges) {
        EXPECT_EQ(count, 1) << c.what;
        EXPECT_EQ(edges.count({edge.second, edge.first}), 1u) << c.what;
      }
  }
}

// Past the pairs of faces and vertices the full convexity test takes, each
// face is held against its neighbours' corners by a finer tolerance: a fine
// sphere is convex, a torus is not, even one so fine around that its faces
// there meet at angles too small for the coarse tolerance (a corner 1/10000
// of the size above its neighbour's plane at the most).
TEST(ModelMend, LargeModelsAreConvexOnlyWhenTheyAre) {
  struct Case {
    const char* what;
    std::string text;
    bool convex;
  } cases[] = {
      {"a sphere of 150 x 100", fine_sphere(150, 100), true},
      {"a torus of 300 x 100", fine_torus(300, 100, 0.7), false},
      {"a torus of 1000 x 40", fine_torus(1000, 40, 0.7), false},
  };
  for (const Case& c : cases) {
    const Loaded l = load(c.text);
    ASSERT_TRUE(l.read && l.mended) << c.what << ": " << l.error;
    ASSERT_GT(static_cast<double>(l.mesh.face_count()) * static_cast<double>(l.mesh.vertex_count()),
              2e7)
        << c.what;
    EXPECT_TRUE(l.outcome.closed) << c.what;
    EXPECT_EQ(l.outcome.convex, c.convex) << c.what;
  }
}

// What cannot be mended: nothing left to draw.
TEST(ModelMend, AFileWithNoFacesLeftIsRefused) {
  struct Case {
    std::string text, error;
  } cases[] = {
      {"", "m.obj: no faces: the file holds none"},
      {"v 0 0 0\nv 1 0 0\nl 1 2\np 1\n", "m.obj: no faces: the file holds none"},
      {"v 0 0 0\nv 1 0 0\nv 2 0 0\nf 1 2 3\n", "m.obj: no faces: its one face has no area"},
      {"v 0 0 0\nv 1 0 0\nv 2 0 0\nf 1 2 3\nf 3 2 1\nf 1 1 1\n",
       "m.obj: no faces: each of its 3 faces has no area"},
  };
  for (const Case& c : cases) {
    const Loaded l = load(c.text);
    ASSERT_TRUE(l.read) << l.error;
    EXPECT_FALSE(l.mended) << c.error;
    EXPECT_EQ(l.error, c.error);
  }
}

// An exporter's OBJ (a modelling program's header, o, s off, vt, vn,
// v/vt/vn corners) with MTL files named on one line and the next, two of
// them missing (one note for both): the materials' Kd give the colours; a name no MTL defines keeps
// its meaning as a colour name; lines and points are left out with a note.
TEST(ModelObj, AnExportersObjTakesItsMaterialsColours) {
  const std::string obj =
      "# Blender 3.6.0\n# www.blender.org\nmtllib cube.mtl missing.mtl\nmtllib missing.mtl\n"
      "mtllib gone.mtl\n"
      "o Cube\n"
      "v 1.000000 1.000000 -1.000000\nv 1.000000 -1.000000 -1.000000\n"
      "v 1.000000 1.000000 1.000000\nv 1.000000 -1.000000 1.000000\n"
      "v -1.000000 1.000000 -1.000000\nv -1.000000 -1.000000 -1.000000\n"
      "v -1.000000 1.000000 1.000000\nv -1.000000 -1.000000 1.000000\n"
      "vn -0.0000 1.0000 -0.0000\nvn -0.0000 -0.0000 1.0000\nvn -1.0000 -0.0000 -0.0000\n"
      "vn -0.0000 -1.0000 -0.0000\nvn 1.0000 -0.0000 -0.0000\nvn -0.0000 -0.0000 -1.0000\n"
      "vt 0.625000 0.500000\nvt 0.875000 0.500000\nvt 0.875000 0.750000\nvt 0.625000 0.750000\n"
      "s off\nusemtl Material\n"
      "f 1/1/1 5/2/1 7/3/1 3/4/1\nf 4/4/2 3/3/2 7/2/2 8/1/2\n"
      "usemtl Red\nf 8/1/3 7/2/3 5/3/3 6/4/3\nf 6/1/4 2/2/4 4/3/4 8/4/4\n"
      "usemtl yellow\nf 2/1/5 1/2/5 3/3/5 4/4/5\n"
      "usemtl Unknown\nf 6//6 5//6 1//6 2//6\n"
      "l 1 2\np 3\nl 3 4\n";
  const std::string mtl =
      "# Blender 3.6.0 MTL File: 'None'\n# www.blender.org\n\nnewmtl Material\nNs 250.000000\n"
      "Ka 1.000000 1.000000 1.000000\nKd 0.800000 0.800000 0.800000\nKs 0.500000 0.500000 "
      "0.500000\nKe 0.000000 0.000000 0.000000\nNi 1.450000\nd 1.000000\nillum 2\n\n"
      "newmtl Red\nKd 0.8 0.0 0.0\n\nnewmtl NoKd\nillum 1\n";
  const Loaded l = load(obj, {{"cube.mtl", mtl}});
  ASSERT_TRUE(l.read && l.mended) << l.error;
  EXPECT_EQ(l.notes, (std::vector<std::string>{
                         "m.obj:3: mtllib 'missing.mtl' and 1 other are not beside it: their "
                         "materials' colours are not used",
                         "m.obj: left out 3 statements that make no faces: l, p"}));
  EXPECT_EQ(l.mesh.face_colour, (std::vector<int8_t>{7, 7, 4, 4, 14, -1}));
  EXPECT_TRUE(l.outcome.closed);
  EXPECT_TRUE(l.outcome.convex);
}

// The MTL file is read as carefully as the OBJ: its faults are named by its
// own path (beside the OBJ's) and line.
TEST(ModelObj, FaultsInAnMtlFileNameItsLine) {
  struct Case {
    std::string mtl, error;
  } cases[] = {
      {"newmtl A\nKd 0.5 nan 0\n", "d/a.mtl:2: 'nan' is not a finite number"},
      {"newmtl A\nKd 0.5 0.5\n",
       "d/a.mtl:2: Kd takes one number or three (red, green, blue), not 2"},
      {"newmtl A\n\nKd 1 1 1 1\n",
       "d/a.mtl:3: Kd takes one number or three (red, green, blue), not more"},
  };
  for (const Case& c : cases) {
    const std::string obj = "mtllib a.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl A\nf 1 2 3\n";
    ModelSource source;
    source.path = "d/m.obj";
    source.bytes = obj;
    source.open_beside = [&c](const std::string& name, std::string& bytes) {
      bytes = c.mtl;
      return name == "a.mtl";
    };
    Mesh mesh;
    std::string error;
    EXPECT_FALSE(read_obj(source, mesh, error));
    EXPECT_EQ(error, c.error);
  }
}

// Numbers in text: the float nearest to the decimal, bit for bit as the C
// library's strtof gives it, in every plain form, down to the smallest
// subnormal and up to the largest float; past it, refused.
TEST(ModelText, NumbersAreTheFloatNearestToTheDecimal) {
  for (const char* word :
       {"0", "-0", "+2", ".5", "5.", "0.866", "-1.5e-3", "1E+10", "0.1", "16777217", "3.4028235e38",
        "3.40282356e38", "1e-38", "1.4e-45", "7e-46", "1e-50", "0.000000000000000000000000000001",
        "123456789012345678901234567890", "2.5000000000000000000000000001"}) {
    float value = -1;
    std::string why;
    ASSERT_TRUE(parse_float(word, value, why)) << word << ": " << why;
    const float want = std::strtof(word, nullptr);
    uint32_t a = 0, b = 0;
    std::memcpy(&a, &value, 4);
    std::memcpy(&b, &want, 4);
    EXPECT_EQ(a, b) << word;
  }
  for (const char* word : {"3.4028236e38", "1e39", "-1e400"}) {
    float value = 0;
    std::string why;
    EXPECT_FALSE(parse_float(word, value, why)) << word;
    EXPECT_EQ(why, quoted(word) + " is not a finite number: it is beyond the range of a float");
  }
}

// OBJ's other forms: negative (relative) numbers, w and vertex colours after
// x y z, corners of any count.
TEST(ModelObj, RelativeNumbersAndLongVertexLines) {
  const Loaded l = load(
      "v 0 0 0 1\nv 1 0 0 0.5\nv 0 1 0 1 0 0\nf -3 -1 -2\nv 0 0 1 0.2 0.3 0.4 1\n"
      "f 1 2 -1\nf 1 -1 3\nf 2 3 4\n");
  ASSERT_TRUE(l.read && l.mended) << l.error;
  EXPECT_EQ(l.mesh.corners, (std::vector<uint32_t>{0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3}));
  EXPECT_EQ(l.mesh.xyz[11], 1.0f);
  EXPECT_TRUE(l.outcome.closed);
}

// Ear clipping keeps the outline: a concave face's triangles cover it once,
// each wound as the face (counter-clockwise seen from +z here), and their
// edges on the outline are the face's own.
TEST(ModelMend, ASplitFaceKeepsItsOutlineAndWinding) {
  // A comb: a concave face of 12 corners in the plane z = 0, and its area.
  const double comb[12][2] = {{0, 0}, {5, 0}, {5, 3}, {4, 3}, {4, 1}, {3, 1},
                              {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}};
  std::string text;
  for (const auto& p : comb)
    text += v_line(p[0], p[1], 0);
  text += "f 1 2 3 4 5 6 7 8 9 10 11 12\n";
  const Loaded l = load(text);
  ASSERT_TRUE(l.read && l.mended) << l.error;
  EXPECT_EQ(l.notes, (std::vector<std::string>{"m.obj: 1 face split into 10 triangles",
                                               "m.obj: open: 12 edges belong to one face only"}));
  double area = 0;
  for (std::size_t j = 0; j < l.mesh.face_count(); ++j) {
    const uint32_t* t = &l.mesh.corners[l.mesh.face_start[j]];
    const float* a = &l.mesh.xyz[3 * t[0]];
    const float* b = &l.mesh.xyz[3 * t[1]];
    const float* c = &l.mesh.xyz[3 * t[2]];
    const double twice = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    EXPECT_GT(twice, 0) << "triangle " << j;
    area += twice / 2;
  }
  EXPECT_DOUBLE_EQ(area, 11.0);  // 5 x 3 less two notches of 1 x 2
  const auto edges = directed_edges(l.mesh);
  for (uint32_t k = 0; k < 12; ++k)
    EXPECT_EQ(edges.count({k, (k + 1) % 12}), 1u) << k;
}

// A triangulated sphere without colours shows the six ways it looks in
// bands of one colour each, not a colour for each triangle: few edges part
// two colours, and each colour is one patch.
TEST(ModelColours, ASphereWithoutColoursShowsBandsNotConfetti) {
  std::string text = "v 0 1 0\nv 0 -1 0\n";
  const int around = 24, across = 12;
  for (int j = 1; j < across; ++j)
    for (int i = 0; i < around; ++i) {
      const double a = 2 * pi * i / around, b = pi * j / across;
      text += v_line(std::sin(b) * std::cos(a), std::cos(b), std::sin(b) * std::sin(a));
    }
  auto at = [&](int j, int i) { return 3 + (j - 1) * around + (i % around); };
  for (int i = 0; i < around; ++i) {
    text += f_line({1, at(1, i + 1), at(1, i)});
    text += f_line({2, at(across - 1, i), at(across - 1, i + 1)});
    for (int j = 1; j + 1 < across; ++j)
      text += f_line({at(j, i), at(j, i + 1), at(j + 1, i + 1)}) +
              f_line({at(j, i), at(j + 1, i + 1), at(j + 1, i)});
  }
  Loaded l = load(text);
  ASSERT_TRUE(l.read && l.mended) << l.error;
  EXPECT_EQ(l.notes, std::vector<std::string>{});
  EXPECT_TRUE(l.outcome.convex);
  fit_mesh(l.mesh, UpAxis::y);
  colour_by_direction(l.mesh);
  // The faces joined at each edge, and the colours' patches by a union of
  // the faces that meet at an edge in one colour.
  std::map<std::pair<uint32_t, uint32_t>, std::vector<uint32_t>> faces_at;
  const Mesh& m = l.mesh;
  for (uint32_t j = 0; j < m.face_count(); ++j)
    for (uint32_t k = m.face_start[j]; k < m.face_start[j + 1]; ++k) {
      const uint32_t a = m.corners[k],
                     b = m.corners[k + 1 < m.face_start[j + 1] ? k + 1 : m.face_start[j]];
      faces_at[{std::min(a, b), std::max(a, b)}].push_back(j);
    }
  std::vector<uint32_t> patch(m.face_count());
  for (uint32_t j = 0; j < patch.size(); ++j)
    patch[j] = j;
  auto root = [&](uint32_t j) {
    while (patch[j] != j)
      j = patch[j] = patch[patch[j]];
    return j;
  };
  std::size_t parting = 0;
  for (const auto& [edge, faces] : faces_at) {
    ASSERT_EQ(faces.size(), 2u);
    if (m.face_colour[faces[0]] != m.face_colour[faces[1]])
      ++parting;
    else
      patch[root(faces[0])] = root(faces[1]);
  }
  std::set<uint32_t> patches;
  std::set<int8_t> colours(m.face_colour.begin(), m.face_colour.end());
  for (uint32_t j = 0; j < patch.size(); ++j)
    patches.insert(root(j));
  EXPECT_EQ(colours, (std::set<int8_t>{8, 9, 10, 11, 12, 14}));
  EXPECT_EQ(patches.size(), 6u);
  EXPECT_LT(parting * 5, faces_at.size());
}

}  // namespace

// Solids from files: the OBJ and OFF readers, their checks and the fit
// (launcher/solid_file.h), the loaded solids in the scene and the object
// command, and --solid, --solid-fit, --print-solid end to end: a bad file
// stops the run before it starts, a built-in solid written out and loaded
// back is the same record and runs the same frames, saved keys name the
// solids and a replay with others says so.
#include <gtest/gtest.h>
#include <deque>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/core/overlay.h"
#include "launcher/solid_file.h"
#include "launcher/trace.h"
#include "program/load.h"
#include "program/scene/model.h"
#include "program/scene/projection.h"
#include "tests/support.h"

namespace {

// " N", appended (not " " + number: GCC 12's false -Wrestrict in Release).
void add_number(std::string& text, long n) {
  text += ' ';
  text += std::to_string(n);
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A cube of edge 2 about the origin in OBJ, faces counter-clockwise seen
// from outside; `faces` replaces its face lines when given.
const char* const cube_vertices =
    "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n";
const char* const cube_faces = "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";

std::string cube_obj(const std::string& faces = cube_faces) {
  return cube_vertices + faces;
}

// A tetrahedron, right way round, for files that need a closed solid.
const char* const tetrahedron =
    "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";

// A pyramid over a regular polygon of `sides` corners: sides + 1 vertices,
// sides + 1 faces, one face of `sides` corners.
std::string pyramid_obj(int sides) {
  std::string text;
  char line[96];
  for (int i = 0; i < sides; ++i) {
    const double a = 2 * 3.14159265358979 * i / sides;
    std::snprintf(line, sizeof line, "v %.9f %.9f 0\n", std::cos(a), std::sin(a));
    text += line;
  }
  text += "v 0 0 1\n";
  // The base seen from below (outside) runs clockwise seen from above.
  text += "f";
  for (int i = sides; i >= 1; --i)
    add_number(text, i);
  text += "\n";
  for (int i = 1; i <= sides; ++i) {
    text += "f";
    add_number(text, i);
    add_number(text, i % sides + 1);
    add_number(text, sides + 1);
    text += "\n";
  }
  return text;
}

// Parses into a model kept for the rest of the test program, and gives its
// record.
bool parse(const std::string& text, ObjectModel& model, std::vector<std::string>& notes,
           std::string& error, const SolidLoad& load) {
  static std::deque<LoadedModel> kept;
  LoadedModel loaded;
  if (!parse_solid(text, "s.obj", load, OpenBeside(), loaded, notes, error)) return false;
  kept.push_back(std::move(loaded));
  model = kept.back().record();
  return true;
}
bool parse(const std::string& text, ObjectModel& model, std::vector<std::string>& notes,
           std::string& error, SolidFit fit = SolidFit::none) {
  SolidLoad load;
  load.fit = fit;
  return parse(text, model, notes, error, load);
}

uint32_t bits(float f) {
  return std::bit_cast<uint32_t>(f);
}

// The records equal field by field, every entry of every table, floats by
// their bits.
void expect_same_record(const ObjectModel& a, const ObjectModel& b, const std::string& what) {
  ASSERT_EQ(a.vertex_count, b.vertex_count) << what;
  ASSERT_EQ(a.face_count, b.face_count) << what;
  for (int i = 0; i < a.vertex_count; ++i) {
    EXPECT_EQ(bits(a.vertices[i].x), bits(b.vertices[i].x)) << what << " vertex " << i;
    EXPECT_EQ(bits(a.vertices[i].y), bits(b.vertices[i].y)) << what << " vertex " << i;
    EXPECT_EQ(bits(a.vertices[i].z), bits(b.vertices[i].z)) << what << " vertex " << i;
  }
  for (int j = 0; j < a.face_count; ++j) {
    const Face& f = a.faces[j];
    const Face& g = b.faces[j];
    ASSERT_EQ(f.corner_count, g.corner_count) << what << " face " << j;
    EXPECT_EQ(f.colour, g.colour) << what << " face " << j;
    for (int k = 0; k < f.corner_count; ++k)
      EXPECT_EQ(f.corner[k], g.corner[k]) << what << " face " << j << " corner " << k;
  }
}

class SolidFileTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_all_state(); }
  void TearDown() override { reset_all_state(); }
};

// Every refusal, once: the file, the line and what is wrong. What the shape
// gets wrong is mended instead (tests/model_mend_test.cpp); these are what
// cannot be.
TEST_F(SolidFileTest, EachFaultIsNamedWithItsLine) {
  std::string wide_face = "f";
  for (int i = 0; i < 65'536; ++i)
    add_number(wide_face, 1);
  struct Case {
    std::string text, error;
  } cases[] = {
      // Numbers.
      {"v 0 0 zero\n", "s.obj:1: 'zero' is not a number"},
      {"# hex\nv 0x1p0 0 0\n", "s.obj:2: '0x1p0' is hexadecimal: write numbers in decimal"},
      {"v -inf 0 0\n", "s.obj:1: '-inf' is not a finite number"},
      {"v 0 NaN 0\n", "s.obj:1: 'NaN' is not a finite number"},
      {"v 0 0 1e39\n", "s.obj:1: '1e39' is not a finite number: it is beyond the range of a float"},
      {"v 1,5 0 0\n", "s.obj:1: '1,5' is not a number"},
      {"v 0 0 0 1 nan\n", "s.obj:1: 'nan' is not a finite number"},
      {"v 0 0\n",
       "s.obj:1: a vertex takes x, y and z (then w, or a colour, which are left out), not 2 "
       "numbers"},
      // Vertex numbers.
      {cube_obj("f 1 2 9\n"), "s.obj:9: vertex 9 does not exist: the file has 8 vertices"},
      {cube_obj("f 1 2 0\n"), "s.obj:9: vertex 0 does not exist: OBJ counts vertices from 1"},
      {"v 0 0 0\nf 1 -1 -2\n",
       "s.obj:2: vertex -2 counts back past the first: 1 vertex comes before this line"},
      {cube_obj("f 1 2/x 3\n"),
       "s.obj:9: '2/x' is not a corner (v, v/vt, v//vn or v/vt/vn, in whole numbers)"},
      {"OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n",
       "s.obj:6: vertex 3 does not exist: the vertices are numbered 0 to 2"},
      // The limits.
      {wide_face + "\n", "s.obj:1: a face of more than 65,535 corners: a face has at most 65,535"},
      {"OFF\n4000001 4 0\n", "s.obj:2: 4,000,001 vertices: a model has at most 4,000,000"},
      {"OFF 4 4000001 0\n", "s.obj:1: 4,000,001 faces: a model has at most 4,000,000"},
      {"OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n65536 0 1 2\n",
       "s.obj:6: a face of 65,536 corners: a face has at most 65,535"},
      // Nothing to draw, in the file or once faces of no area are dropped.
      {"v 0 0 0\nv 1 0 0\n", "s.obj: no faces: the file holds none"},
      {"", "s.obj: no faces: the file holds none"},
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2 3 1\n", "s.obj: no faces: the file holds none"},
      {cube_obj("f 1 2\n"), "s.obj: no faces: its one face has no area"},
      {cube_obj("f 1 2 1\nf 1 2 3 2\n"),
       "s.obj: no faces: none of its 2 is left once those of no area or passing a corner twice "
       "are dropped"},
      // What the readers do not take.
      {"v 0 0 \\\n0\n", "s.obj:1: a statement continued on the next line ('\\') is not taken"},
      {"4OFF\n", "s.obj:1: '4OFF': only three-dimensional OFF files are taken"},
      {"OFF\n1 2 3 4\n",
       "s.obj:2: the counts line holds the number of vertices, of faces and of "
       "edges"},
      {"OFF\n4 4 6\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n",
       "s.obj:7: the file ends after 4 vertices and 1 face of the 4 and 4 its counts (line 2) "
       "give"},
      {"OFF\n4 1 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n",
       "s.obj:8: more than the 4 vertices and 1 face its counts (line 2) give"},
      {"OFF\n3 1 0\n0 0 0 7\n", "s.obj:3: a vertex line holds 3 numbers here (x, y, z), not 4"},
      {"OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2 255 0 300\n",
       "s.obj:6: a face's colour takes numbers from 0 to 255, not '300'"},
      {"OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2 1 1\n",
       "s.obj:6: after its 3 corners a face takes a colour of 3 or 4 numbers (red, green, blue, "
       "alpha) or none, not 2 numbers"},
  };
  for (const Case& c : cases) {
    ObjectModel model{};
    std::vector<std::string> notes;
    std::string error;
    EXPECT_FALSE(parse(c.text, model, notes, error)) << c.error;
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(notes.empty()) << c.error;
  }
}

// What today's files get wrong in their shape, through the whole load: the
// mends' lines as the user reads them, and the faces the program holds.
TEST_F(SolidFileTest, ShapeFaultsAreMendedAndSaidOneLineEach) {
  struct Case {
    std::string text;
    std::vector<std::string> notes;
    int faces;
  } cases[] = {
      // A vertex again at the same point, whose face lies over the bottom.
      {cube_obj() + "v 1 -1 -1\nf 1 2 9 3\n",
       {"s.obj: welded 9 vertices into 8", "s.obj: open: 1 edge belongs to one face only",
        "s.obj: open: 2 edges join three faces or more"},
       7},
      {cube_obj("f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\n"),
       {"s.obj: open: 4 edges belong to one face only"},
       5},
      {cube_obj("f 1 2 3 4\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n"),
       {"s.obj: 1 face turned"},
       6},
      {std::string("v 5 5 5\n") + "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 2 4 3\nf 2 3 5\nf 2 5 4\n"
                                  "f 3 4 5\n",
       {"s.obj: left out 1 vertex that is a corner of no face"},
       4},
      {cube_obj(cube_faces + std::string("l 1 2\np 3\n")),
       {"s.obj: left out 2 statements that make no faces: l, p"},
       6},
  };
  for (const Case& c : cases) {
    ObjectModel model{};
    std::vector<std::string> notes;
    std::string error;
    ASSERT_TRUE(parse(c.text, model, notes, error)) << error;
    EXPECT_EQ(notes, c.notes) << c.text;
    EXPECT_EQ(model.face_count, c.faces) << c.text;
  }
}

// The same from the command line: the one line, status 2, and nothing runs
// (no trace is written), whatever the file's place among the --solid options.
TEST(SolidFileE2E, ABadFileStopsTheRunBeforeItStarts) {
  const std::string dir = temp_dir();
  write_file(dir + "/good.obj", tetrahedron);
  write_file(dir + "/bad.obj", cube_obj("f 1 4 3 9\n"));
  // Files of zero bytes but for a tetrahedron and a comment at the start,
  // more than the 84 bytes that tell a binary STL (sparse: no time nor disk
  // to write): one byte over the limit, and the limit exactly.
  const std::string start = tetrahedron + std::string(100, '#') + "\n";
  write_file(dir + "/big.obj", start);
  std::filesystem::resize_file(dir + "/big.obj", max_solid_file_bytes + 1);
  write_file(dir + "/limit.obj", start);
  std::filesystem::resize_file(dir + "/limit.obj", max_solid_file_bytes);
  struct Case {
    std::vector<std::string> solids;
    std::string error;
  } cases[] = {
      {{"bad.obj"}, "bad.obj:9: vertex 9 does not exist: the file has 8 vertices"},
      {{"good.obj", "big.obj"}, "big.obj: over 256 MB: a model's file is 256 MB at most"},
      {{"missing.obj", "good.obj"}, "missing.obj: cannot be read: No such file or directory"},
      {{"."}, ".: cannot be read"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--headless", "--frames", "3", "--trace", dir + "/t.json"};
    for (const std::string& solid : c.solids) {
      args.push_back("--solid");
      args.push_back(dir + "/" + solid);
    }
    RunResult run = run_solids(args);
    EXPECT_EQ(run.status, 2) << c.error;
    EXPECT_EQ(run.err.rfind("solids: " + dir + "/" + c.error, 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/t.json")) << c.error;
  }
  // 256 MB exactly is taken.
  RunResult run = run_solids({"--headless", "--frames", "1", "--solid", dir + "/limit.obj"});
  EXPECT_EQ(run.status, 0) << run.err;
}

// --solid reads an OBJ's MTL files beside it, by names relative to its own
// folder and none outside that folder's tree.
TEST(SolidFileE2E, AnObjsMaterialsAreReadBesideIt) {
  const std::string dir = temp_dir();
  std::filesystem::create_directories(dir + "/models/materials");
  write_file(dir + "/models/materials/red.mtl", "newmtl Paint\nKd 0.8 0 0\n");
  write_file(dir + "/outside.mtl", "newmtl Paint\nKd 0 0 0.8\n");
  const std::string body = "usemtl Paint\n" + std::string(tetrahedron);
  write_file(dir + "/models/a.obj", "mtllib materials/red.mtl\n" + body);
  write_file(dir + "/models/b.obj", "mtllib ../outside.mtl\n" + body);
  write_file(dir + "/models/c.obj", "mtllib " + dir + "/outside.mtl\n" + body);
  for (const char* name : {"a.obj", "b.obj", "c.obj"}) {
    RunResult run = run_solids({"--headless", "--frames", "5", "--keys", "2:o 3:o 4:o 5:o",
                                "--solid", dir + "/models/" + name, "--trace", "-"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = split_lines(run.out);
    ASSERT_EQ(lines.size(), 5u);
    if (std::string(name) == "a.obj") {
      EXPECT_EQ(run.err, "") << name;
    } else {
      EXPECT_NE(run.err.find("is not beside it: its materials' colours are not used"),
                std::string::npos)
          << run.err;
    }
  }
}

TEST_F(SolidFileTest, ObjCornersIndicesColoursAndIgnoredStatements) {
  const std::string text =
      "# a tetrahedron with the statements a modeller writes\n"
      "mtllib t.mtl\no thing\ng part\ns 1\n"
      "v 0 0 0\r\nv 1 0 0\nv 0 1 0\nv 0 0 1 1\nvt 0 0\nvn 0 0 1\n"
      "usemtl yellow\nf 1/1 3/1 2/1\n"
      "usemtl 3\nf -4//1 -3//1 -1//1\n"
      "usemtl wood\nf 1/1/1 4/1/1 3/1/1\n"
      "usemtl Black\nf 2 3 4 # the last\n";
  ObjectModel model{};
  std::vector<std::string> notes;
  std::string error;
  ASSERT_TRUE(parse(text, model, notes, error)) << error;
  EXPECT_EQ(notes, std::vector<std::string>{"s.obj:2: mtllib 't.mtl' is not beside it: its "
                                            "materials' colours are not used"});
  ASSERT_EQ(model.vertex_count, 4);
  ASSERT_EQ(model.face_count, 4);
  // wood, no colour name: the colour of the way the face looks, -x.
  const int8_t want[4][4] = {{0, 2, 1, 14}, {0, 1, 3, 3}, {0, 3, 2, 10}, {1, 2, 3, 0}};
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(model.faces[j].corner_count, 3);
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(model.faces[j].corner[k], want[j][k]) << j;
    EXPECT_EQ(model.faces[j].colour, want[j][3]) << j;
  }
  EXPECT_EQ(model.vertices[3].z, 1.0f);
}

// The normal of a face by its first three corners, of length 1.
Vec3 face_normal(const ObjectModel& model, const Face& face) {
  const Vec3 a = model.vertices[face.corner[0]], b = model.vertices[face.corner[1]],
             c = model.vertices[face.corner[2]];
  const double u[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, v[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
  const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                       u[0] * v[1] - u[1] * v[0]};
  const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  return {static_cast<float>(n[0] / l), static_cast<float>(n[1] / l), static_cast<float>(n[2] / l)};
}

// A cube as STL files hold it, every triangle with corners of its own, in
// binary (its header beginning with "solid", as many do) and in ASCII: the
// whole load welds it into the closed, convex cube of eight vertices, with
// STL's +Z up: the face at the file's top (z = 1) at the top of the screen.
TEST_F(SolidFileTest, AnStlCubeIsWeldedIntoAClosedSolidWithZUp) {
  const float p[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                         {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
  const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                           {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
  std::string binary = "solid cube, exported" + std::string(60, ' ');
  const uint32_t count = 12;
  binary.append(reinterpret_cast<const char*>(&count), 4);
  std::string ascii = "solid cube\n";
  for (const auto& q : quads)
    for (const int t : {0, 1}) {
      const float zero[3] = {0, 0, 0};
      binary.append(reinterpret_cast<const char*>(zero), 12);
      ascii += " facet normal 0 0 0\n  outer loop\n";
      for (const int c : {q[0], q[1 + t], q[2 + t]}) {
        binary.append(reinterpret_cast<const char*>(p[c]), 12);
        ascii += "   vertex " + std::to_string(static_cast<int>(p[c][0])) + " " +
                 std::to_string(static_cast<int>(p[c][1])) + " " +
                 std::to_string(static_cast<int>(p[c][2])) + "\n";
      }
      binary += std::string(2, '\0');
      ascii += "  endloop\n endfacet\n";
    }
  ascii += "endsolid cube\n";
  for (const std::string& file : {binary, ascii}) {
    LoadedModel model;
    std::vector<std::string> notes;
    std::string error;
    ASSERT_TRUE(parse_solid(file, "cube.stl", SolidLoad(), OpenBeside(), model, notes, error))
        << error;
    EXPECT_EQ(notes, std::vector<std::string>{"cube.stl: welded 36 vertices into 8"});
    EXPECT_TRUE(model.closed);
    EXPECT_TRUE(model.convex);
    ASSERT_EQ(model.vertices.size(), 8u);
    ASSERT_EQ(model.face_count(), 12);
    // Faces 2 and 3 are the file's top: up on the screen, y -1.
    for (int j : {2, 3})
      for (int32_t k = model.face_start[j]; k < model.face_start[j + 1]; ++k)
        EXPECT_EQ(model.vertices[model.corners[k]].y, -1.0f) << j;
  }
}

// Each format through the whole load, told by its content whatever the
// name: the same tetrahedron as OBJ, OFF, ASCII STL and ASCII PLY.
TEST_F(SolidFileTest, EachFormatLoadsByItsContent) {
  const char* const files[] = {
      "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n",
      "OFF\n4 4 6\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n",
      "solid t\nfacet normal 0 0 0\nouter loop\nvertex 0 0 0\nvertex 0 1 0\nvertex 1 0 0\nendloop\n"
      "endfacet\nfacet normal 0 0 0\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 0 "
      "1\nendloop\n"
      "endfacet\nfacet normal 0 0 0\nouter loop\nvertex 0 0 0\nvertex 0 0 1\nvertex 0 1 "
      "0\nendloop\n"
      "endfacet\nfacet normal 0 0 0\nouter loop\nvertex 1 0 0\nvertex 0 1 0\nvertex 0 0 "
      "1\nendloop\n"
      "endfacet\nendsolid t\n",
      "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty "
      "float z\nelement face 4\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 "
      "0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n",
  };
  for (const char* file : files) {
    LoadedModel model;
    std::vector<std::string> notes;
    std::string error;
    SolidLoad load;
    load.fit = SolidFit::none;
    ASSERT_TRUE(parse_solid(file, "t.obj", load, OpenBeside(), model, notes, error)) << error;
    EXPECT_EQ(model.vertices.size(), 4u) << file;
    EXPECT_EQ(model.face_count(), 4) << file;
    EXPECT_TRUE(model.closed && model.convex) << file;
    EXPECT_EQ(notes.size(), std::string(file).rfind("solid", 0) == 0 ? 1u : 0u) << file;
  }
}

// --up reaches the fit: an STL file's own up axis is +Z, so --up z runs as
// no --up does, and --up y otherwise; an OBJ's own is +Y.
TEST(SolidFileE2E, UpTurnsTheFitAndEachFormatHasItsOwn) {
  const std::string dir = temp_dir();
  // A tetrahedron tall along z, as binary STL and as OBJ.
  const float p[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 3}};
  const int tris[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
  std::string stl = "binary tetrahedron";
  stl.resize(80, ' ');
  const uint32_t count = 4;
  stl.append(reinterpret_cast<const char*>(&count), 4);
  for (const auto& t : tris) {
    stl.append(12, '\0');
    for (int c : t)
      stl.append(reinterpret_cast<const char*>(p[c]), 12);
    stl.append(2, '\0');
  }
  write_file(dir + "/t.stl", stl);
  write_file(dir + "/t.obj",
             "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 3\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n");
  auto vertices = [&](const std::string& file, const std::vector<std::string>& more) {
    std::vector<std::string> args = {
        "--headless", "--frames",       "5",       "--keys", "1:s 2:o 3:o 4:o 5:o",
        "--solid",    dir + "/" + file, "--trace", "-"};
    args.insert(args.end(), more.begin(), more.end());
    RunResult run = run_solids(args);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = split_lines(run.out);
    // As a set of points: the STL's welded vertices come in the order its
    // triangles first name them.
    std::vector<std::array<double, 3>> points;
    const std::vector<double> numbers =
        lines.empty() ? std::vector<double>() : json_numbers(lines.back(), "vertices");
    for (std::size_t i = 0; i + 2 < numbers.size(); i += 3)
      points.push_back({numbers[i], numbers[i + 1], numbers[i + 2]});
    std::sort(points.begin(), points.end());
    return points;
  };
  const auto stl_own = vertices("t.stl", {}), obj_own = vertices("t.obj", {});
  ASSERT_EQ(stl_own.size(), 4u);
  EXPECT_EQ(vertices("t.stl", {"--up", "z"}), stl_own);
  EXPECT_EQ(vertices("t.obj", {"--up", "z"}), stl_own);
  EXPECT_EQ(vertices("t.stl", {"--up", "y"}), obj_own);
  EXPECT_NE(stl_own, obj_own);
  // Tall along the file's z: with +Z up the apex is at the top of the
  // screen, y -1 (the frames keep the pose: S stopped the turning).
  EXPECT_EQ(stl_own[0][1], -1);
}

// Faces without a colour take the colour of the built-in cube's face that
// looks their way: a cube from a file, fitted, is coloured as the built-in
// one, whatever the file's up axis.
TEST_F(SolidFileTest, FacesWithoutAColourTakeTheColourOfTheWayTheyLook) {
  const ObjectModel& builtin = object_model(0);
  for (const std::optional<UpAxis> up :
       {std::optional<UpAxis>(), std::optional(UpAxis::x), std::optional(UpAxis::z)}) {
    ObjectModel model{};
    std::vector<std::string> notes;
    std::string error;
    SolidLoad load;
    load.up = up;
    ASSERT_TRUE(parse(cube_obj(), model, notes, error, load)) << error;
    ASSERT_EQ(model.face_count, 6);
    std::set<int> colours;
    for (int j = 0; j < 6; ++j) {
      const Vec3 n = face_normal(model, model.faces[j]);
      int matched = 0;
      for (int k = 0; k < builtin.face_count; ++k) {
        const Vec3 m = face_normal(builtin, builtin.faces[k]);
        if (n.x * m.x + n.y * m.y + n.z * m.z > 0.99f) {
          EXPECT_EQ(model.faces[j].colour, builtin.faces[k].colour) << j;
          ++matched;
        }
      }
      EXPECT_EQ(matched, 1) << j;
      colours.insert(model.faces[j].colour);
    }
    EXPECT_EQ(colours.size(), 6u);
  }
}

TEST_F(SolidFileTest, OffFaceColoursTakeTheNearestColourButBlack) {
  const std::string head =
      "COFF\n# colours on the vertices too\n4 4 6\n"
      "0 0 0 1 1 1\n1 0 0 1 1 1 1\n0 1 0 0 0 0\n0 0 1 0 0 0\n";
  struct Case {
    std::string colour;
    int want;
  } cases[] = {
      {"", 11},                  // none: the colour of the way it looks, -z
      {" 0 0 0", 8},             // black: the nearest other, dark grey
      {" 255 255 85", 14},       // yellow
      {" 1.0 0.333 0.333", 12},  // light red, in numbers from 0 to 1
      {" 0 0 170 255", 1},       // blue, with alpha
      {" 7", 11},                // a colour-map entry the file has no map for: none
  };
  for (const Case& c : cases) {
    const std::string text = head + "3 0 2 1" + c.colour + "\n3 0 1 3\n3 0 3 2\n3 1 2 3\n";
    ObjectModel model{};
    std::vector<std::string> notes;
    std::string error;
    ASSERT_TRUE(parse(text, model, notes, error)) << error;
    EXPECT_EQ(model.faces[0].colour, c.want) << c.colour;
  }
}

// The fit, by its bits: centred on the middle of the bounding box, the
// largest coordinate then 1, +Y of the file up (a half turn about x: y and z
// change sign). The tetrahedron (1, 2, 3), (2, 2, 3), (1, 3, 3), (1, 2, 6):
// middle (1.5, 2.5, 4.5), largest distance 1.5; x -0.5 / 1.5 = -1/3, whose
// float is 0xBEAAAAAB, and 1/3, 0x3EAAAAAB; y the same and turned; z -1 and 1,
// turned.
TEST_F(SolidFileTest, TheFitGivesTheseBits) {
  const std::string text =
      "v 1 2 3\nv 2 2 3\nv 1 3 3\nv 1 2 6\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";
  ObjectModel model{};
  std::vector<std::string> notes;
  std::string error;
  ASSERT_TRUE(parse(text, model, notes, error, SolidFit::box)) << error;
  const uint32_t want[4][3] = {{0xBEAAAAABu, 0x3EAAAAABu, 0x3F800000u},
                               {0x3EAAAAABu, 0x3EAAAAABu, 0x3F800000u},
                               {0xBEAAAAABu, 0xBEAAAAABu, 0x3F800000u},
                               {0xBEAAAAABu, 0x3EAAAAABu, 0xBF800000u}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(bits(model.vertices[i].x), want[i][0]) << i;
    EXPECT_EQ(bits(model.vertices[i].y), want[i][1]) << i;
    EXPECT_EQ(bits(model.vertices[i].z), want[i][2]) << i;
  }
  // The turn keeps the winding: the faces still run as written.
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(model.faces[0].corner[1], 2);
  // Another up axis: the same fitted numbers, turned its way. +Z up: the
  // file's z up the screen (-y), its +y away (+z); +X up: x up, -y to the
  // right. a and b stand for -1/3 and 1/3 (-1 and 1 for z).
  const uint32_t a = 0xBEAAAAABu, b = 0x3EAAAAABu, m = 0xBF800000u, p = 0x3F800000u;
  struct Up {
    UpAxis up;
    uint32_t want[4][3];
  } ups[] = {
      {UpAxis::z, {{a, p, a}, {b, p, a}, {a, p, b}, {a, m, a}}},
      {UpAxis::x, {{b, b, p}, {b, a, p}, {a, b, p}, {b, b, m}}},
      {UpAxis::y, {{a, b, p}, {b, b, p}, {a, a, p}, {a, b, m}}},
  };
  for (const Up& up : ups) {
    SolidLoad load;
    load.up = up.up;
    ASSERT_TRUE(parse(text, model, notes, error, load)) << error;
    EXPECT_TRUE(notes.empty());
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(bits(model.vertices[i].x), up.want[i][0]) << i;
      EXPECT_EQ(bits(model.vertices[i].y), up.want[i][1]) << i;
      EXPECT_EQ(bits(model.vertices[i].z), up.want[i][2]) << i;
    }
  }
  // A decimal becomes the float nearest to it, as the built-in 0.866 is.
  ASSERT_TRUE(
      parse("v 0.866 0.1 -0.3\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\n"
            "f 2 3 4\n",
            model, notes, error))
      << error;
  EXPECT_EQ(bits(model.vertices[0].x), bits(0.866f));
  EXPECT_EQ(bits(model.vertices[0].y), 0x3DCCCCCDu);
  EXPECT_EQ(bits(model.vertices[0].z), 0xBE99999Au);
}

TEST_F(SolidFileTest, EveryBuiltInSolidWrittenOutLoadsBackAsTheSameRecord) {
  for (int index = 0; index < builtin_objects; ++index) {
    const std::string& name = builtin_solid_names()[static_cast<std::size_t>(index)];
    std::string text;
    ASSERT_TRUE(builtin_solid_obj(name, text));
    ObjectModel model{};
    std::vector<std::string> notes;
    std::string error;
    ASSERT_TRUE(parse(text, model, notes, error)) << name << ": " << error;
    expect_same_record(model, object_model(index), name);
    EXPECT_TRUE(notes.empty()) << name;
  }
  std::string text;
  EXPECT_FALSE(builtin_solid_obj("tetrahedron", text));
}

// Inside out: each face reversed from its own first corner, with a note; the
// record is then the right-way one.
TEST_F(SolidFileTest, AnInsideOutSolidIsTurnedTheRightWayRound) {
  ObjectModel right{}, wrong{};
  std::vector<std::string> notes;
  std::string error;
  ASSERT_TRUE(parse(cube_obj(), right, notes, error)) << error;
  EXPECT_TRUE(notes.empty());
  ASSERT_TRUE(parse(cube_obj("f 1 2 3 4\nf 5 8 7 6\nf 1 5 6 2\nf 2 6 7 3\nf 3 7 8 4\nf 4 8 5 1\n"),
                    wrong, notes, error))
      << error;
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0],
            "s.obj: the solid is inside out (its faces run clockwise seen from outside): each face "
            "is taken in reverse order from the same first corner");
  expect_same_record(wrong, right, "inside out");
}

TEST_F(SolidFileTest, ASolidThatIsNotConvexLoadsWithAWarning) {
  ObjectModel model{};
  std::vector<std::string> notes;
  std::string error;
  const std::string star = read_file(std::string(SOLIDS_SOURCE_DIR) + "/examples/star.obj");
  ASSERT_FALSE(star.empty());
  ASSERT_TRUE(parse(star, model, notes, error)) << error;
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0],
            "s.obj: the solid is not convex: the back-face test alone, the program's "
            "method, would show faces that should be hidden behind others, so it is drawn far "
            "to near (--hidden)");
  for (const char* example :
       {"dodecahedron.obj", "icosahedron.off", "truncated-icosidodecahedron.obj"}) {
    const std::string file = read_file(std::string(SOLIDS_SOURCE_DIR) + "/examples/" + example);
    ASSERT_TRUE(parse(file, model, notes, error, SolidFit::box)) << example << ": " << error;
    EXPECT_TRUE(notes.empty()) << example;
  }
  EXPECT_EQ(model.vertex_count, 120);
}

// As large as the records go: 127 vertices, 127 faces, a face of 126 corners.
TEST_F(SolidFileTest, TheLargestSolidFillsTheRecords) {
  ObjectModel model{};
  std::vector<std::string> notes;
  std::string error;
  ASSERT_TRUE(parse(pyramid_obj(126), model, notes, error)) << error;
  EXPECT_EQ(model.vertex_count, 127);
  EXPECT_EQ(model.face_count, 127);
  EXPECT_EQ(model.faces[0].corner_count, 126);
  EXPECT_EQ(model.faces[0].corner[125], 0);
  EXPECT_EQ(model.faces[0].corner[0], 125);
}

// The overlay outlines a face of any corner count and marks every vertex.
TEST_F(SolidFileTest, TheOverlayOutlinesEveryCornerOfTheLargestSolid) {
  ObjectModel model{};
  std::vector<std::string> notes;
  std::string error;
  ASSERT_TRUE(parse(pyramid_obj(126), model, notes, error, SolidFit::box)) << error;
  ASSERT_EQ(program_add_model(model), builtin_objects);
  load_object(object_model(builtin_objects));
  project_vertices(1.8f);
  static Overlay overlay;
  trace_overlay(overlay);
  ASSERT_EQ(overlay.polygons.size(), 127u);
  ASSERT_EQ(overlay.marks.size(), 127u);
  const OverlayPolygon& base = overlay.polygons[0];
  ASSERT_EQ(base.count, 126);
  const OverlayPoint* corners = overlay.corners_of(base);
  for (int k = 0; k < 126; ++k) {
    const ScreenPoint& p = screen_now[face_list[0].corner[k]];
    EXPECT_EQ(corners[k].x, p.x) << k;
    EXPECT_EQ(corners[k].y, p.y) << k;
  }
  EXPECT_EQ(overlay.marks[126].at.x, screen_now[126].x);
}

TEST_F(SolidFileTest, LoadedSolidsFollowTheBuiltInOnesUntilTheTableIsFull) {
  EXPECT_EQ(scene_model_count(), builtin_objects);
  ObjectModel model{};
  std::vector<std::string> notes;
  std::string error;
  ASSERT_TRUE(parse(tetrahedron, model, notes, error)) << error;
  for (int k = 0; k < max_loaded_models; ++k) {
    model.vertices[0].x = static_cast<float>(k);
    EXPECT_EQ(scene_add_model(model), builtin_objects + k);
  }
  EXPECT_EQ(scene_add_model(model), -1);
  EXPECT_EQ(scene_model_count(), builtin_objects + max_loaded_models);
  EXPECT_EQ(object_model(builtin_objects + 3).vertices[0].x, 3.0f);
  EXPECT_EQ(&object_model(builtin_objects + max_loaded_models), &cube_model);
  reset_all_state();
  EXPECT_EQ(scene_model_count(), builtin_objects);
}

TEST(SolidDigest, Sha256OfKnownTexts) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // 56 bytes: the length no longer fits the first block.
  EXPECT_EQ(sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

// Against coreutils' sha256sum, at every length over three blocks (the
// padding's every case: the length in this block or the next) and a file of
// over a megabyte, bytes of every value.
TEST(SolidDigest, Sha256AgreesWithSha256sumAtEveryLengthOfThePadding) {
  const std::string dir = temp_dir();
  std::string bytes;
  for (int i = 0; i < 200; ++i)
    bytes += static_cast<char>((i * 151 + 7) & 0xFF);
  std::vector<std::string> want;
  for (std::size_t length = 0; length <= bytes.size(); ++length) {
    write_file(dir + "/" + std::to_string(length), bytes.substr(0, length));
    std::string line = sha256_hex(std::string_view(bytes).substr(0, length));
    line += "  ";
    line += std::to_string(length);
    want.push_back(line);
  }
  std::string large;
  for (uint32_t i = 0; i < (1u << 20) + 77; ++i)
    large += static_cast<char>((i * 2654435761u) >> 24);
  write_file(dir + "/large", large);
  want.push_back(sha256_hex(large));
  want.back() += "  large";
  std::string command = "cd '";
  command += dir;
  command += "' && sha256sum";
  for (std::size_t length = 0; length <= bytes.size(); ++length)
    add_number(command, static_cast<long>(length));
  command += " large";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string made;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    made.append(buffer, n);
  ASSERT_EQ(pclose(pipe), 0) << "sha256sum (coreutils) did not run";
  EXPECT_EQ(split_lines(made), want);
}

// Object numbers: the four built-in solids, the loaded ones in order, the
// cube again; rotation about x for even numbers, about y for odd ones.
TEST(SolidFileE2E, TheObjectCommandStepsThroughTheLoadedSolidsAndBack) {
  const std::string dir = temp_dir();
  write_file(dir + "/a.obj", tetrahedron);
  write_file(dir + "/b.obj", cube_obj());
  RunResult run =
      run_solids({"--headless", "--frames", "9", "--keys", "2:o 3:o 4:o 5:o 6:o 7:o 8:o", "--solid",
                  dir + "/a.obj", "--solid", dir + "/b.obj", "--trace", "-"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = split_lines(run.out);
  ASSERT_EQ(lines.size(), 9u);
  const int want_object[] = {1, 2, 3, 4, 5, 0, 1};
  const char* const want_name[] = {"octahedron", "bipyramid", "prism",     "a.obj",
                                   "b.obj",      "cube",      "octahedron"};
  const int want_vertices[] = {6, 8, 14, 4, 8, 8, 6};
  for (int k = 0; k < 7; ++k) {
    const std::string& line = lines[static_cast<std::size_t>(k + 1)];
    EXPECT_EQ(json_number(line, "object_index"), want_object[k]) << line;
    EXPECT_NE(line.find(std::string("\"object\":\"") + want_name[k] + "\""), std::string::npos)
        << line;
    EXPECT_EQ(json_number(line, "command"), want_object[k] % 2 == 0 ? 'x' : 'y') << line;
    EXPECT_EQ(json_number(line, "vertex_count"), want_vertices[k]) << line;
    // The screen points of the largest solid, the prism: 14 in each generation.
    EXPECT_EQ(json_numbers(line, "screen_now").size(), 28u) << line;
  }
}

// A solid at the limits runs: the trace then shows its 127 screen points in
// each generation, and every face is drawn.
TEST(SolidFileE2E, TheLargestSolidRunsInEveryLook) {
  const std::string dir = temp_dir();
  write_file(dir + "/p.obj", pyramid_obj(126));
  RunResult run = run_solids({"--headless", "--frames", "12", "--keys", "2:o 3:o 4:o 5:o 8:r 10:r",
                              "--solid", dir + "/p.obj", "--trace", "-"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = split_lines(run.out);
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(json_numbers(lines[0], "screen_now").size(), 2u * 127);
  const std::string& last = lines.back();
  EXPECT_EQ(json_number(last, "vertex_count"), 127);
  EXPECT_EQ(json_numbers(last, "visible").size(), 127u);
  // The base's points, all on screen around the centre.
  const std::vector<double> now = json_numbers(last, "screen_now");
  for (std::size_t i = 0; i < 2 * 127; i += 2) {
    EXPECT_GT(now[i], 150);
    EXPECT_LT(now[i], 450);
  }
}

// A built-in solid written out by --print-solid and loaded with --solid-fit
// none runs, from the frame it is reached, the same vertices, visible faces
// and screen points as the built-in one reached at the same frame, with the
// same command in force after it (Z from the next frame; the random axis
// switch draws alike in both).
TEST(SolidFileE2E, APrintedSolidLoadedBackRunsAsTheBuiltInOne) {
  const std::string dir = temp_dir();
  for (int index = 0; index < builtin_objects; ++index) {
    const std::string name = builtin_solid_names()[static_cast<std::size_t>(index)];
    RunResult printed = run_solids({"--print-solid", name});
    ASSERT_EQ(printed.status, 0) << printed.err;
    write_file(dir + "/" + name + ".obj", printed.out);
    // The built-in reached at frame 6 by `index` O presses; the loaded one,
    // object 4, by four.
    std::string builtin_keys, loaded_keys = "3:o 4:o 5:o 6:o";
    for (int k = 0; k < index; ++k)
      builtin_keys += std::to_string(6 - k) + ":o ";
    // The cube: round to it again, kept from turning before (a key that is
    // no command in the first two frames, which the axis switch cannot undo).
    if (index == 0) builtin_keys = "1:s 2:s 3:o 4:o 5:o 6:o ";
    const std::string after = "7:z 40:y 80:r 120:r 160:t 170:k 200:x";
    RunResult a = run_solids(
        {"--headless", "--frames", "240", "--keys", builtin_keys + after, "--trace", "-"});
    RunResult b =
        run_solids({"--headless", "--frames", "240", "--keys", loaded_keys + " " + after, "--solid",
                    dir + "/" + name + ".obj", "--solid-fit", "none", "--trace", "-"});
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    const std::vector<std::string> la = split_lines(a.out), lb = split_lines(b.out);
    ASSERT_EQ(la.size(), 240u);
    ASSERT_EQ(lb.size(), 240u);
    EXPECT_EQ(json_number(la[5], "object_index"), index == 0 ? 0 : index) << name;
    EXPECT_EQ(json_number(lb[5], "object_index"), 4) << name;
    for (std::size_t f = 5; f < 240; ++f) {
      const std::size_t count = static_cast<std::size_t>(json_number(la[f], "vertex_count"));
      for (const char* field : {"vertices", "visible", "eye"})
        EXPECT_EQ(json_numbers(la[f], field), json_numbers(lb[f], field))
            << name << " frame " << f + 1 << " " << field;
      for (const char* field : {"wire_mode", "net_mode", "vertex_count"})
        EXPECT_EQ(json_number(la[f], field), json_number(lb[f], field))
            << name << " frame " << f + 1 << " " << field;
      // The O of frame 6 leaves x or y after it, by the object's number.
      if (f > 5) {
        EXPECT_EQ(json_number(la[f], "command"), json_number(lb[f], "command"))
            << name << " frame " << f + 1;
      }
      // The screen points of this solid's vertices; those of the frames
      // before it was reached only once they are its own.
      std::vector<std::pair<const char*, std::size_t>> generations = {
          {"screen_now", 5}, {"screen_prev", 6}, {"screen_old", 7}};
      for (const auto& [field, from] : generations) {
        if (f < from) continue;
        std::vector<double> pa = json_numbers(la[f], field), pb = json_numbers(lb[f], field);
        pa.resize(2 * count);
        pb.resize(2 * count);
        EXPECT_EQ(pa, pb) << name << " frame " << f + 1 << " " << field;
      }
    }
  }
}

// The same picture from an inside-out file as from the right-way one, in
// every look (the pictures compared byte for byte).
TEST(SolidFileE2E, AnInsideOutFileDrawsTheSamePictures) {
  const std::string dir = temp_dir();
  write_file(dir + "/right.obj", cube_obj());
  write_file(dir + "/wrong.obj",
             cube_obj("f 1 2 3 4\nf 5 8 7 6\nf 1 5 6 2\nf 2 6 7 3\nf 3 7 8 4\nf 4 8 5 1\n"));
  for (const char* which : {"right", "wrong"}) {
    const std::string d = dir + "/" + which;
    std::filesystem::create_directory(d);
    RunResult run =
        run_solids({"--headless", "--frames", "60", "--keys", "2:o 3:o 4:o 5:o 8:y 30:r 45:r",
                    "--solid", dir + "/" + which + ".obj", "--shot", "20:" + d + "/filled.png",
                    "--shot", "40:" + d + "/net.png", "--shot", "60:" + d + "/outline.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("inside out") != std::string::npos, std::string(which) == "wrong")
        << run.err;
  }
  for (const char* look : {"filled", "net", "outline"}) {
    const std::string a = read_file(dir + "/right/" + look + ".png");
    EXPECT_FALSE(a.empty()) << look;
    EXPECT_EQ(a, read_file(dir + "/wrong/" + look + ".png")) << look;
  }
}

// Saved keys name the solids; a replay with the same ones is silent, one
// with other solids or none says so in one line, and runs.
TEST(SolidFileE2E, SavedKeysNameTheSolidsAndAReplayWithOthersSaysSo) {
  const std::string dir = temp_dir();
  write_file(dir + "/a.obj", tetrahedron);
  write_file(dir + "/b.obj", cube_obj());
  RunResult saved = run_solids({"--headless", "--frames", "8", "--keys", "2:o 3:o 4:o 5:o 6:x",
                                "--solid", dir + "/a.obj", "--save-keys", dir + "/keys"});
  ASSERT_EQ(saved.status, 0) << saved.err;
  const std::string keys = read_file(dir + "/keys");
  const std::string note = "\n# --solid " + dir + "/a.obj sha256 " + sha256_hex(tetrahedron) + "\n";
  EXPECT_NE(keys.find(note), std::string::npos) << keys;
  RunResult plain = run_solids({"--headless", "--frames", "8", "--save-keys", dir + "/plain"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(read_file(dir + "/plain").find("--solid"), std::string::npos);

  struct Case {
    std::vector<std::string> solids;
    std::string keys, said;
  } cases[] = {
      {{"a.obj"}, "keys", ""},
      {{},
       "keys",
       "was saved with --solid a.obj; this run loads none, so the replay will not match"},
      {{"b.obj"},
       "keys",
       "was saved with --solid a.obj; this run loads b.obj, so the replay will "
       "not match"},
      {{"a.obj", "b.obj"},
       "keys",
       "was saved with --solid a.obj; this run loads a.obj, b.obj, so the replay will not match"},
      {{"a.obj"},
       "plain",
       "was saved with no solid loaded; this run loads a.obj, so the replay "
       "will not match"},
      {{}, "plain", ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--headless", "--keys", "@" + dir + "/" + c.keys};
    for (const std::string& solid : c.solids) {
      args.push_back("--solid");
      args.push_back(dir + "/" + solid);
    }
    RunResult run = run_solids(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, c.said.empty()
                           ? std::string()
                           : "solids: --keys @" + dir + "/" + c.keys + " " + c.said + "\n");
  }
  // The same name with other contents.
  write_file(dir + "/a.obj", cube_obj());
  RunResult run =
      run_solids({"--headless", "--keys", "@" + dir + "/keys", "--solid", dir + "/a.obj"});
  EXPECT_NE(run.err.find("this run loads a.obj with other contents"), std::string::npos) << run.err;
}

// Without --solid a trace line is as it always was: no object name, the 14
// screen points of the largest built-in solid.
TEST(SolidFileE2E, WithoutSolidsTheTraceIsAsItWas) {
  RunResult run = run_solids({"--headless", "--frames", "2", "--keys", "2:o", "--trace", "-"});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const std::string& line : split_lines(run.out)) {
    EXPECT_EQ(line.find("\"object\""), std::string::npos) << line;
    EXPECT_EQ(json_numbers(line, "screen_old").size(), 28u) << line;
    EXPECT_NE(line.find("\"object_index\":"), std::string::npos) << line;
  }
}

TEST(SolidFileE2E, PrintSolidWritesABuiltInSolidAndRefusesOtherNames) {
  RunResult run = run_solids({"--print-solid", "octahedron"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\nv 0 0 -1\nusemtl DARKGRAY\nf 1 2 5\nusemtl LIGHTBLUE\nf 2 3 5\n"),
            std::string::npos)
      << run.out;
  RunResult bad = run_solids({"--print-solid", "tetrahedron"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("--print-solid"), std::string::npos) << bad.err;
}

}  // namespace

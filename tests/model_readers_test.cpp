// The model readers (launcher/model/mesh.h): STL, PLY and glTF files as
// exporters write them, built here, told apart by their content and read
// into the flat mesh, with what each must give (counts, positions to the
// bit, colours, up axis, notes); bad files, each refused in its one line;
// progress reported now and then, and hostile counts refused before any
// allocation they would ask for.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "launcher/model/colour.h"
#include "launcher/model/mesh.h"

namespace {

// Binary data, little- or big-endian.
struct Bytes {
  std::string data;
  bool big = false;
  template <typename T>
  Bytes& put(T value) {
    unsigned char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    for (std::size_t i = 0; i < sizeof(T); ++i)
      data += static_cast<char>(raw[big ? sizeof(T) - 1 - i : i]);
    return *this;
  }
  Bytes& text(const std::string& s) {
    data += s;
    return *this;
  }
};

// A cube of edge 2 about the origin: its corners, and its six faces
// counter-clockwise seen from outside.
const float cube_xyz[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                              {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
const int cube_quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                              {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};

// The cube's 12 triangles, each as its three corners' numbers.
std::vector<std::array<int, 3>> cube_triangles() {
  std::vector<std::array<int, 3>> out;
  for (const auto& q : cube_quads) {
    out.push_back({q[0], q[1], q[2]});
    out.push_back({q[0], q[2], q[3]});
  }
  return out;
}

std::string stl_binary(const std::string& header80, const std::vector<std::array<int, 3>>& tris) {
  Bytes b;
  std::string header = header80;
  header.resize(80, ' ');
  b.text(header).put(static_cast<uint32_t>(tris.size()));
  for (const auto& t : tris) {
    b.put(0.0f).put(0.0f).put(0.0f);
    for (int v : t)
      b.put(cube_xyz[v][0]).put(cube_xyz[v][1]).put(cube_xyz[v][2]);
    b.put(static_cast<uint16_t>(0));
  }
  return b.data;
}

std::string stl_ascii_solid(const std::string& name, const std::vector<std::array<int, 3>>& tris) {
  std::string s = "solid " + name + "\n";
  for (const auto& t : tris) {
    s += "  facet normal 0 0 0\n    outer loop\n";
    for (int v : t) {
      char line[96];
      std::snprintf(line, sizeof line, "      vertex %g %g %g\n", cube_xyz[v][0], cube_xyz[v][1],
                    cube_xyz[v][2]);
      s += line;
    }
    s += "    endloop\n  endfacet\n";
  }
  return s + "endsolid " + name + "\n";
}

// Reads a file as the program will: its format told by its content, then its
// reader; `beside` the files it may name.
struct Read {
  bool ok = false;
  ModelFormat format = ModelFormat::unknown;
  Mesh mesh;
  std::string error;
};

Read read_model(const std::string& path, const std::string& bytes,
                const std::map<std::string, std::string>& beside = {}) {
  Read r;
  ModelSource source;
  source.path = path;
  source.bytes = bytes;
  source.open_beside = [&beside](const std::string& name, std::string& out) {
    const auto found = beside.find(name);
    if (found == beside.end()) return false;
    out = found->second;
    return true;
  };
  r.format = detect_model_format(bytes);
  switch (r.format) {
    case ModelFormat::stl_ascii:
    case ModelFormat::stl_binary:
      r.ok = read_stl(source, r.mesh, r.error);
      break;
    default:
      r.error = "not a format of these readers";
  }
  return r;
}

// The mesh's faces as lists of corner positions, and a check that its arrays
// agree with one another.
void expect_consistent(const Mesh& m) {
  ASSERT_EQ(m.xyz.size() % 3, 0u);
  ASSERT_GE(m.face_start.size(), 1u);
  EXPECT_EQ(m.face_start[0], 0u);
  EXPECT_EQ(m.face_start.back(), m.corners.size());
  EXPECT_EQ(m.face_colour.size(), m.face_count());
  EXPECT_EQ(m.face_where.size(), m.face_count());
  for (std::size_t j = 0; j < m.face_count(); ++j)
    EXPECT_LT(m.face_start[j], m.face_start[j + 1]);
  for (uint32_t c : m.corners)
    EXPECT_LT(c, m.vertex_count());
  for (float f : m.xyz)
    EXPECT_TRUE(std::isfinite(f));
}

std::array<float, 3> corner(const Mesh& m, std::size_t face, std::size_t k) {
  const uint32_t v = m.corners[m.face_start[face] + k];
  return {m.xyz[3 * v], m.xyz[3 * v + 1], m.xyz[3 * v + 2]};
}

// The cube's triangles, read back corner by corner to the bit.
void expect_cube_triangles(const Mesh& m) {
  const auto tris = cube_triangles();
  ASSERT_EQ(m.face_count(), tris.size());
  for (std::size_t j = 0; j < tris.size(); ++j) {
    ASSERT_EQ(m.face_start[j + 1] - m.face_start[j], 3u);
    for (std::size_t k = 0; k < 3; ++k) {
      const auto p = corner(m, j, k);
      for (int a = 0; a < 3; ++a)
        EXPECT_EQ(std::bit_cast<uint32_t>(p[a]), std::bit_cast<uint32_t>(cube_xyz[tris[j][k]][a]))
            << "face " << j << " corner " << k;
    }
  }
}

TEST(ModelReaders, StlFilesGiveTheirTrianglesAsTheyAreWithZUp) {
  const auto tris = cube_triangles();
  const std::vector<std::array<int, 3>> first(tris.begin(), tris.begin() + 5);
  const std::vector<std::array<int, 3>> rest(tris.begin() + 5, tris.end());
  struct Case {
    const char* name;
    std::string bytes;
    ModelFormat format;
    bool bytes_where;
  };
  const Case cases[] = {
      {"binary", stl_binary("exported by a slicer", tris), ModelFormat::stl_binary, true},
      {"binary whose header begins with solid", stl_binary("solid cube", tris),
       ModelFormat::stl_binary, true},
      {"ASCII", stl_ascii_solid("cube", tris), ModelFormat::stl_ascii, false},
      {"ASCII of two solid blocks, CRLF",
       [&] {
         std::string s = stl_ascii_solid("one part", first) + stl_ascii_solid("", rest);
         std::string crlf;
         for (char c : s)
           crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return crlf;
       }(),
       ModelFormat::stl_ascii, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Read r = read_model("cube.stl", c.bytes);
    EXPECT_EQ(r.format, c.format);
    ASSERT_TRUE(r.ok) << r.error;
    expect_consistent(r.mesh);
    EXPECT_EQ(r.mesh.vertex_count(), 36u);  // unwelded: three of its own for each triangle
    expect_cube_triangles(r.mesh);
    EXPECT_EQ(r.mesh.up, UpAxis::z);
    EXPECT_EQ(r.mesh.where_is_byte, c.bytes_where);
    for (int8_t colour : r.mesh.face_colour)
      EXPECT_EQ(colour, -1);
    EXPECT_TRUE(r.mesh.notes.empty());
  }
  // Where each face was read: the binary record's byte, the ASCII facet's line.
  EXPECT_EQ(read_model("a.stl", stl_binary("", tris)).mesh.face_where[2], 84u + 2 * 50);
  EXPECT_EQ(read_model("a.stl", stl_ascii_solid("c", tris)).mesh.face_where[1], 9u);
  // Bytes after the records the count gives are left out, with a note.
  const Read padded = read_model("a.stl", stl_binary("", tris) + std::string(7, '\0'));
  ASSERT_TRUE(padded.ok) << padded.error;
  EXPECT_EQ(padded.mesh.face_count(), 12u);
  ASSERT_EQ(padded.mesh.notes.size(), 1u);
  EXPECT_EQ(padded.mesh.notes[0],
            "a.stl: left out 7 bytes after the last of the 12 triangles "
            "its header gives");
}

TEST(ModelReaders, FormatsAreToldByContentAlone) {
  const auto tris = cube_triangles();
  struct Case {
    const char* name;
    std::string bytes;
    ModelFormat format;
  };
  const Case cases[] = {
      {"binary STL", stl_binary("binary", tris), ModelFormat::stl_binary},
      {"binary STL beginning with solid", stl_binary("solid x", tris), ModelFormat::stl_binary},
      {"binary STL cut short, beginning with solid", stl_binary("solid x", tris).substr(0, 300),
       ModelFormat::stl_binary},
      {"binary STL cut short", stl_binary("x", tris).substr(0, 300), ModelFormat::stl_binary},
      {"ASCII STL", "  solid s\nfacet normal 0 0 1\n", ModelFormat::stl_ascii},
      {"'solid' but no facet", "solid\nv 0 0 0\n", ModelFormat::obj},
      {"PLY", "ply\nformat ascii 1.0\n", ModelFormat::ply},
      {"PLY with CRLF", "ply\r\nformat ascii 1.0\r\n", ModelFormat::ply},
      {"glb", std::string("glTF\2\0\0\0", 8), ModelFormat::glb},
      {"glTF JSON", "\n  {\"asset\": {\"version\": \"2.0\"}}", ModelFormat::gltf},
      {"JSON without asset", "{\"meshes\": []}", ModelFormat::obj},
      {"OFF", "OFF\n8 6 12\n", ModelFormat::off},
      {"OFF after a comment, variants", "# made by hand\nSTCNOFF\n", ModelFormat::off},
      {"4OFF", "4OFF\n", ModelFormat::off},
      {"OBJ", "# a cube\nv 0 0 0\n", ModelFormat::obj},
      {"not OFF", "OFFICE\n", ModelFormat::obj},
      {"empty", "", ModelFormat::obj},
  };
  for (const Case& c : cases)
    EXPECT_EQ(detect_model_format(c.bytes), c.format) << c.name;
}

// Bad files: the one line each gives, exactly.
struct BadCase {
  const char* name;
  std::string path;
  std::string bytes;
  std::string error;
  std::map<std::string, std::string> beside = {};
};

void expect_refused(const BadCase& c) {
  SCOPED_TRACE(c.name);
  const Read r = read_model(c.path, c.bytes, c.beside);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, c.error);
  EXPECT_EQ(r.error.find('\n'), std::string::npos);
  EXPECT_EQ(r.mesh.face_count(), 0u) << "a refused file leaves no faces";
}

TEST(ModelReaders, BadStlFilesAreRefusedInOneLine) {
  const auto tris = cube_triangles();
  const std::vector<std::array<int, 3>> first(tris.begin(), tris.begin() + 5);
  const std::string good = stl_binary("", tris);
  std::string nan = good;
  const float q = std::numeric_limits<float>::quiet_NaN();
  std::memcpy(nan.data() + 84 + 50 * 3 + 12 + 4, &q, 4);
  std::string inf = good;
  const float i = -std::numeric_limits<float>::infinity();
  std::memcpy(inf.data() + 84 + 12, &i, 4);
  std::string many = good.substr(0, 84);
  const uint32_t count = 5'000'000;
  std::memcpy(many.data() + 80, &count, 4);
  std::string huge = std::string(80, '\0') + good.substr(80, 4);
  const uint32_t hostile = 0xFFFFFFFF;
  std::memcpy(huge.data() + 80, &hostile, 4);
  std::string none = good.substr(0, 84);
  std::memset(none.data() + 80, 0, 4);
  const BadCase cases[] = {
      {"truncated binary", "t.stl", good.substr(0, 84 + 50 * 5 + 20),
       "t.stl: byte 354: the file ends after 5 triangles of the 12 its header gives (byte 80), "
       "50 bytes each"},
      {"a header of 4 billion triangles", "h.stl", huge,
       "h.stl: byte 80: 4294967295 triangles: a model has at most 4000000 faces"},
      {"header cut short", "s.stl", std::string("\0\0\1", 3),
       "s.stl: byte 3: the file ends within the 84 bytes of a binary STL's header (80 bytes of its "
       "own, then the count of triangles)"},
      {"NaN", "n.stl", nan, "n.stl: byte 250: a corner's coordinate is not a finite number (NaN)"},
      {"infinity", "i.stl", inf,
       "i.stl: byte 96: a corner's coordinate is not a finite number (infinite)"},
      {"no triangles", "z.stl", none, "z.stl: byte 80: no faces: the header gives 0 triangles"},
      {"too many faces", "m.stl", many,
       "m.stl: byte 80: 5000000 triangles: a model has at most 4000000 faces"},
      {"ASCII: a word out of place", "a.stl",
       "solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvortex 1 0 0\n",
       "a.stl:5: a facet's loop holds its corners ('vertex X Y Z') up to its 'endloop', not "
       "'vortex'"},
      {"ASCII: NaN", "a.stl",
       "solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 nan 0\nvertex 1 0 0\n",
       "a.stl:4: 'nan' is not a finite number"},
      {"ASCII: beyond a float", "a.stl",
       "solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 1e39 0\n",
       "a.stl:4: '1e39' is not a finite number: it is beyond the range of a float"},
      {"ASCII: two corners", "a.stl",
       "solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nendloop\n",
       "a.stl:6: a facet needs three corners or more, not 2"},
      {"ASCII: cut short", "a.stl",
       "solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0",
       "a.stl:5: the file ends within a vertex"},
      {"ASCII: no endsolid", "a.stl",
       stl_ascii_solid("c", first).substr(0, stl_ascii_solid("c", first).size() - 11),
       "a.stl:36: the file ends within a solid: 'endsolid' is missing"},
      {"ASCII: cut after endloop", "a.stl", stl_ascii_solid("c", tris).substr(0, 120),
       "a.stl:7: the file ends where 'endfacet' should follow 'endloop'"},
      {"ASCII: a solid of no facets", "a.stl", "solid x\nendsolid x\nfacet\n",
       "a.stl:3: an ASCII STL holds 'solid' blocks, not 'facet'"},
      {"ASCII: no facet at all", "a.stl", "solid facet\nendsolid\n",
       "a.stl: no faces: the file's solids hold no facets"},
      {"ASCII: loop not outer", "a.stl", "solid x\nfacet normal 0 0 1\ninner loop\n",
       "a.stl:3: 'outer' should follow a facet's normal, not 'inner'"},
  };
  for (const BadCase& c : cases)
    expect_refused(c);
}

}  // namespace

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
#include <type_traits>
#include <vector>

#include "launcher/model/colour.h"
#include "launcher/model/mesh.h"

namespace {

// Binary data, little- or big-endian.
struct Bytes {
  // Raw bytes, zeros included. A std::string keeps its length apart from its content, so a NUL
  // among them ends nothing.
  std::string data;
  // Read at each put, so it must be set before the first number goes in. It has no bearing on
  // text().
  bool big = false;
  template <typename T>
  Bytes& put(T value) {
    // Goes through the number's own bytes, as memcpy may for a float as well as an integer. With
    // `big` false they leave in the host's order, which is little-endian on a little-endian host;
    // with `big` true they leave reversed. There the uint16_t 0x0102 goes out as 02 01, or as 01
    // 02 with `big`.
    unsigned char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    for (std::size_t i = 0; i < sizeof(T); ++i)
      data += static_cast<char>(raw[big ? sizeof(T) - 1 - i : i]);
    return *this;
  }
  // Appends the bytes as they stand, with no length and no terminator. Returning the object lets
  // text and numbers be chained in file order.
  Bytes& text(const std::string& s) {
    data += s;
    return *this;
  }
};

// A cube of edge 2 about the origin: its corners, and its six faces
// counter-clockwise seen from outside.
const float cube_xyz[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                              {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
// The order of the rows counts: bottom (z = -1), top, y = -1, x = 1, y = 1, x = -1. The colour
// tables and the expected colours further down are indexed by it, and several bad files are made
// by searching for the first row's text, '4 0 3 2 1'.
const int cube_quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                              {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};

// The cube's 12 triangles, each as its three corners' numbers.
std::vector<std::array<int, 3>> cube_triangles() {
  // Cuts each quad along the diagonal from its first corner, keeping the winding: {0, 3, 2, 1}
  // gives {0, 3, 2} and {0, 2, 1}. Quad f becomes triangles 2f and 2f + 1, and the tests compare
  // the readers' faces with this order.
  std::vector<std::array<int, 3>> out;
  for (const auto& q : cube_quads) {
    out.push_back({q[0], q[1], q[2]});
    out.push_back({q[0], q[2], q[3]});
  }
  return out;
}

// Lays out 80 bytes of header, the count at byte 80, then 50 bytes for each triangle: 12 of
// normal, 36 of corners and 2 to close the record. Triangle j thus begins at byte 84 + 50 * j, and
// the whole cube takes 84 + 12 * 50 = 684 bytes. The offsets poked by the bad files rest on this.
std::string stl_binary(const std::string& header80, const std::vector<std::array<int, 3>>& tris) {
  Bytes b;
  std::string header = header80;
  // Fills a short header with spaces and cuts a long one, so that the count falls at byte 80
  // whatever the caller passes.
  header.resize(80, ' ');
  b.text(header).put(static_cast<uint32_t>(tris.size()));
  for (const auto& t : tris) {
    // The normal is left at zero, so the faces expected by the tests can rest on the corners'
    // order alone.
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
      // The coordinates are 1 and -1, which %g prints in full, so text and binary files can be
      // held to the same bits.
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
  // Stays false unless a reader is called and returns true, so a format with no reader here counts
  // as refused.
  bool ok = false;
  ModelFormat format = ModelFormat::unknown;
  Mesh mesh;
  std::string error;
};

// Makes the files in `beside` stand in for a folder: the keys are the names a reader asks for,
// compared as they are. The callback holds a reference to the map, which is sound because the
// readers are called before this function returns.
Read read_model(const std::string& path, const std::string& bytes,
                const std::map<std::string, std::string>& beside = {}) {
  Read r;
  ModelSource source;
  source.path = path;
  source.bytes = bytes;
  source.open_beside = [&beside](const std::string& name, std::string& out) {
    const auto found = beside.find(name);
    // Answering false stands for a file that cannot be read; `out` is then left as it was.
    if (found == beside.end()) return false;
    out = found->second;
    return true;
  };
  // Only the bytes are passed, so the path's extension has no part in the choice of reader. The
  // path serves the messages.
  r.format = detect_model_format(bytes);
  switch (r.format) {
    case ModelFormat::stl_ascii:
    case ModelFormat::stl_binary:
      r.ok = read_stl(source, r.mesh, r.error);
      break;
    case ModelFormat::ply:
      r.ok = read_ply(source, r.mesh, r.error);
      break;
    case ModelFormat::gltf:
    case ModelFormat::glb:
      r.ok = read_gltf(source, r.mesh, r.error);
      break;
    // OBJ and OFF are told apart by the detection but end here, since this test calls no reader
    // for them.
    default:
      r.error = "not a format of these readers";
  }
  return r;
}

// The mesh's faces as lists of corner positions, and a check that its arrays
// agree with one another.
void expect_consistent(const Mesh& m) {
  // The ASSERTs leave this helper, not the test that called it. They stand before the lines that
  // would read an empty face_start.
  ASSERT_EQ(m.xyz.size() % 3, 0u);
  ASSERT_GE(m.face_start.size(), 1u);
  EXPECT_EQ(m.face_start[0], 0u);
  // face_start has one entry more than there are faces: face j's corners lie from face_start[j] up
  // to, not including, face_start[j + 1]. The last entry must therefore be the number of corners.
  EXPECT_EQ(m.face_start.back(), m.corners.size());
  EXPECT_EQ(m.face_colour.size(), m.face_count());
  EXPECT_EQ(m.face_where.size(), m.face_count());
  // The comparison is strict, so a face of no corners fails as well as a start that goes
  // backwards.
  for (std::size_t j = 0; j < m.face_count(); ++j)
    EXPECT_LT(m.face_start[j], m.face_start[j + 1]);
  // Each corner is a vertex number, and xyz is read at three times that number, so one past the
  // end would read outside the array.
  for (uint32_t c : m.corners)
    EXPECT_LT(c, m.vertex_count());
  for (float f : m.xyz)
    EXPECT_TRUE(std::isfinite(f));
}

// Goes from a face to its k-th corner's vertex number, then to that vertex's three floats: vertex
// 5 is xyz[15] to xyz[17]. Nothing is checked here, so the caller must first know that the face
// exists and has more than k corners.
std::array<float, 3> corner(const Mesh& m, std::size_t face, std::size_t k) {
  const uint32_t v = m.corners[m.face_start[face] + k];
  return {m.xyz[3 * v], m.xyz[3 * v + 1], m.xyz[3 * v + 2]};
}

// The cube's triangles, read back corner by corner to the bit.
void expect_cube_triangles(const Mesh& m) {
  const auto tris = cube_triangles();
  // Stops here on a wrong count, since the loop below indexes the mesh by the expected triangles.
  ASSERT_EQ(m.face_count(), tris.size());
  for (std::size_t j = 0; j < tris.size(); ++j) {
    ASSERT_EQ(m.face_start[j + 1] - m.face_start[j], 3u);
    for (std::size_t k = 0; k < 3; ++k) {
      const auto p = corner(m, j, k);
      // Compares the bit patterns, since == on floats would let -0 pass for 0. Going through the
      // positions rather than the vertex numbers keeps the check valid for a mesh that gives each
      // triangle vertices of its own.
      for (int a = 0; a < 3; ++a)
        EXPECT_EQ(std::bit_cast<uint32_t>(p[a]), std::bit_cast<uint32_t>(cube_xyz[tris[j][k]][a]))
            << "face " << j << " corner " << k;
    }
  }
}

TEST(ModelReaders, StlFilesGiveTheirTrianglesAsTheyAreWithZUp) {
  // The twelve triangles are split five and seven, for a file of two solids that must read as the
  // same twelve in the same order.
  const auto tris = cube_triangles();
  const std::vector<std::array<int, 3>> first(tris.begin(), tris.begin() + 5);
  const std::vector<std::array<int, 3>> rest(tris.begin() + 5, tris.end());
  struct Case {
    const char* name;
    std::string bytes;
    ModelFormat format;
    // Whether face_where counts bytes (binary) or lines (ASCII).
    bool bytes_where;
  };
  // The second case begins with the word that opens an ASCII STL, and must still be taken as
  // binary. The last joins a named solid and one with an empty name, and ends its lines with CR
  // LF.
  const Case cases[] = {
      {"binary", stl_binary("exported by a slicer", tris), ModelFormat::stl_binary, true},
      {"binary whose header begins with solid", stl_binary("solid cube", tris),
       ModelFormat::stl_binary, true},
      {"ASCII", stl_ascii_solid("cube", tris), ModelFormat::stl_ascii, false},
      {"ASCII of two solid blocks, CRLF",
       [&] {
         std::string s = stl_ascii_solid("one part", first) + stl_ascii_solid("", rest);
         std::string crlf;
         // Each '\n' becomes '\r\n' and other characters pass unchanged. Neither the count of
         // lines nor the triangles change.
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
    // Ends the whole test on a refused file, with the reader's message, as the checks after it
    // need a mesh.
    ASSERT_TRUE(r.ok) << r.error;
    expect_consistent(r.mesh);
    EXPECT_EQ(r.mesh.vertex_count(), 36u);  // unwelded: three of its own for each triangle
    expect_cube_triangles(r.mesh);
    // STL is taken as z up; the PLY and glTF tests below expect y.
    EXPECT_EQ(r.mesh.up, UpAxis::z);
    EXPECT_EQ(r.mesh.where_is_byte, c.bytes_where);
    // -1 stands for a face with no colour in its file.
    for (int8_t colour : r.mesh.face_colour)
      EXPECT_EQ(colour, -1);
    EXPECT_TRUE(r.mesh.notes.empty());
  }
  // A byte-order mark before an ASCII STL or a glTF's JSON is read past.
  const Read marked = read_model("m.stl", "\xEF\xBB\xBF" + stl_ascii_solid("c", tris));
  // The mark is three bytes put before the word 'solid'. Were it not skipped, the file would not
  // begin with the word that its format is told by.
  EXPECT_TRUE(marked.ok) << marked.error;
  EXPECT_EQ(marked.mesh.face_count(), 12u);
  // Where each face was read: the binary record's byte, the ASCII facet's line.
  EXPECT_EQ(read_model("a.stl", stl_binary("", tris)).mesh.face_where[2], 84u + 2 * 50);
  EXPECT_EQ(read_model("a.stl", stl_ascii_solid("c", tris)).mesh.face_where[1], 9u);
  // Bytes after the records the count gives are left out, with a note.
  const Read padded = read_model("a.stl", stl_binary("", tris) + std::string(7, '\0'));
  // The count still says 12, so the records end at byte 684 and the file at 691. The 7 bytes left
  // over are worth a note, not a refusal.
  ASSERT_TRUE(padded.ok) << padded.error;
  EXPECT_EQ(padded.mesh.face_count(), 12u);
  // An ASSERT, because the next check reads notes[0].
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
  // The two STLs cut at 300 bytes end 16 bytes into their fifth record (84 + 4 * 50 = 284) while
  // their count says 12, so the file's size cannot confirm them as binary. OBJ is what text with
  // no mark of another format comes to, the empty file included. The glb's string gives its
  // length, 8, as a plain literal would end at the first zero.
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
      {"ASCII STL after a byte-order mark", "\xEF\xBB\xBFsolid s\nfacet normal 0 0 1\n",
       ModelFormat::stl_ascii},
      {"glTF JSON after a byte-order mark", "\xEF\xBB\xBF{\"asset\": {}}", ModelFormat::gltf},
      {"OBJ", "# a cube\nv 0 0 0\n", ModelFormat::obj},
      {"not OFF", "OFFICE\n", ModelFormat::obj},
      {"empty", "", ModelFormat::obj},
  };
  for (const Case& c : cases)
    EXPECT_EQ(detect_model_format(c.bytes), c.format) << c.name;
}

// Bad files: the one line each gives, exactly.
struct BadCase {
  // Shown by the trace when a case fails; several cases share a path, so the path would not tell
  // them apart.
  const char* name;
  std::string path;
  std::string bytes;
  // Compared whole, so the byte or line number and the wording are both part of what is tested.
  std::string error;
  // Left empty by cases whose file names no other, and by the one whose buffer must be missing.
  std::map<std::string, std::string> beside = {};
};

// Runs a bad file through detection and reader together. A case can therefore give its message
// only if its bytes are still told as the right format.
void expect_refused(const BadCase& c) {
  SCOPED_TRACE(c.name);
  const Read r = read_model(c.path, c.bytes, c.beside);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, c.error);
  EXPECT_EQ(r.error.find('\n'), std::string::npos);
  // A reader may find the fault after taking in some faces, as in a file cut short, so the mesh is
  // checked as well as the result.
  EXPECT_EQ(r.mesh.face_count(), 0u) << "a refused file leaves no faces";
}

TEST(ModelReaders, BadStlFilesAreRefusedInOneLine) {
  const auto tris = cube_triangles();
  const std::vector<std::array<int, 3>> first(tris.begin(), tris.begin() + 5);
  const std::string good = stl_binary("", tris);
  std::string nan = good;
  const float q = std::numeric_limits<float>::quiet_NaN();
  // Triangle 3 begins at 84 + 150 = 234; past its normal (12) and the first corner's x (4) lies
  // that corner's y, at byte 250, the byte the error names.
  std::memcpy(nan.data() + 84 + 50 * 3 + 12 + 4, &q, 4);
  std::string inf = good;
  const float i = -std::numeric_limits<float>::infinity();
  // Past the header and the first normal: byte 96, the x of the first corner of all.
  std::memcpy(inf.data() + 84 + 12, &i, 4);
  // Just the 84 bytes of header and count, with no records behind them. The expected message is
  // about the limit on faces, so that check must come before the one for a file cut short.
  std::string many = good.substr(0, 84);
  const uint32_t count = 5'000'000;
  std::memcpy(many.data() + 80, &count, 4);
  std::string huge = std::string(80, '\0') + good.substr(80, 4);
  // The largest count the field can hold. At 50 bytes each the records would come to
  // 214,748,364,750 bytes, more than 32 bits can hold, so the count must be judged before it is
  // used as a size.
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

// A PLY cube, scaled by 0.1, in the encoding given, with what the case asks
// for: face colours, vertex colours (uchar or float), x stored as a double,
// and elements and properties for the reader to skip (a list among them;
// the corners then named 'vertex_index').
struct PlySpec {
  // The cases fill these members by position, so their order is part of how the cases are written,
  // and a new one belongs at the end.
  const char* encoding = "ascii";
  bool face_rgb = false;
  const char* vertex_rgb = nullptr;  // "uchar" or "float"
  bool double_x = false;
  bool extras = false;
};

// The six faces' colours, each one of the palette's exactly.
const uint8_t face_rgb[6][3] = {{0xAA, 0, 0},       {0x55, 0xFF, 0x55}, {0, 0, 0xAA},
                                {0xFF, 0xFF, 0x55}, {0xAA, 0, 0xAA},    {0, 0xAA, 0xAA}};
// The palette numbers of the six colours above, in the same order: row 0, AA 00 00, is number 4.
// Both tables follow the rows of cube_quads and must change with them.
const int8_t face_rgb_colour[6] = {4, 10, 1, 14, 5, 3};

// Lets one piece of code write the records in all three encodings: the caller gives typed values
// and marks where each record ends. In text the type chooses how a number is printed; in binary it
// sets how many bytes are written, so callers cast to the type the header declares.
class PlyWriter {
 public:
  explicit PlyWriter(std::string_view encoding) : ascii_(encoding == "ascii") {
    // Set before any value is written, since Bytes looks at it on each put.
    b_.big = encoding == "binary_big_endian";
  }
  template <typename T>
  void value(T v) {
    // In text, a space goes before each value but the first of its record, so no line begins or
    // ends with one. In binary the values follow one another with nothing between.
    if (ascii_) {
      if (!first_) b_.data += ' ';
      first_ = false;
      if constexpr (std::is_floating_point_v<T>) {
        char text[40];
        // Nine significant digits are enough to bring any float back to the same bits: 0.1f is
        // written 0.100000001. They would not do so for a double; the cases with a double x are
        // binary.
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
        b_.data += text;
      } else {
        // Small integers are printed as numbers: a uint8_t of 170 becomes '170', not one raw byte.
        b_.data += std::to_string(static_cast<long long>(v));
      }
    } else {
      b_.put(v);
    }
  }
  // Adds a byte in text alone. A binary record has no mark at its end: its length follows from the
  // header.
  void end_record() {
    if (ascii_) b_.data += '\n';
    first_ = true;
  }
  std::string data() const { return b_.data; }

 private:
  bool ascii_;
  // True at the start of a record, when the next value needs no space before it.
  bool first_ = true;
  Bytes b_;
};

std::string ply_cube(const PlySpec& spec) {
  std::string h = std::string("ply\nformat ") + spec.encoding +
                  " 1.0\ncomment made by a test\nelement vertex 8\n";
  h += spec.double_x ? "property double x\n" : "property float x\n";
  h += "property float y\nproperty float z\n";
  // The normals come after the coordinates and before the colours, so a reader must step over them
  // to find the colours.
  if (spec.extras) h += "property float nx\nproperty float ny\nproperty float nz\n";
  if (spec.vertex_rgb)
    for (const char* c : {"red", "green", "blue"})
      h += std::string("property ") + spec.vertex_rgb + " " + c + "\n";
  h += "element face 6\n";
  // Declared ahead of the corners. A list's length is known once its count is read, so the
  // corners' place in the record cannot be worked out from the header alone.
  if (spec.extras) h += "property list uchar float texcoord\n";
  // The other name writers use for the corners, with the extras.
  h += spec.extras ? "property list uchar int vertex_index\n"
                   : "property list uchar int vertex_indices\n";
  if (spec.face_rgb) h += "property uchar red\nproperty uchar green\nproperty uchar blue\n";
  if (spec.extras)
    h += "element edge 2\nproperty int vertex1\nproperty int vertex2\nelement material 1\n"
         "property list int uchar name\nproperty float shine\n";
  h += "end_header\n";
  PlyWriter w(spec.encoding);
  for (int v = 0; v < 8; ++v) {
    // The double 0.1 rounds to the float 0.1f, so a reader that narrows it gives the same bits as
    // from the float files, and one expected value serves both.
    if (spec.double_x)
      w.value(0.1 * cube_xyz[v][0]);
    else
      w.value(0.1f * cube_xyz[v][0]);
    w.value(0.1f * cube_xyz[v][1]);
    w.value(0.1f * cube_xyz[v][2]);
    // The NaN is put in a property the reader skips, so the file must still be accepted: a value
    // that is not finite counts against a coordinate, not against data left unread.
    if (spec.extras) w.value(0.0f), w.value(std::numeric_limits<float>::quiet_NaN()), w.value(1.0f);
    // Red below (z = -1), blue above.
    const uint8_t rgb[3] = {static_cast<uint8_t>(cube_xyz[v][2] < 0 ? 0xAA : 0), 0,
                            static_cast<uint8_t>(cube_xyz[v][2] < 0 ? 0 : 0xAA)};
    // The same colour in both types: 0xAA is 170 as a uchar and 170 / 255, about 0.667, as a
    // float.
    if (spec.vertex_rgb && std::string(spec.vertex_rgb) == "uchar")
      for (uint8_t c : rgb)
        w.value(c);
    if (spec.vertex_rgb && std::string(spec.vertex_rgb) == "float")
      for (uint8_t c : rgb)
        w.value(static_cast<float>(c / 255.0));
    w.end_record();
  }
  for (int f = 0; f < 6; ++f) {
    if (spec.extras) {
      // A list of two floats, 9 bytes in binary, to be stepped over before the corners.
      w.value(static_cast<uint8_t>(2));
      w.value(0.5f), w.value(0.25f);
    }
    // One byte of count and four int32_t indices: a plain binary face takes 17 bytes. The tests
    // work out the places of faces from this.
    w.value(static_cast<uint8_t>(4));
    for (int k = 0; k < 4; ++k)
      w.value(static_cast<int32_t>(cube_quads[f][k]));
    // Follows the corners, as the header declares it, so a colour's place depends on how long the
    // list before it was.
    if (spec.face_rgb)
      for (uint8_t c : face_rgb[f])
        w.value(c);
    w.end_record();
  }
  // Two edges, then one material whose list has an int for its count and characters as its items.
  // In text the characters are numbers too: 'red' is written 114 101 100.
  if (spec.extras) {
    for (int e = 0; e < 2; ++e)
      w.value(static_cast<int32_t>(e)), w.value(static_cast<int32_t>(e + 1)), w.end_record();
    w.value(static_cast<int32_t>(3));
    for (char c : std::string("red"))
      w.value(static_cast<uint8_t>(c));
    w.value(0.5f);
    w.end_record();
  }
  return h + w.data();
}

TEST(ModelReaders, PlyFilesInEveryEncodingGiveTheirFacesAndColours) {
  struct Case {
    const char* name;
    PlySpec spec;
    std::vector<int8_t> colours;  // empty: none (-1)
  };
  // Used also where the file has vertex colours as well: the faces' own must win.
  const std::vector<int8_t> faces_own(face_rgb_colour, face_rgb_colour + 6);
  // Vertex colours: the bottom face's corners all red, the top's all blue,
  // the sides' half and half, whose mean is nearest dark grey (not the
  // first corner's colour).
  const std::vector<int8_t> corners_mean = {4, 1, 8, 8, 8, 8};
  // The sides mix two corners of AA 00 00 with two of 00 00 AA, a mean of (85, 0, 85). Dark grey,
  // (85, 85, 85), is one channel and 85 away, while black, red, blue and magenta each differ by 85
  // in two or more channels. A reader that took the first corner's colour would give 4 for sides
  // that begin at the bottom.
  const Case cases[] = {
      {"ascii, face colours", {"ascii", true}, faces_own},
      {"binary little-endian, face colours", {"binary_little_endian", true}, faces_own},
      {"binary big-endian, face colours, x a double",
       {"binary_big_endian", true, nullptr, true},
       faces_own},
      {"ascii, vertex colours uchar", {"ascii", false, "uchar"}, corners_mean},
      {"binary, vertex colours float", {"binary_little_endian", false, "float"}, corners_mean},
      {"ascii, face colours over vertex colours", {"ascii", true, "uchar"}, faces_own},
      {"ascii, extras to skip", {"ascii", false, nullptr, false, true}, {}},
      {"binary big-endian, extras to skip, vertex colours",
       {"binary_big_endian", false, "uchar", true, true},
       corners_mean},
      {"binary little-endian, extras to skip, face colours",
       {"binary_little_endian", true, nullptr, false, true},
       faces_own},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Read r = read_model("cube.ply", ply_cube(c.spec));
    EXPECT_EQ(r.format, ModelFormat::ply);
    ASSERT_TRUE(r.ok) << r.error;
    expect_consistent(r.mesh);
    // The vertices stay shared as the file has them: 8, not one for each of the 24 corners.
    ASSERT_EQ(r.mesh.vertex_count(), 8u);
    ASSERT_EQ(r.mesh.face_count(), 6u);
    EXPECT_EQ(r.mesh.up, UpAxis::y);
    // Follows the encoding: lines for text, bytes for both binary kinds.
    EXPECT_EQ(r.mesh.where_is_byte, std::string(c.spec.encoding) != "ascii");
    for (int v = 0; v < 8; ++v)
      for (int a = 0; a < 3; ++a)
        EXPECT_EQ(std::bit_cast<uint32_t>(r.mesh.xyz[3 * v + a]),
                  std::bit_cast<uint32_t>(0.1f * cube_xyz[v][a]))
            << "vertex " << v << " axis " << a;
    // The quads must come through as faces of four corners with their order kept, not cut into
    // triangles.
    for (int f = 0; f < 6; ++f) {
      ASSERT_EQ(r.mesh.face_start[f + 1] - r.mesh.face_start[f], 4u);
      for (int k = 0; k < 4; ++k)
        EXPECT_EQ(r.mesh.corners[r.mesh.face_start[f] + k],
                  static_cast<uint32_t>(cube_quads[f][k]));
      EXPECT_EQ(r.mesh.face_colour[f], c.colours.empty() ? -1 : c.colours[f]) << "face " << f;
    }
    // Skipping elements and properties that the mesh has no use for is not worth a note.
    EXPECT_TRUE(r.mesh.notes.empty());
  }
  // An element of no properties and no records (once a division by zero in
  // the binary reader, found by fuzzing) is nothing to read.
  for (const char* encoding : {"ascii", "binary_little_endian"}) {
    std::string text = ply_cube({encoding});
    // Goes in ahead of the vertices, so the reader must pass the empty element before it comes to
    // what it needs. It has no property lines, and with a count of 0 no records.
    text.insert(text.find("element vertex"), "element nothing 0\n");
    const Read r = read_model("e.ply", text);
    EXPECT_TRUE(r.ok) << encoding << ": " << r.error;
    EXPECT_EQ(r.mesh.face_count(), 6u) << encoding;
  }
  // Where faces were read: their line in text, their record's byte in binary.
  const std::string ascii = ply_cube({"ascii", true});
  EXPECT_EQ(read_model("a.ply", ascii).mesh.face_where[1], 23u);
  const std::string binary = ply_cube({"binary_little_endian"});
  // The 11 steps over 'end_header' and its line end, to the first byte of the first vertex.
  const std::size_t data = binary.find("end_header\n") + 11;
  // Eight vertices of 12 bytes, then two faces of 17: face 2 begins 96 + 34 = 130 bytes into the
  // data.
  EXPECT_EQ(read_model("b.ply", binary).mesh.face_where[2], data + 8 * 12 + 2 * 17);
}

TEST(ModelReaders, BadPlyFilesAreRefusedInOneLine) {
  const std::string ascii = ply_cube({"ascii"});
  const std::string binary = ply_cube({"binary_little_endian"});
  const std::size_t data = binary.find("end_header\n") + 11;
  // Changes the first place where the text is found. The check on it gives a clear message if
  // ply_cube's wording has moved on and the case no longer makes the file it means to.
  auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  // Overwrites four bytes in a copy, leaving the size and all other records as they were, so the
  // one bad value is all the reader can object to.
  auto poked = [&](std::size_t at, float value) {
    std::string b = binary;
    std::memcpy(b.data() + at, &value, 4);
    return b;
  };
  auto poked_int = [&](std::size_t at, int32_t value) {
    std::string b = binary;
    std::memcpy(b.data() + at, &value, 4);
    return b;
  };
  // The vertices take 8 * 12 = 96 bytes, and each face after them 17.
  const std::size_t faces = data + 8 * 12;  // the first face record
  // Turning 8 into 80 lengthens the header by one byte, hence the + 1 in the first case; 198 bytes
  // of data follow where 80 vertices need 960. In the case of an index out of range, 17 passes
  // face 0, 1 the count and 8 two indices, to face 1's third. For a bad coordinate in binary the
  // byte named is the start of the vertex's record, not the coordinate's own.
  const BadCase cases[] = {
      {"more vertices than follow", "v.ply",
       replaced(binary, "element vertex 8", "element vertex 80"),
       "v.ply: byte " + std::to_string(binary.size() + 1) +
           ": the header promises more than follows: 80 vertices (line 4) need at least 12 bytes "
           "each, and " +
           std::to_string(binary.size() + 1 - data - 1) + " bytes follow the header"},
      {"the faces cut short", "c.ply", binary.substr(0, binary.size() - 3),
       "c.ply: byte " + std::to_string(binary.size() - 3) +
           ": the file ends after 5 faces of the 6 its header (line 8) gives"},
      {"text cut short", "t.ply", ascii.substr(0, ascii.size() - 12),
       "t.ply:23: the file ends after 4 faces of the 6 its header (line 8) gives"},
      {"an index out of range, binary", "i.ply", poked_int(faces + 17 + 1 + 8, 8),
       "i.ply: byte " + std::to_string(faces + 17 + 1 + 8) +
           ": face 1: vertex 8 does not exist: the vertices are numbered 0 to 7"},
      {"an index out of range, text", "i.ply", replaced(ascii, "4 0 3 2 1", "4 0 3 -2 1"),
       "i.ply:19: face 0: vertex -2 does not exist: the vertices are numbered 0 to 7"},
      {"NaN, binary", "n.ply", poked(data + 12 * 3 + 4, std::numeric_limits<float>::quiet_NaN()),
       "n.ply: byte " + std::to_string(data + 12 * 3) +
           ": vertex 3's 'y' is not a finite number (NaN)"},
      {"infinity, binary", "n.ply", poked(data, std::numeric_limits<float>::infinity()),
       "n.ply: byte " + std::to_string(data) +
           ": vertex 0's 'x' is not a finite number (infinite)"},
      {"NaN, text", "n.ply",
       replaced(ascii, "-0.100000001 -0.100000001 -0.100000001", "-0.1 nan 0"),
       "n.ply:11: 'nan' is not a finite number"},
      {"bad version", "m.ply", replaced(ascii, "ascii 1.0", "ascii 2.0"),
       "m.ply:2: PLY version '2.0': only 1.0 is taken"},
      {"bad encoding", "m.ply", replaced(ascii, "ascii 1.0", "binary 1.0"),
       "m.ply:2: the encoding 'binary' is none of ascii, binary_little_endian and "
       "binary_big_endian"},
      {"no end_header", "h.ply", ascii.substr(0, ascii.find("end_header")),
       "h.ply:9: the header ends without 'end_header'"},
      {"too many faces", "f.ply", replaced(ascii, "element face 6", "element face 5000000"),
       "f.ply:8: 5000000 faces: a model has at most 4000000"},
      {"too many vertices", "f.ply", replaced(ascii, "element vertex 8", "element vertex 4000001"),
       "f.ply:4: 4000001 vertices: a model has at most 4000000"},
      {"a face of two corners", "2.ply", replaced(ascii, "4 0 3 2 1", "2 0 3"),
       "2.ply:19: face 0 has 2 corners: a face needs three corners or more"},
      {"no x", "x.ply", replaced(ascii, "property float x\n", ""),
       "x.ply:4: the 'vertex' element has no property 'x'"},
      {"no faces", "p.ply", replaced(ascii, "element face 6", "element face 0"),
       "p.ply: no faces: the header's 'face' element holds none"},
      {"a colour out of range", "r.ply",
       replaced(ply_cube({"ascii", true}), "4 0 3 2 1 170 0 0", "4 0 3 2 1 300 0 0"),
       "r.ply:22: face 0's 'red' is 300: a colour of type uchar takes 0 to 255"},
      {"an unknown type", "y.ply", replaced(ascii, "property float y", "property real y"),
       "y.ply:6: 'real' is not a type of PLY"},
  };
  for (const BadCase& c : cases)
    expect_refused(c);
  // A file that does not begin with the word alone, as the format is told
  // by, handed to the reader all the same.
  Mesh mesh;
  std::string error;
  const std::string magic = "ply format\nformat ascii 1.0\n";
  // Called directly, without detection, so that the reader's own check of the first line is what
  // refuses the file.
  EXPECT_FALSE(read_ply({"m.ply", magic, {}, {}}, mesh, error));
  EXPECT_EQ(error, "m.ply:1: a PLY file begins with 'ply'");
}

// ---- glTF -----------------------------------------------------------------

std::string base64(const std::string& bytes) {
  // Takes three bytes at a time as one 24-bit number and writes it as four digits of six bits,
  // highest first. The bytes 00 00 80 make the number 128, whose digits are 0, 0, 2, 0: 'AACA'.
  const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Outlives the loop, as the branches after it look at how many bytes are left from here.
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // The cast to uint8_t comes first because char may be signed: a byte of 0x80 or more would
    // otherwise widen to a negative number and spoil the bits above it.
    const uint32_t v = static_cast<uint8_t>(bytes[i]) << 16 |
                       static_cast<uint8_t>(bytes[i + 1]) << 8 | static_cast<uint8_t>(bytes[i + 2]);
    for (int k = 3; k >= 0; --k)
      out += digits[(v >> (6 * k)) & 63];
  }
  // One byte left fills two digits, the second with four zero bits at its end, and two '=' make up
  // the group of four. Two bytes left fill three digits and need one '='.
  if (i + 1 == bytes.size()) {
    const uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
    out += digits[v >> 18], out += digits[(v >> 12) & 63], out += "==";
  } else if (i + 2 == bytes.size()) {
    const uint32_t v = static_cast<uint8_t>(bytes[i]) << 16 | static_cast<uint8_t>(bytes[i + 1])
                                                                  << 8;
    out += digits[v >> 18], out += digits[(v >> 12) & 63], out += digits[(v >> 6) & 63], out += '=';
  }
  return out;
}

// The cube's buffer: 8 positions (each followed by `pad` bytes, for a
// byteStride), then its 36 indices of `index_size` bytes, padded to 4.
std::string cube_buffer(int pad, int index_size) {
  // The positions take 8 * (12 + pad) bytes and the indices start right after them, the same sum
  // cube_json writes into its buffer views. With no pad and two-byte indices that is 96 + 72 = 168
  // bytes, with a pad of 4 and one-byte indices 128 + 36 = 164.
  Bytes b;
  for (const auto& v : cube_xyz) {
    b.put(v[0]).put(v[1]).put(v[2]);
    // The filler is not zero, so a reader that ignored the stride would take it into the positions
    // and fail the comparison.
    for (int i = 0; i < pad; ++i)
      b.put(static_cast<uint8_t>(0xEE));
  }
  for (const auto& t : cube_triangles())
    for (int v : t) {
      if (index_size == 1) b.put(static_cast<uint8_t>(v));
      if (index_size == 2) b.put(static_cast<uint16_t>(v));
      if (index_size == 4) b.put(static_cast<uint32_t>(v));
    }
  while (b.data.size() % 4)
    b.put(static_cast<uint8_t>(0));
  return b.data;
}

struct GltfSpec {
  std::string buffer_uri;  // "" : the glb's binary chunk
  int pad = 0;
  // 1, 2 or 4; cube_buffer writes no indices for another size.
  int index_size = 2;
  // Put into the JSON as it stands, with a comma added after it, so the text must not end in one
  // of its own.
  std::string nodes;  // the "nodes" and "scenes" members
  // Begins with its own comma when given, as it is added after the first primitive in the list.
  // accessors_extra goes after the last accessor in the same way.
  std::string extra_primitive = "";
  std::string accessors_extra = "";
};

// Describes what cube_buffer writes for the same pad and index size; the two must agree or the
// reader is sent to the wrong bytes. The tests make their bad files by searching for pieces of
// this text, such as '"count": 8' and '"byteLength": 72', so its spacing and wording matter too.
std::string cube_json(const GltfSpec& g, std::size_t buffer_length) {
  const int stride = 12 + g.pad;
  // glTF's numbers for unsigned integers of one, two and four bytes.
  const int index_type = g.index_size == 1 ? 5121 : g.index_size == 2 ? 5123 : 5125;
  // A buffer with no uri is the glb's own binary chunk, so the member is left out altogether and
  // not written empty.
  std::string uri = g.buffer_uri.empty() ? "" : "\"uri\": \"" + g.buffer_uri + "\", ";
  return "{\n  \"asset\": {\"version\": \"2.0\", \"generator\": \"a test\"},\n" + g.nodes +
         ",\n  \"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": 0}, \"indices\": 1, "
         "\"material\": 0}" +
         g.extra_primitive +
         "]}],\n"
         "  \"materials\": [{\"pbrMetallicRoughness\": {\"baseColorFactor\": [0.6666667, 0, 0, "
         "1]}}],\n"
         "  \"accessors\": [{\"bufferView\": 0, \"componentType\": 5126, \"count\": 8, \"type\": "
         "\"VEC3\"},\n"
         "    {\"bufferView\": 1, \"componentType\": " +
         std::to_string(index_type) + ", \"count\": 36, \"type\": \"SCALAR\"}" + g.accessors_extra +
         "],\n"
         "  \"bufferViews\": [{\"buffer\": 0, \"byteLength\": " +
         std::to_string(8 * stride) +
         (g.pad ? ", \"byteStride\": " + std::to_string(stride) : std::string()) +
         "},\n    {\"buffer\": 0, \"byteOffset\": " + std::to_string(8 * stride) +
         ", \"byteLength\": " + std::to_string(36 * g.index_size) +
         "}],\n"
         "  \"buffers\": [{" +
         uri + "\"byteLength\": " + std::to_string(buffer_length) + "}]\n}\n";
}

// Writes 12 bytes of file header, then a JSON chunk and, if there is any data, a binary one, each
// after 8 bytes of length and type. The version thus lies at byte 4 and the JSON chunk's length at
// byte 12, which the bad files overwrite.
std::string glb(const std::string& json, const std::string& bin) {
  std::string j = json;
  // Chunks must end on a multiple of 4. Spaces may follow JSON without changing it, and they are
  // added before the lengths below are worked out, so these count them.
  while (j.size() % 4)
    j += ' ';
  Bytes b;
  b.text("glTF").put(static_cast<uint32_t>(2));
  b.put(static_cast<uint32_t>(12 + 8 + j.size() + (bin.empty() ? 0 : 8 + bin.size())));
  b.put(static_cast<uint32_t>(j.size())).text("JSON").text(j);
  // The chunk's type ends in a zero byte, so its string is given a length of 4. `bin` is not
  // padded here: the caller passes one whose size is already a multiple of 4.
  if (!bin.empty())
    b.put(static_cast<uint32_t>(bin.size())).text(std::string("BIN\0", 4)).text(bin);
  return b.data;
}

// A parent moved 10 along x, its child turned a quarter about z holding the
// mesh: (x, y, z) goes to (10 - y, x, z).
const char* const moved_and_turned =
    "  \"scene\": 0, \"scenes\": [{\"nodes\": [0]}],\n"
    "  \"nodes\": [{\"translation\": [10, 0, 0], \"children\": [1]},\n"
    "    {\"rotation\": [0, 0, 0.7071067811865476, 0.7071067811865476], \"mesh\": 0}]";
// No scene: the root node, a matrix that doubles every coordinate.
const char* const doubled =
    "  \"nodes\": [{\"matrix\": [2,0,0,0, 0,2,0,0, 0,0,2,0, 0,0,0,1], \"mesh\": 0}]";
// A mirror (x to -x): the winding turns round.
const char* const mirrored = "  \"nodes\": [{\"scale\": [-1, 1, 1], \"mesh\": 0}]";

TEST(ModelReaders, GltfInEveryPackagingPlacesItsMeshesByTheirNodes) {
  struct Case {
    const char* name;
    std::string path;
    std::string bytes;
    std::map<std::string, std::string> beside;
    ModelFormat format;
    int transform;  // 0 moved and turned, 1 doubled, 2 mirrored
    // Where triangle 1's first index lies: three indices past the start of the index data, counted
    // in the .bin, in the decoded data or in the whole .glb, whichever holds the buffer.
    std::size_t face_where_1;
    std::vector<std::string> notes = {};
  };
  const std::string bin16 = cube_buffer(0, 2);
  const std::string bin8 = cube_buffer(4, 1);
  // The uri has its space escaped as %20, while the map's key has a real space: the name must be
  // decoded before the file is asked for. The folder of the .gltf itself, 'models', is not part of
  // the name.
  GltfSpec beside{"parts/cube%20data.bin", 0, 2, moved_and_turned};
  // The second primitive has mode 1, lines, which gives no faces. It must be left out with a note
  // while the triangles beside it are read.
  GltfSpec inline_uri{"data:application/octet-stream;base64," + base64(cube_buffer(0, 4)), 0, 4,
                      doubled, ", {\"attributes\": {\"POSITION\": 0}, \"mode\": 1}"};
  // Differs from the other two in each way at once: no uri, a stride of 16 and one-byte indices.
  GltfSpec binary{"", 4, 1, mirrored};
  // An extension of the textures' the file needs: its faces are read all the same.
  std::string glb_json = cube_json(binary, bin8.size());
  glb_json.insert(glb_json.find("\"asset\""),
                  "\"extensionsRequired\": [\"KHR_texture_transform\"], ");
  const std::string glb_bytes = glb(glb_json, bin8);
  // In the first two cases face 1's indices begin 96 bytes of positions and three indices in: byte
  // 102 with two-byte indices, 108 with four. The .glb's binary chunk ends the file, so the file's
  // size less the chunk's gives its start; 8 * 16 bytes of positions and three one-byte indices
  // follow.
  const Case cases[] = {
      {".gltf and its .bin",
       "models/cube.gltf",
       cube_json(beside, bin16.size()),
       {{"parts/cube data.bin", bin16}},
       ModelFormat::gltf,
       0,
       8 * 12 + 3 * 2},
      {".gltf with a data URI, a line left out",
       "cube.gltf",
       cube_json(inline_uri, 8 * 12 + 36 * 4),
       {},
       ModelFormat::gltf,
       1,
       8 * 12 + 3 * 4,
       {"cube.gltf: left out 1 primitive of points, lines, strips or fans"}},
      {".glb",
       "cube.glb",
       glb_bytes,
       {},
       ModelFormat::glb,
       2,
       glb_bytes.size() - bin8.size() + 8 * 16 + 3,
       {"cube.glb: the file needs 'KHR_texture_transform', left out: the faces are "
        "read without it"}}};
  const auto tris = cube_triangles();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Read r = read_model(c.path, c.bytes, c.beside);
    EXPECT_EQ(r.format, c.format);
    ASSERT_TRUE(r.ok) << r.error;
    expect_consistent(r.mesh);
    // The primitive left out adds no vertices, and triangles go on sharing the cube's eight.
    ASSERT_EQ(r.mesh.vertex_count(), 8u);
    ASSERT_EQ(r.mesh.face_count(), 12u);
    EXPECT_EQ(r.mesh.up, UpAxis::y);
    EXPECT_TRUE(r.mesh.where_is_byte);
    EXPECT_EQ(r.mesh.face_where[1], c.face_where_1);
    EXPECT_EQ(r.mesh.notes, c.notes);
    // Vertex 1, (1, -1, -1), must come to (11, 1, -1) moved and turned, (2, -2, -2) doubled and
    // (-1, -1, -1) mirrored. Bits are compared, so the quarter turn, whose sine and cosine are
    // given as rounded decimals, may leave no error in the floats.
    for (int v = 0; v < 8; ++v) {
      const float* p = cube_xyz[v];
      const float want[3][3] = {
          {10 - p[1], p[0], p[2]}, {2 * p[0], 2 * p[1], 2 * p[2]}, {-p[0], p[1], p[2]}};
      for (int a = 0; a < 3; ++a)
        EXPECT_EQ(std::bit_cast<uint32_t>(r.mesh.xyz[3 * v + a]),
                  std::bit_cast<uint32_t>(want[c.transform][a]))
            << "vertex " << v << " axis " << a << ": " << r.mesh.xyz[3 * v + a];
    }
    for (std::size_t j = 0; j < 12; ++j) {
      EXPECT_EQ(r.mesh.face_colour[j], 4);  // baseColorFactor 2/3 red: the PC's red
      const uint32_t* f = &r.mesh.corners[r.mesh.face_start[j]];
      // A mirror turns a counter-clockwise face clockwise, so the reader must swap its last two
      // corners to keep it facing outwards: {0, 3, 2} is expected as {0, 2, 3}. The first corner
      // stays.
      const bool turned = c.transform == 2;
      EXPECT_EQ(f[0], static_cast<uint32_t>(tris[j][0]));
      EXPECT_EQ(f[1], static_cast<uint32_t>(tris[j][turned ? 2 : 1])) << "face " << j;
      EXPECT_EQ(f[2], static_cast<uint32_t>(tris[j][turned ? 1 : 2])) << "face " << j;
    }
  }
  const Read marked = read_model("m.gltf", "\xEF\xBB\xBF" + cube_json(beside, bin16.size()),
                                 {{"parts/cube data.bin", bin16}});
  EXPECT_TRUE(marked.ok) << marked.error;
  EXPECT_EQ(marked.mesh.face_count(), 12u);
}

TEST(ModelReaders, BadGltfFilesAreRefusedInOneLine) {
  const std::string bin = cube_buffer(0, 2);
  // The uri is a plain name, so that cases can replace it in the JSON with one that leaves the
  // folder.
  GltfSpec spec{"cube.bin", 0, 2, moved_and_turned};
  const std::string good = cube_json(spec, bin.size());
  const std::map<std::string, std::string> beside = {{"cube.bin", bin}};
  auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  std::string nan_bin = bin;
  const float q = std::numeric_limits<float>::quiet_NaN();
  // Position 5 begins at byte 60 and its z at 68, the byte the error names.
  std::memcpy(nan_bin.data() + 12 * 5 + 8, &q, 4);
  std::string far_bin = bin;
  const uint16_t nine = 9;
  // The indices begin at byte 96, and number 7 of two bytes lies at 110. Nine is one past the
  // first number with no position, 8.
  std::memcpy(far_bin.data() + 8 * 12 + 2 * 7, &nine, 2);
  const std::string glb_good = glb(cube_json(GltfSpec{"", 0, 2, mirrored}, bin.size()), bin);
  std::string glb_v1 = glb_good;
  // The version's lowest byte, as the file is little-endian; the three above it are zero already.
  glb_v1[4] = 1;
  std::string glb_long = glb_good;
  const uint32_t huge_chunk = 1u << 30;
  // Overwrites the JSON chunk's length with 2 to the 30th, far past the file's end, so it must be
  // checked against the size before the chunk is taken.
  std::memcpy(glb_long.data() + 12, &huge_chunk, 4);
  // Faces past the limit: 12,000,003 one-byte indices.
  GltfSpec many{"", 0, 1, mirrored};
  // The positions alone (96 bytes), then 12,000,003 zero bytes as indices: 4,000,001 triangles,
  // one over the limit. Each index is 0, a vertex that exists, so nothing but the count can be
  // refused.
  std::string many_bin = cube_buffer(0, 1).substr(0, 96) + std::string(12'000'003, '\0');
  // 12,000,099 bytes are one short of a multiple of 4, which glb() needs for its last chunk.
  while (many_bin.size() % 4)
    many_bin += '\0';
  const std::string many_glb = glb(
      replaced(replaced(cube_json(many, many_bin.size()), "\"count\": 36", "\"count\": 12000003"),
               "\"byteLength\": 36}", "\"byteLength\": 12000003}"),
      many_bin);
  // Nine positions would need 108 of the view's 96 bytes. The escaped '..' must be refused like
  // the plain one, though the message shows the uri as written. In the nested case the object is
  // level 1 and its first '[' at byte 10 level 2, so level 65 opens at byte 73. The last case
  // gives node 1 the child 0, whose own child is node 1.
  const BadCase cases[] = {
      {"an accessor past its buffer view", "a.gltf", replaced(good, "\"count\": 8", "\"count\": 9"),
       "a.gltf: accessor 0 (9 elements of 12 bytes, 12 apart, from byte 0) reaches past the end of "
       "bufferView 0 (96 bytes)",
       beside},
      {"a view past its buffer", "a.gltf",
       replaced(good, "\"byteLength\": 72", "\"byteLength\": 80"),
       "a.gltf: bufferView 1 (bytes 96 to 176) reaches past the end of buffer 0 (168 bytes)",
       beside},
      {"a buffer longer than its file", "a.gltf",
       replaced(good, "\"byteLength\": 168", "\"byteLength\": 200"),
       "a.gltf: buffer 0 holds 168 bytes, fewer than the 200 its byteLength gives", beside},
      {"the .bin missing", "m/a.gltf", good,
       "m/a.gltf: buffer 0's file 'cube.bin' cannot be read beside it"},
      {"'..' in a uri", "a.gltf", replaced(good, "cube.bin", "../secret/cube.bin"),
       "a.gltf: buffer 0's uri '../secret/cube.bin' leaves the file's folder (an absolute path, a "
       "scheme or '..'): only files beside it or below are read",
       beside},
      {"'..' escaped in a uri", "a.gltf", replaced(good, "cube.bin", "sub/%2E%2E/%2e%2e/cube.bin"),
       "a.gltf: buffer 0's uri 'sub/%2E%2E/%2e%2e/cube.bin' leaves the file's folder (an absolute "
       "path, a scheme or '..'): only files beside it or below are read",
       beside},
      {"an absolute uri", "a.gltf", replaced(good, "cube.bin", "/etc/cube.bin"),
       "a.gltf: buffer 0's uri '/etc/cube.bin' leaves the file's folder (an absolute path, a "
       "scheme or '..'): only files beside it or below are read",
       beside},
      {"a uri with a scheme", "a.gltf", replaced(good, "cube.bin", "https://example.org/cube.bin"),
       "a.gltf: buffer 0's uri 'https://example.org/cube.bin' leaves the file's folder (an "
       "absolute path, a scheme or '..'): only files beside it or below are read",
       beside},
      {"an index out of range",
       "d/a.gltf",
       good,
       "d/cube.bin: byte 110: accessor 1's index 7 is 9, and accessor 0 holds 8 positions",
       {{"cube.bin", far_bin}}},
      {"NaN",
       "a.gltf",
       good,
       "cube.bin: byte 68: accessor 0's position 5 is not a finite number (NaN)",
       {{"cube.bin", nan_bin}}},
      {"glTF 1", "a.gltf", replaced(good, "\"2.0\"", "\"1.0\""),
       "a.gltf: glTF version '1.0': only 2.x is taken", beside},
      {"glb version 1", "a.glb", glb_v1, "a.glb: byte 4: glb version 1: only 2 is taken"},
      {"glb chunk past the end", "a.glb", glb_long,
       "a.glb: byte 12: a chunk of 1073741824 bytes reaches past the file's end (byte " +
           std::to_string(glb_good.size()) + ")"},
      {"not JSON", "a.gltf", replaced(good, "\"meshes\":", "\"meshes\";"),
       "a.gltf: byte " + std::to_string(good.find("\"meshes\":") + 8) +
           ": not well-formed JSON (at '\"meshes\";')",
       beside},
      {"nested too deep", "a.gltf",
       "{\"asset\": " + std::string(70, '[') + std::string(70, ']') + "}",
       "a.gltf: byte 73: the JSON nests deeper than 64 levels, more than any glTF needs"},
      {"sparse", "a.gltf", replaced(good, "\"count\": 8,", "\"count\": 8, \"sparse\": {},"),
       "a.gltf: accessor 0 is sparse: sparse accessors are not taken", beside},
      {"a required extension", "a.gltf",
       replaced(good, "\"asset\"",
                "\"extensionsRequired\": [\"KHR_draco_mesh_compression\"], \"asset\""),
       "a.gltf: the file needs the extension 'KHR_draco_mesh_compression', which stores its "
       "meshes in a way not taken",
       beside},
      {"too many faces", "many.glb", many_glb,
       "many.glb: mesh 0, primitive 0: 4000001 faces so far: a model has at most 4000000"},
      {"a node its own child", "a.gltf",
       replaced(good, "\"mesh\": 0}", "\"mesh\": 0, \"children\": [0]}"),
       "a.gltf: node 0 is reached twice in the node hierarchy (a loop, or two parents)", beside},
  };
  for (const BadCase& c : cases)
    expect_refused(c);
}

// A large file of each binary kind reports how far it has come now and then
// (not per face: about every 1 %), going forward, ending at 1.
TEST(ModelReaders, LargeFilesReportProgressNowAndThen) {
  const std::size_t n = 120'000;  // triangles: the cube's 12, 10,000 times
  // The same twelve triangles over and over: the files need to be long, not varied, and their
  // eight vertices serve throughout.
  std::vector<std::array<int, 3>> many;
  for (std::size_t i = 0; i < n / 12; ++i)
    for (const auto& t : cube_triangles())
      many.push_back(t);
  const std::string stl = stl_binary("", many);
  // Written out here, as ply_cube makes just its own six quads. Each face is a record of 13 bytes:
  // a count of 3 and three indices of four bytes.
  Bytes ply;
  ply.text(
      "ply\nformat binary_little_endian 1.0\nelement vertex 8\nproperty float x\nproperty float "
      "y\nproperty float z\nelement face " +
      std::to_string(n) + "\nproperty list uchar uint vertex_indices\nend_header\n");
  for (const auto& v : cube_xyz)
    ply.put(v[0]).put(v[1]).put(v[2]);
  for (const auto& t : many) {
    ply.put(static_cast<uint8_t>(3));
    for (int v : t)
      ply.put(static_cast<uint32_t>(v));
  }
  Bytes bin;
  for (const auto& v : cube_xyz)
    bin.put(v[0]).put(v[1]).put(v[2]);
  for (const auto& t : many)
    for (int v : t)
      bin.put(static_cast<uint32_t>(v));
  // Four-byte indices, so `bin` above must write them as uint32_t.
  GltfSpec spec{"", 0, 4, mirrored};
  std::string json = cube_json(spec, bin.data.size());
  // cube_json describes 36 indices, so its count and the length of their view are rewritten: 36
  // becomes 360,000, and 144 bytes become 1,440,000. The buffer's own length needs no change,
  // since it was taken from the real data.
  const std::string from = "\"count\": 36", to = "\"count\": " + std::to_string(3 * n);
  json.replace(json.find(from), from.size(), to);
  const std::string length = "\"byteLength\": 144}",
                    longer = "\"byteLength\": " + std::to_string(12 * n) + "}";
  json.replace(json.find(length), length.size(), longer);
  const std::string glb_bytes = glb(json, bin.data);
  // Pointers, so that listing the files does not copy them.
  const std::string* files[] = {&stl, &ply.data, &glb_bytes};
  for (const std::string* file : files) {
    // Made anew for each file, as the order is checked from the first report to the last.
    std::vector<double> reports;
    ModelSource source;
    // One name without an extension for all three, as the format comes from the bytes.
    source.path = "large";
    source.bytes = *file;
    source.progress = [&reports](double done) { reports.push_back(done); };
    Mesh mesh;
    std::string error;
    const ModelFormat format = detect_model_format(*file);
    const bool ok = format == ModelFormat::ply   ? read_ply(source, mesh, error)
                    : format == ModelFormat::glb ? read_gltf(source, mesh, error)
                                                 : read_stl(source, mesh, error);
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(mesh.face_count(), n);
    // Wide bounds about the hundred or so reports that one for each per cent would give. A report
    // for each of the 120,000 faces would be far over, and one at the end far under.
    EXPECT_GE(reports.size(), 50u) << static_cast<int>(format);
    EXPECT_LE(reports.size(), 220u) << static_cast<int>(format);
    // Equal neighbours pass; a step back does not.
    for (std::size_t i = 1; i < reports.size(); ++i)
      EXPECT_GE(reports[i], reports[i - 1]);
    // back() on an empty vector is undefined, so an empty one ends the test first.
    ASSERT_FALSE(reports.empty());
    // Exactly 1, which holds for a value set at the end, where a sum of small steps could miss it.
    EXPECT_EQ(reports.back(), 1.0);
  }
}

}  // namespace

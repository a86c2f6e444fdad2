// A model as a file holds it, before anything is mended or fitted: the one
// form every reader (OBJ, OFF, STL, PLY, glTF) fills and the mending, the
// fit and the colours take. Flat arrays, so that a million faces are a few
// allocations, not a million. Standard library only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

enum class UpAxis : uint8_t { x, y, z };

enum class ModelFormat : uint8_t { obj, off, stl_ascii, stl_binary, ply, gltf, glb, unknown };

struct Mesh {
  // Vertex i is (xyz[3i], xyz[3i + 1], xyz[3i + 2]): for text, the float
  // nearest to the decimal written (C locale); for binary data, the value
  // stored, as a float.
  std::vector<float> xyz;
  // Face j's corners are corners[face_start[j] .. face_start[j + 1]), vertex
  // numbers from 0 in the order the file gives them; face_start has one entry
  // more than there are faces (face_start[0] == 0).
  std::vector<uint32_t> corners;
  std::vector<uint32_t> face_start{0};
  // The colour number 0..15 the file gives face j (by name, number, a
  // material's Kd, PLY's red green blue, glTF's baseColorFactor), or -1.
  std::vector<int8_t> face_colour;
  // Where face j was read: its line (text formats, from 1) or the byte
  // offset of its record (binary data), for messages about it.
  std::vector<uint32_t> face_where;
  bool where_is_byte = false;  // face_where holds byte offsets
  UpAxis up = UpAxis::y;       // the format's own up axis: +Z for STL, +Y for the others
  // One line each of what the reader left out or could not find ("left out
  // 3 line statements", "mtllib: 'x.mtl' not found"), for the user.
  std::vector<std::string> notes;

  std::size_t vertex_count() const { return xyz.size() / 3; }
  std::size_t face_count() const { return face_start.size() - 1; }
};

// How a reader reaches the files its file names (an OBJ's mtllib, a glTF's
// buffers), by a name relative to the file's own folder: true with bytes
// set; false when there is no such file or it cannot be read. Never given a
// name that leaves the folder tree of the file ('..' parts or an absolute
// path are refused by the caller). Empty when the file stands alone.
using OpenBeside = std::function<bool(const std::string& name, std::string& bytes)>;

// How far a long read has come: called now and then with the share done,
// 0..1. May be empty.
using Progress = std::function<void(double done)>;

struct ModelSource {
  std::string path;        // as given, the start of every message
  std::string_view bytes;  // the whole file
  OpenBeside open_beside;  // may be empty
  Progress progress;       // may be empty
};

// The format of a file, told by its content alone (the name is never read).
ModelFormat detect_model_format(std::string_view bytes);

// Each reader fills mesh from source and returns true, or returns false with
// error set to one line: "PATH:LINE: what is wrong" for text, "PATH: byte N:
// what is wrong" for binary data, "PATH: what is wrong" for the file as a
// whole. A reader checks what its format promises (numbers finite, indices
// in range, counts the data holds) and nothing about the shape: that is the
// mending's (mend.h).
bool read_obj(const ModelSource& source, Mesh& mesh, std::string& error);
bool read_off(const ModelSource& source, Mesh& mesh, std::string& error);
bool read_stl(const ModelSource& source, Mesh& mesh, std::string& error);   // ASCII and binary
bool read_ply(const ModelSource& source, Mesh& mesh, std::string& error);   // all three encodings
bool read_gltf(const ModelSource& source, Mesh& mesh, std::string& error);  // .gltf and .glb

// Limits of what loads, checked by every reader as it reads.
constexpr std::size_t max_model_file_bytes = 256u * 1024 * 1024;
constexpr std::size_t max_model_vertices = 4'000'000;
constexpr std::size_t max_model_faces = 4'000'000;
constexpr std::size_t max_face_corners = 65'535;
constexpr std::size_t max_model_corners = 16'000'000;  // all faces' corners together

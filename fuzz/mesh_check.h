// What the model readers' fuzz targets check of every input (fuzz/*_fuzz.cpp
// for STL, PLY and glTF): a refused file leaves one line naming it and an
// empty mesh; a file taken gives a mesh whose arrays agree (every face of one
// corner or more, its corners vertices of the mesh, its colour -1 or a colour
// number, where it was read), its coordinates finite and its counts within
// the limits (launcher/model/mesh.h).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "launcher/model/mesh.h"

namespace fuzz {

inline void check_line(const std::string& text, const std::string& path, const char* what) {
  check(text.rfind(path + ":", 0) == 0, what);
  for (char c : text)
    check(c != '\n' && c != '\r', "a message of more than one line");
}

// The reader's result: ok its return, error its message.
inline void check_mesh(bool ok, const Mesh& mesh, const std::string& error, const std::string& path,
                       std::size_t max_vertices) {
  if (!ok) {
    check_line(error, path, "a refused file without a message naming it");
    check(mesh.face_count() == 0 && mesh.vertex_count() == 0, "a refused file left a mesh");
    return;
  }
  check(error.empty(), "a message with a file taken");
  check(mesh.xyz.size() % 3 == 0, "coordinates not in threes");
  check(mesh.vertex_count() <= max_vertices, "more vertices than the limit");
  check(mesh.face_count() >= 1 && mesh.face_count() <= max_model_faces, "face count");
  check(!mesh.face_start.empty() && mesh.face_start[0] == 0, "face_start[0]");
  check(mesh.face_start.back() == mesh.corners.size(), "face_start's last entry");
  check(mesh.face_colour.size() == mesh.face_count(), "a colour for every face");
  check(mesh.face_where.size() == mesh.face_count(), "a place for every face");
  for (std::size_t j = 0; j < mesh.face_count(); ++j) {
    const std::size_t n = mesh.face_start[j + 1] - mesh.face_start[j];
    check(mesh.face_start[j] < mesh.face_start[j + 1], "a face of no corners");
    check(n <= max_face_corners, "a face of too many corners");
    check(mesh.face_colour[j] >= -1 && mesh.face_colour[j] <= 15 && mesh.face_colour[j] != 0,
          "a colour out of range, or black");
  }
  for (uint32_t c : mesh.corners)
    check(c < mesh.vertex_count(), "a corner beyond the vertices");
  for (float f : mesh.xyz)
    check(std::isfinite(f), "a coordinate not finite");
  for (const std::string& note : mesh.notes)
    check_line(note, path, "a note not naming the file");
}

// Progress that goes back, or past the end, fails the run.
inline Progress checked_progress() {
  return [last = 0.0](double done) mutable {
    check(done >= last && done <= 1, "progress going back or past the end");
    last = done;
  };
}

// The bytes as the file `path` through `read`, its result checked as above
// and its up axis `up`.
template <typename Read>
void read_checked(Read read, const char* path, const uint8_t* data, std::size_t size,
                  std::size_t max_vertices, UpAxis up, const char* wrong_up) {
  ModelSource source;
  source.path = path;
  source.bytes = text(data, size);
  source.progress = checked_progress();
  Mesh mesh;
  std::string error;
  const bool ok = read(source, mesh, error);
  check_mesh(ok, mesh, error, source.path, max_vertices);
  if (ok) check(mesh.up == up, wrong_up);
}

}  // namespace fuzz

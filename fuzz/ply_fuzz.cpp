// libFuzzer target: arbitrary bytes as a PLY file through read_ply
// (launcher/model/ply.cpp), in whichever encoding its header names; what it
// gives is checked by fuzz/mesh_check.h.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/mesh_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  ModelSource source;
  source.path = "fuzz.ply";
  source.bytes = fuzz::text(data, size);
  double last = 0;
  source.progress = [&last](double done) {
    fuzz::check(done >= last && done <= 1, "progress going back or past the end");
    last = done;
  };
  Mesh mesh;
  std::string error;
  const bool ok = read_ply(source, mesh, error);
  fuzz::check_mesh(ok, mesh, error, source.path, max_model_vertices);
  if (ok) fuzz::check(mesh.up == UpAxis::y, "a PLY's up axis not +Y");
  return 0;
}

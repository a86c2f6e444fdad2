// libFuzzer target: arbitrary bytes as an STL file through read_stl
// (launcher/model/stl.cpp), binary or ASCII as its content says; what it
// gives is checked by fuzz/mesh_check.h.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/mesh_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  ModelSource source;
  source.path = "fuzz.stl";
  source.bytes = fuzz::text(data, size);
  double last = 0;
  source.progress = [&last](double done) {
    fuzz::check(done >= last && done <= 1, "progress going back or past the end");
    last = done;
  };
  Mesh mesh;
  std::string error;
  const bool ok = read_stl(source, mesh, error);
  fuzz::check_mesh(ok, mesh, error, source.path, 3 * max_model_faces);
  if (ok) fuzz::check(mesh.up == UpAxis::z, "an STL's up axis not +Z");
  return 0;
}

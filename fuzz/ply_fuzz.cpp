// libFuzzer target: arbitrary bytes as a PLY file through read_ply
// (launcher/model/ply.cpp), in whichever encoding its header names; what it
// gives is checked by fuzz/mesh_check.h.
#include <cstddef>
#include <cstdint>

#include "fuzz/mesh_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::read_checked(read_ply, "fuzz.ply", data, size, max_model_vertices, UpAxis::y,
                     "a PLY's up axis not +Y");
  return 0;
}

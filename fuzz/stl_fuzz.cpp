// libFuzzer target: arbitrary bytes as an STL file through read_stl
// (launcher/model/stl.cpp), binary or ASCII as its content says; what it
// gives is checked by fuzz/mesh_check.h.
#include <cstddef>
#include <cstdint>

#include "fuzz/mesh_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::read_checked(read_stl, "fuzz.stl", data, size, 3 * max_model_faces, UpAxis::z,
                     "an STL's up axis not +Z");
  return 0;
}

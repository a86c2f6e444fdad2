// libFuzzer target: arbitrary bytes as a glTF file, .gltf or .glb, through
// read_gltf (launcher/model/gltf.cpp); what it gives is checked by
// fuzz/mesh_check.h. Its buffers may be in the input (a glb's binary chunk,
// data URIs) or a file beside it: 'cube.bin' is there (a cube's eight
// positions, then its 36 indices of 16 bits), and no other.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/mesh_check.h"

namespace {

std::string cube_bin() {
  static const float xyz[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                  {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
  static const uint16_t index[36] = {0, 3, 2, 0, 2, 1, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                     1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
  std::string out(sizeof xyz + sizeof index, '\0');
  std::memcpy(out.data(), xyz, sizeof xyz);  // little-endian, as the fuzzer's machine is
  std::memcpy(out.data() + sizeof xyz, index, sizeof index);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const std::string bin = cube_bin();
  ModelSource source;
  source.path = "fuzz.gltf";
  source.bytes = fuzz::text(data, size);
  source.open_beside = [](const std::string& name, std::string& bytes) {
    fuzz::check(!name.empty() && name[0] != '/' && name[0] != '\\',
                "open_beside asked for an absolute name");
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = name.find_first_of("/\\", start);
      fuzz::check(name.substr(start, end == std::string::npos ? end : end - start) != "..",
                  "open_beside asked for a name with '..' in it");
      if (end == std::string::npos) break;
      start = end + 1;
    }
    if (name != "cube.bin") return false;
    bytes = bin;
    return true;
  };
  source.progress = fuzz::checked_progress();
  Mesh mesh;
  std::string error;
  const bool ok = read_gltf(source, mesh, error);
  // A message about a buffer's bytes names the buffer's file.
  if (!ok && error.rfind("cube.bin: byte ", 0) == 0) error = "fuzz.gltf" + error.substr(8);
  fuzz::check_mesh(ok, mesh, error, source.path, max_model_vertices);
  if (ok) fuzz::check(mesh.up == UpAxis::y && mesh.where_is_byte, "a glTF's up axis or places");
  return 0;
}

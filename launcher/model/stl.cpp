// STL, binary and ASCII; see mesh.h. Every triangle is taken as the file
// gives it, three vertices of its own (no welding: the mending does that),
// the normal the file gives is left out (the faces' winding says the same),
// and so is the colour some writers put in a binary record's last two bytes.
// STL comes from 3D printing, whose models stand on the XY plane: its up
// axis is +Z.
#include <cmath>
#include <cstring>

#include "launcher/model/mesh.h"
#include "launcher/model/read_support.h"

using namespace model_read;

namespace {

constexpr std::size_t header_bytes = 84;
constexpr std::size_t record_bytes = 50;
// An STL's corners are each face's own until the mending welds them: the
// limit on vertices is then the mending's, and the reader's is three for
// each of the faces a model may have.
constexpr std::size_t max_corners = 3 * max_model_faces;

void start(Mesh& mesh) {
  mesh = Mesh{};
  mesh.up = UpAxis::z;
}

bool read_binary(const ModelSource& source, Mesh& mesh, const Fail& fail) {
  const std::string_view bytes = source.bytes;
  const auto* u = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.size() < header_bytes)
    return fail.at_byte(bytes.size(),
                        "the file ends within the 84 bytes of a binary STL's header (80 bytes "
                        "of its own, then the count of triangles)");
  const uint64_t count = le32(u + 80);
  const uint64_t held = (bytes.size() - header_bytes) / record_bytes;
  if (count > max_model_faces)
    return fail.at_byte(80, std::to_string(count) + " triangles: a model has at most " +
                                std::to_string(max_model_faces) + " faces");
  if (count > held)
    return fail.at_byte(
        bytes.size(), "the file ends after " + plural(held, "triangle", "triangles") + " of the " +
                          std::to_string(count) + " its header gives (byte 80), 50 bytes each");
  if (count == 0) return fail.at_byte(80, "no faces: the header gives 0 triangles");
  const std::size_t n = static_cast<std::size_t>(count);
  const std::size_t rest = bytes.size() - header_bytes - n * record_bytes;
  if (rest > 0)
    mesh.notes.push_back(source.path + ": left out " + plural(rest, "byte", "bytes") +
                         " after the last of the " + std::to_string(n) +
                         " triangles its header gives");
  mesh.where_is_byte = true;
  mesh.xyz.resize(9 * n);
  mesh.corners.resize(3 * n);
  mesh.face_start.resize(n + 1);
  mesh.face_colour.assign(n, -1);
  mesh.face_where.resize(n);
  ProgressEvery progress(source.progress, n);
  float* xyz = mesh.xyz.data();
  for (std::size_t t = 0; t < n; ++t) {
    progress.at(t);
    const std::size_t at = header_bytes + t * record_bytes;
    // The normal (12 bytes) first, then the three corners.
    const unsigned char* p = u + at + 12;
    for (std::size_t k = 0; k < 9; ++k) {
      const uint32_t bits = le32(p + 4 * k);
      float value;
      std::memcpy(&value, &bits, sizeof value);
      if (!std::isfinite(value)) {
        const char* what = std::isnan(value) ? "NaN" : "infinite";
        return fail.at_byte(
            at + 12 + 4 * k,
            std::string("a corner's coordinate is not a finite number (") + what + ")");
      }
      xyz[9 * t + k] = value;
    }
    const auto first = static_cast<uint32_t>(3 * t);
    mesh.corners[3 * t] = first;
    mesh.corners[3 * t + 1] = first + 1;
    mesh.corners[3 * t + 2] = first + 2;
    mesh.face_start[t + 1] = first + 3;
    mesh.face_where[t] = static_cast<uint32_t>(at);
  }
  if (source.progress) source.progress(1.0);
  return true;
}

// solid NAME / facet normal X Y Z / outer loop / vertex X Y Z (three or more)
// / endloop / endfacet ... / endsolid NAME, as many solids as the file holds:
// all of them one model. The words are read as a stream: writers break lines
// differently, and a line's end means nothing more than a space here.
bool read_ascii(const ModelSource& source, Mesh& mesh, const Fail& fail) {
  mesh.where_is_byte = false;
  // A UTF-8 byte-order mark before 'solid' is no word of the file.
  Words words(source.bytes, source.bytes.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0);
  ProgressEvery progress(source.progress, source.bytes.size());
  std::string_view w;
  auto expect = [&](std::string_view want, const char* after) {
    std::string what = quoted(want);
    what += " should follow ";
    what += after;
    if (!words.next(w)) return fail.at_line(words.line(), "the file ends where " + what);
    if (w != want) return fail.at_line(words.line(), what + ", not " + quoted(w));
    return true;
  };
  // A rough count for the arrays: a facet's text is about 250 bytes.
  mesh.xyz.reserve(source.bytes.size() / 250 * 9);
  while (words.next(w)) {
    progress.at(words.offset());
    if (w != "solid")
      return fail.at_line(words.line(), "an ASCII STL holds 'solid' blocks, not " + quoted(w));
    words.skip_line();  // the solid's name, which may hold spaces
    for (;;) {
      if (!words.next(w))
        return fail.at_line(words.line(), "the file ends within a solid: 'endsolid' is missing");
      progress.at(words.offset());
      if (w == "endsolid") {
        words.skip_line();
        break;
      }
      if (w != "facet")
        return fail.at_line(
            words.line(), "a solid holds facets ('facet') up to its 'endsolid', not " + quoted(w));
      const std::size_t line = words.line();
      // The normal: three words, left out (some writers put "nan" there
      // for a triangle of no area; the mending drops those).
      if (!expect("normal", "'facet'")) return false;
      for (int k = 0; k < 3; ++k)
        if (!words.next(w))
          return fail.at_line(words.line(), "the file ends within a facet's normal");
      if (!expect("outer", "a facet's normal") || !expect("loop", "'outer'")) return false;
      const std::size_t first = mesh.vertex_count();
      for (;;) {
        if (!words.next(w))
          return fail.at_line(words.line(), "the file ends within a facet: 'endloop' is missing");
        if (w == "endloop") break;
        if (w != "vertex")
          return fail.at_line(words.line(),
                              "a facet's loop holds its corners ('vertex X Y Z') up to its "
                              "'endloop', not " +
                                  quoted(w));
        if (mesh.vertex_count() == max_corners)
          return fail.at_line(words.line(), "a corner more than the " +
                                                std::to_string(max_corners) +
                                                " a model's faces can have (3 for each face)");
        for (int k = 0; k < 3; ++k) {
          if (!words.next(w)) return fail.at_line(words.line(), "the file ends within a vertex");
          float value = 0;
          std::string why;
          if (!parse_float(w, value, why)) return fail.at_line(words.line(), why);
          mesh.xyz.push_back(value);
        }
      }
      const std::size_t n = mesh.vertex_count() - first;
      if (n < 3)
        return fail.at_line(words.line(),
                            "a facet needs three corners or more, not " + std::to_string(n));
      if (n > max_face_corners)
        return fail.at_line(line, "a facet of " + std::to_string(n) +
                                      " corners: a face has at most " +
                                      std::to_string(max_face_corners));
      if (!expect("endfacet", "'endloop'")) return false;
      if (mesh.face_count() == max_model_faces)
        return fail.at_line(line, "a facet more than the " + std::to_string(max_model_faces) +
                                      " faces a model can have");
      for (std::size_t k = 0; k < n; ++k)
        mesh.corners.push_back(static_cast<uint32_t>(first + k));
      mesh.face_start.push_back(static_cast<uint32_t>(mesh.corners.size()));
      mesh.face_colour.push_back(-1);
      mesh.face_where.push_back(static_cast<uint32_t>(line));
    }
  }
  if (mesh.face_count() == 0) return fail.file("no faces: the file's solids hold no facets");
  if (source.progress) source.progress(1.0);
  return true;
}

}  // namespace

bool read_stl(const ModelSource& source, Mesh& mesh, std::string& error) {
  const Fail fail(source.path, error);
  start(mesh);
  if (!within_file_limit(source, fail)) return false;
  const bool ascii = detect_model_format(source.bytes) == ModelFormat::stl_ascii;
  if (ascii ? read_ascii(source, mesh, fail) : read_binary(source, mesh, fail)) return true;
  start(mesh);
  return false;
}

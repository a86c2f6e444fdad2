// The Wavefront OBJ reader and its MTL files; see mesh.h. One pass over the
// bytes, a line at a time, words taken in place (no copies, no allocation
// per line): a million faces read in about a second.
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "launcher/model/colour.h"
#include "launcher/model/mesh.h"
#include "launcher/model/text.h"

namespace {

// Statements that make something other than faces (lines, points, curves
// and surfaces): left out, counted in one note.
constexpr const char* other_shapes[] = {"l",      "p",    "curv", "curv2", "surf", "vp",
                                        "cstype", "deg",  "bmat", "step",  "parm", "trim",
                                        "hole",   "scrv", "sp",   "end",   "con"};

// Its number in other_shapes, or -1.
int other_shape(std::string_view what) {
  for (std::size_t i = 0; i < std::size(other_shapes); ++i)
    if (what == other_shapes[i]) return static_cast<int>(i);
  return -1;
}

// Both members are references, so a Failure must not outlive the path and the error string it was
// built from. Its at() always returns false, which lets a reader set the message and leave in one
// statement, as in return fail.at(line, why).
struct Failure {
  const std::string& path;
  std::string& error;
  bool at(std::size_t line, const std::string& what) {
    error = path + ":" + std::to_string(line) + ": " + what;
    return false;
  }
};

// A vertex number of a corner: [+-] up to 9 digits, then the end or '/'.
bool corner_number(const char*& at, const char* end, long& value) {
  bool negative = false;
  // Either sign is stepped over here, but only '-' sets negative, so "+7" and "7" give the same
  // value.
  if (at < end && (*at == '-' || *at == '+')) negative = *at++ == '-';
  const char* start = at;
  long v = 0;
  // A tenth digit is let in only so that the test below can tell the number is too long: 999999999
  // is taken, 1000000000 is refused. On success at is left on the first character after the
  // digits, where parse_corner looks for the '/'.
  while (at < end && *at >= '0' && *at <= '9' && at - start < 10)
    v = v * 10 + (*at++ - '0');
  if (at == start || at - start > 9) return false;
  value = negative ? -v : v;
  return true;
}

// v, v/vt, v//vn or v/vt/vn, in whole numbers: v.
bool parse_corner(std::string_view w, long& v) {
  const char* at = w.data();
  const char* end = at + w.size();
  // For "7//3" this reads 7 and stops at the first '/'; the second '/' is then stepped over and 3
  // must run to the end of the word. The numbers after a slash land in other and are dropped, so
  // their form is checked but not their range. "7/" and "7/2/" fail, since corner_number wants at
  // least one digit.
  if (!corner_number(at, end, v)) return false;
  if (at == end) return true;
  if (*at++ != '/') return false;
  long other = 0;
  if (at < end && *at == '/') {
    ++at;
    return corner_number(at, end, other) && at == end;
  }
  if (!corner_number(at, end, other)) return false;
  if (at == end) return true;
  if (*at++ != '/') return false;
  return corner_number(at, end, other) && at == end;
}

// The folder part of path, with its '/', or "" for a bare name.
std::string folder_of(const std::string& path) {
  // "a/b/c.obj" gives "a/b/". read_obj puts this before an MTL file's name so that messages about
  // that file carry its own path.
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// An MTL file's materials: each newmtl's Kd as the nearest colour. A
// material without Kd (or with a spectral or CIE XYZ one) is not entered,
// so that its name keeps its meaning as a colour name.
bool read_mtl(const std::string& path, std::string_view bytes,
              std::unordered_map<std::string, int8_t>& materials, std::string& error) {
  Failure fail{path, error};
  std::string current;
  std::size_t line = 0;
  const char* p = bytes.data();
  const char* const stop = p + bytes.size();
  while (p < stop) {
    ++line;
    const char* eol =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(stop - p)));
    // The last line may lack its newline; it then runs to the end of the bytes.
    if (!eol) eol = stop;
    const char* at = p;
    // p moves to the next line before this one is parsed, so the continue below cannot read the
    // same line twice.
    p = eol < stop ? eol + 1 : stop;
    const std::string_view what = next_word(at, eol);
    if (what == "newmtl") {
      // A newmtl with no name leaves current empty, and the Kd lines after it are then skipped
      // like those before the first newmtl.
      current = std::string(next_word(at, eol));
    } else if (what == "Kd" && !current.empty()) {
      float rgb[3] = {0, 0, 0};
      int n = 0;
      std::string_view w = next_word(at, eol);
      if (w == "spectral" || w == "xyz") continue;
      for (; !w.empty(); w = next_word(at, eol)) {
        // Tested before the parse, because rgb[n] with n == 3 would write past the array.
        if (n == 3)
          return fail.at(line, "Kd takes one number or three (red, green, blue), not more");
        std::string why;
        if (!parse_float(w, rgb[n], why)) return fail.at(line, why);
        ++n;
      }
      if (n == 0) return fail.at(line, "Kd takes one number or three (red, green, blue), not none");
      // A single number is a grey: "Kd 0.5" becomes 0.5 0.5 0.5.
      if (n == 1) rgb[1] = rgb[2] = rgb[0];
      if (n == 2) return fail.at(line, "Kd takes one number or three (red, green, blue), not 2");
      // Values outside 0..1 are taken to the nearer end rather than refused, so 1.5 counts as 1
      // and reaches nearest_colour as 255.
      auto clamp = [](float v) { return v < 0 ? 0.0 : v > 1 ? 1.0 : static_cast<double>(v); };
      materials[current] =
          nearest_colour(clamp(rgb[0]) * 255, clamp(rgb[1]) * 255, clamp(rgb[2]) * 255);
    }
  }
  return true;
}

}  // namespace

bool read_obj(const ModelSource& source, Mesh& mesh, std::string& error) {
  Failure fail{source.path, error};
  // Whatever the caller had in mesh is dropped first. When the read fails later, mesh keeps what
  // was read up to that point, so it is only fit for use after true.
  mesh = Mesh{};
  mesh.up = UpAxis::y;
  std::unordered_map<std::string, int8_t> materials;
  std::vector<std::string> missing;  // the MTL files not found, said in one note
  std::size_t first_missing = 0;
  std::size_t left_out = 0;
  bool seen_other[std::size(other_shapes)] = {};
  // Faces that come before any usemtl keep -1, no colour given.
  int8_t colour = -1;
  std::size_t line = 0;
  const std::string_view bytes = source.bytes;
  const char* p = bytes.data();
  const char* const stop = p + bytes.size();
  // Starting at the first byte makes the first line report 0; after that a report comes at the
  // first line at least 4 MiB further on.
  const char* next_progress = p;
  constexpr std::size_t progress_step = 4 << 20;
  std::string why;
  while (p < stop) {
    ++line;
    if (source.progress && p >= next_progress) {
      source.progress(static_cast<double>(p - bytes.data()) / static_cast<double>(bytes.size()));
      next_progress = p + progress_step;
    }
    const char* eol =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(stop - p)));
    if (!eol) eol = stop;
    const char* at = p;
    const char* const line_end = eol;
    p = eol < stop ? eol + 1 : stop;
    const std::string_view what = next_word(at, line_end);
    if (what.empty()) continue;
    // A continued statement: its last word ends in '\'.
    {
      // A '#' ends the statement for this test, so a '\' inside a trailing comment does not count.
      // The test comes before the statement is told apart, so it also refuses a continued line of
      // a kind that would be left out.
      const char* hash = static_cast<const char*>(
          std::memchr(what.data(), '#', static_cast<std::size_t>(line_end - what.data())));
      const char* last = hash ? hash : line_end;
      while (last > what.data() && is_text_space(last[-1]))
        --last;
      if (last > what.data() && last[-1] == '\\')
        return fail.at(line, "a statement continued on the next line ('\\') is not taken");
    }
    if (what == "v") {
      float xyz[3] = {0, 0, 0};
      std::size_t n = 0;
      for (std::string_view w = next_word(at, line_end); !w.empty(); w = next_word(at, line_end)) {
        float value = 0;
        if (!parse_float(w, value, why)) return fail.at(line, why);
        // Numbers past the third must still parse, but only raise n: "v 1 2 3 0.5 0.5 0.5" stores
        // 1 2 3.
        if (n < 3) xyz[n] = value;
        ++n;
      }
      if (n < 3)
        return fail.at(line,
                       "a vertex takes x, y and z (then w, or a colour, which are left out), not " +
                           plural(n, "number", "numbers"));
      if (mesh.xyz.size() / 3 == max_model_vertices)
        return fail.at(
            line, "a vertex more than the " + count_text(max_model_vertices) + " a model can have");
      mesh.xyz.insert(mesh.xyz.end(), xyz, xyz + 3);
    } else if (what == "f" || what == "fo") {
      if (mesh.face_count() == max_model_faces)
        return fail.at(line,
                       "a face more than the " + count_text(max_model_faces) + " a model can have");
      const std::size_t first = mesh.corners.size();
      // Negative corners count back from the vertices read before this line, so this must be taken
      // now and not at the end of the file.
      const long so_far = static_cast<long>(mesh.xyz.size() / 3);
      for (std::string_view w = next_word(at, line_end); !w.empty(); w = next_word(at, line_end)) {
        long index = 0;
        if (!parse_corner(w, index))
          return fail.at(
              line, quoted(w) + " is not a corner (v, v/vt, v//vn or v/vt/vn, in whole numbers)");
        if (index == 0) return fail.at(line, "vertex 0 does not exist: OBJ counts vertices from 1");
        // With 8 vertices so far, -1 is stored as 7 and -8 as 0, while -9 is refused here. A
        // positive 5 is stored as 4.
        if (index < 0 && so_far + index < 0)
          return fail.at(
              line, "vertex " + std::to_string(index) + " counts back past the first: " +
                        plural(static_cast<std::size_t>(so_far), "vertex comes", "vertices come") +
                        " before this line");
        if (mesh.corners.size() - first == max_face_corners)
          return fail.at(line, "a face of more than " + count_text(max_face_corners) +
                                   " corners: a face has at most " + count_text(max_face_corners));
        if (mesh.corners.size() == max_model_corners)
          return fail.at(line, "a corner more than the " + count_text(max_model_corners) +
                                   " a model's faces can have together");
        // A positive number may name a vertex written later; checked at the end.
        mesh.corners.push_back(index < 0 ? static_cast<uint32_t>(so_far + index)
                                         : static_cast<uint32_t>(index - 1));
      }
      // The end of this face is the start of the next. face_start, face_colour and face_where must
      // grow together, one entry a face. An "f" with no corners is kept as an empty range, for the
      // mending to drop.
      mesh.face_start.push_back(static_cast<uint32_t>(mesh.corners.size()));
      mesh.face_colour.push_back(colour);
      mesh.face_where.push_back(static_cast<uint32_t>(line));
    } else if (what == "usemtl") {
      const std::string_view name = next_word(at, line_end);
      // The lookup happens at this line, so an mtllib has to come before the usemtl that uses it.
      // A material wins over a colour name spelled the same; the result holds for the faces that
      // follow until the next usemtl.
      const auto found = materials.empty() ? materials.end() : materials.find(std::string(name));
      colour = found != materials.end() ? found->second : static_cast<int8_t>(colour_of_name(name));
    } else if (what == "mtllib") {
      for (std::string_view w = next_word(at, line_end); !w.empty(); w = next_word(at, line_end)) {
        const std::string name(w);
        std::string mtl;
        if (!source.open_beside || !source.open_beside(name, mtl)) {
          // A missing MTL file does not stop the read. A name asked for several times is listed
          // once, and first_missing keeps the line of missing[0], the one the note names.
          if (std::find(missing.begin(), missing.end(), name) == missing.end()) {
            if (missing.empty()) first_missing = line;
            missing.push_back(name);
          }
          continue;
        }
        // Materials of several files gather in one map, where a later Kd for the same name
        // replaces the earlier. Unlike a missing file, one that is found but malformed fails the
        // whole read.
        if (!read_mtl(folder_of(source.path) + name, mtl, materials, error)) return false;
      }
    } else if (const int other = other_shape(what); other >= 0) {
      seen_other[other] = true;
      // left_out counts statements while seen_other marks kinds. Words that match no branch, such
      // as vt, vn or g, pass without a note.
      ++left_out;
    }
  }
  // Only now is the full count known. With 8 vertices "f 1 2 9" was stored as 0 1 8, and the 8 is
  // refused here with the face's own line; the message adds 1 back to say vertex 9.
  const std::size_t vertices = mesh.xyz.size() / 3;
  // Numbers that named vertices later in the file.
  for (std::size_t j = 0; j < mesh.face_count(); ++j)
    for (uint32_t k = mesh.face_start[j]; k < mesh.face_start[j + 1]; ++k)
      if (mesh.corners[k] >= vertices)
        return fail.at(mesh.face_where[j], "vertex " + std::to_string(mesh.corners[k] + 1ull) +
                                               " does not exist: the file has " +
                                               plural(vertices, "vertex", "vertices"));
  if (missing.size() == 1)
    mesh.notes.push_back(source.path + ":" + std::to_string(first_missing) + ": mtllib " +
                         quoted(missing[0]) +
                         " is not beside it: its materials' colours are not used");
  else if (missing.size() > 1)
    mesh.notes.push_back(source.path + ":" + std::to_string(first_missing) + ": mtllib " +
                         quoted(missing[0]) + " and " +
                         plural(missing.size() - 1, "other", "others") +
                         " are not beside it: their materials' colours are not used");
  // The kinds are listed in the order of other_shapes, not of the file, each once: three l and one
  // p give "left out 4 statements" and "l, p".
  std::string left_out_kinds;
  for (std::size_t i = 0; i < std::size(other_shapes); ++i)
    if (seen_other[i]) {
      if (!left_out_kinds.empty()) left_out_kinds += ", ";
      left_out_kinds += other_shapes[i];
    }
  if (left_out > 0)
    mesh.notes.push_back(source.path + ": left out " + plural(left_out, "statement", "statements") +
                         " that make no faces: " + left_out_kinds);
  // The share 1 is reported only when the read succeeds; a failure returns before this.
  if (source.progress) source.progress(1.0);
  return true;
}

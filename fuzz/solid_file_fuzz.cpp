// libFuzzer target: arbitrary bytes as a model's file, through the whole
// load (launcher/solid_file.h): the format told by content, its reader, the
// mending, both fits and the colours. The bytes after the first NUL M T L
// NUL, when there is one, are the file beside it that any name reaches (an
// OBJ's MTL), so that MTL files are fuzzed too; without them no name reaches
// a file. A file refused must say why in one line naming it (or the MTL file
// it names); a file taken must be a record the program can run: counts and
// vertex numbers within the tables, no vertex twice in a face, every vertex
// a corner, every edge run once each way when it is closed, convex only when
// closed, finite coordinates (within 1 of the centre with the fit). A model
// taken (convex, or of a few faces) is then loaded and run headless, drawn
// filled and in the net look. Built
// with clang, ASan and UBSan (see fuzz/CMakeLists.txt); any sanitizer report
// or failed check aborts.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/host_display.h"
#include "host/headless/display.h"
#include "launcher/key_script.h"
#include "launcher/reset.h"
#include "launcher/run.h"
#include "launcher/session.h"
#include "launcher/solid_file.h"
#include "pc/graphics.h"
#include "program/driver.h"
#include "program/load.h"
#include "program/scene/model.h"

namespace {

constexpr int32_t max_run_faces = 8;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "solid_file_fuzz: check failed: %s\n", what);
    std::abort();
  }
}

void check_line(const std::string& text, const char* what) {
  check(!text.empty() && text.rfind("fuzz.obj:", 0) == 0, what);
  for (char c : text)
    check(c != '\n' && c != '\r', "a message of more than one line");
}

void check_record(const ObjectModel& model, SolidFit fit) {
  check(model.vertex_count >= 3, "vertex count");
  check(model.face_count >= 1, "face count");
  std::vector<int> used(static_cast<std::size_t>(model.vertex_count), 0);
  for (int i = 0; i < model.vertex_count; ++i) {
    const Vec3& v = model.vertices[i];
    check(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z), "a coordinate");
    if (fit == SolidFit::box)
      check(std::fabs(v.x) <= 1 && std::fabs(v.y) <= 1 && std::fabs(v.z) <= 1,
            "a fitted coordinate beyond 1");
  }
  std::map<std::pair<int, int>, int> edges;
  for (int j = 0; j < model.face_count; ++j) {
    const Face& face = model.faces[j];
    check(face.corner_count >= 3, "corner count");
    check(face.colour >= 0 && face.colour <= 15, "colour");
    std::vector<int> corners(face.corner, face.corner + face.corner_count);
    std::sort(corners.begin(), corners.end());
    check(std::adjacent_find(corners.begin(), corners.end()) == corners.end(),
          "a vertex twice in a face");
    for (int k = 0; k < face.corner_count; ++k) {
      const int a = face.corner[k], b = face.corner[(k + 1) % face.corner_count];
      check(a >= 0 && a < model.vertex_count, "a corner beyond the vertices");
      ++used[static_cast<std::size_t>(a)];
      check(++edges[{a, b}] == 1 || !model.closed, "an edge run the same way twice, closed");
    }
  }
  for (int n : used)
    check(n > 0, "a vertex of no face");
  // Closed: every edge run once each way.
  if (model.closed)
    for (const auto& [edge, count] : edges)
      check(edges.count({edge.second, edge.first}) == 1, "an edge of one face in a closed model");
  check(!model.convex || model.closed, "convex but not closed");
}

// A few frames of the solid in the program: reached with four O presses,
// drawn filled, then in the net look.
void run_solid(const ObjectModel& model) {
  reset_all_state();
  check(program_add_model(model) == builtin_objects, "the first loaded solid's number");
  SessionOptions options;
  std::vector<KeyEvent> keys;
  int64_t stop = 0;
  std::string error;
  check(parse_key_script("1:o 2:o 3:o 4:o 5:r", keys, stop, error), "the fuzzer's own key script");
  options.keys = keys;
  options.frames = 5;
  check(session_begin(options, error), "session_begin");
  HeadlessDisplay headless([] { return session_key_script()->take_next(); });
  host_display_install(&headless);
  check(solids_main() == 0, "the run did not end with status 0");
  host_display_install(nullptr);
  check(!graphics_active(), "graphics still active after the run");
  check(object_index == builtin_objects, "the run left the loaded solid");
  check(vertex_count == model.vertex_count && face_count == model.face_count,
        "the current object is not the loaded solid");
  check(session_end(error), "session_end failed");
  reset_all_state();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size > max_solid_file_bytes) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string beside_bytes;
  constexpr std::string_view mark("\0MTL\0", 5);
  if (const std::size_t at = bytes.find(mark); at != std::string_view::npos) {
    beside_bytes = bytes.substr(at + mark.size());
    bytes = bytes.substr(0, at);
  }
  // Without the mark, no file is beside it: every mtllib is missing.
  const bool any_beside = bytes.size() < size;
  const OpenBeside beside = [&beside_bytes, any_beside](const std::string&, std::string& out) {
    out = beside_bytes;
    return any_beside;
  };
  bool any = false;
  static LoadedModel taken;
  for (SolidFit fit : {SolidFit::none, SolidFit::box}) {
    static LoadedModel model;
    model = LoadedModel{};
    std::vector<std::string> notes;
    std::string error;
    SolidLoad load;
    load.fit = fit;
    if (!parse_solid(bytes, "fuzz.obj", load, beside, model, notes, error)) {
      // Named by the file, or by an MTL file's name as the file gives it.
      const std::string named = error.substr(0, error.find(':'));
      check(
          !error.empty() && (named == "fuzz.obj" || bytes.find("mtllib") != std::string_view::npos),
          "a refused file without a message naming it");
      check(named == "fuzz.obj" || bytes.find(named) != std::string_view::npos,
            "a refusal naming a file the file does not name");
      for (char c : error)
        check(c != '\n' && c != '\r', "a message of more than one line");
      check(notes.empty(), "notes with a refused file");
      continue;
    }
    check(error.empty(), "a message with a file taken");
    check(notes.size() <= 16, "more notes than kinds of note");
    for (const std::string& note : notes)
      check_line(note, "a note not naming the file");
    check_record(model.record(), fit);
    if (!any) taken = model;
    any = true;
  }
  // The run: every convex model (the back-face test alone draws it); of the
  // others, drawn in depth order at a cost by the pixel that is most of a
  // run's, those of up to max_run_faces faces, so that the target keeps its
  // rate of inputs.
  if (any && (taken.convex || taken.face_count() <= max_run_faces)) run_solid(taken.record());
  return 0;
}

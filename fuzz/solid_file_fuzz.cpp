// libFuzzer target: arbitrary bytes as a solid's file, through the OBJ and
// OFF readers and their checks (launcher/solid_file.h) with both fits. A file
// refused must say why in one line naming it; a file taken must be a record
// the program can run: counts and vertex numbers within the tables, every
// edge joined by two faces running it opposite ways, finite coordinates
// (within 1 of the centre with the fit). A solid taken is then loaded and run
// headless for a few frames in every look. Built with clang, ASan and UBSan
// (see fuzz/CMakeLists.txt); any sanitizer report or failed check aborts.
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
    for (int k = 0; k < face.corner_count; ++k) {
      const int a = face.corner[k], b = face.corner[(k + 1) % face.corner_count];
      check(a >= 0 && a < model.vertex_count, "a corner beyond the vertices");
      ++used[static_cast<std::size_t>(a)];
      check(++edges[{a, b}] == 1, "an edge run the same way twice");
    }
  }
  for (const auto& [edge, count] : edges)
    check(edges.count({edge.second, edge.first}) == 1, "an edge of one face only");
  for (int n : used)
    check(n > 0, "a vertex of no face");
}

// A few frames of the solid in the program: reached with four O presses,
// then the net look, outlines only and filled again.
void run_solid(const ObjectModel& model) {
  reset_all_state();
  check(program_add_model(model) == builtin_objects, "the first loaded solid's number");
  SessionOptions options;
  std::vector<KeyEvent> keys;
  int64_t stop = 0;
  std::string error;
  check(parse_key_script("1:o 2:o 3:o 4:o 6:r 8:r 10:t 12:a 14:z", keys, stop, error),
        "the fuzzer's own key script");
  options.keys = keys;
  options.frames = 16;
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
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  bool any = false;
  static LoadedModel taken;
  for (SolidFit fit : {SolidFit::none, SolidFit::box}) {
    static LoadedModel model;
    model = LoadedModel{};
    std::vector<std::string> notes;
    std::string error;
    if (!parse_solid(bytes, "fuzz.obj", fit, model, notes, error)) {
      check_line(error, "a refused file without a message naming it");
      check(notes.empty(), "notes with a refused file");
      continue;
    }
    check(error.empty(), "a message with a file taken");
    check(notes.size() <= 2, "more than two notes");
    for (const std::string& note : notes)
      check_line(note, "a note not naming the file");
    check_record(model.record(), fit);
    if (!any) taken = model;
    any = true;
  }
  if (any) run_solid(taken.record());
  return 0;
}

// A whole run of the program, headless and in process, driven by a key
// script as --keys gives it: the script parsed (a refused one ends there:
// the key_script target has those), its frames folded into the first
// `frame_limit` so that every key is pressed while one input stays within a
// millisecond or two, and the run stopped at its STOP or after its last key.
// Whatever the keys did, the run ends with status 0 and graphics closed, and
// the program's state is one its keys can give.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/headless/display.h"
#include "launcher/key_script.h"
#include "launcher/reset.h"
#include "launcher/run.h"
#include "launcher/session.h"
#include "pc/display.h"
#include "pc/graphics.h"
#include "pc/keyboard.h"
#include "program/driver.h"
#include "program/scene/model.h"

using fuzz::check;

namespace {

// Most frames one input runs; frames after the last key, so that its
// command takes effect.
constexpr int64_t frame_limit = 48;
constexpr int64_t frames_after_keys = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  SessionOptions options;
  int64_t stop = 0;
  std::string error;
  if (!parse_key_script(fuzz::text(data, size), options.keys, stop, error)) return 0;
  int64_t last_key = 0;
  for (KeyEvent& event : options.keys) {
    event.frame = 1 + (event.frame - 1) % frame_limit;
    last_key = std::max(last_key, event.frame);
  }
  options.frames =
      stop != 0 ? std::min(stop, frame_limit) : std::min(last_key + frames_after_keys, frame_limit);

  reset_all_state();
  check(session_begin(options, error), "session_begin refused a key script");
  HeadlessDisplay headless([] { return session_key_script()->take_next(); });
  display_install(&headless);
  const int status = solids_main();
  display_install(nullptr);
  check(status == 0, "the run did not end with status 0");
  check(!graphics_active(), "graphics still active after the run");
  check(page == 0 || page == 1, "page is neither 0 nor 1");
  check(banner_x >= 10 && banner_x <= 320 && (banner_dx == 1 || banner_dx == -1),
        "the banner left its glide");
  check(object_index >= 0 && object_index <= 3, "no such object");
  check(vertex_count == object_model(object_index).vertex_count &&
            face_count == object_model(object_index).face_count,
        "the current object is not the object's model");
  check((wire_mode == 0 && net_mode == 0) || wire_mode == 1, "a look the keys cannot give");
  check(key_buffer_count() >= 0 && key_buffer_count() <= key_buffer_capacity,
        "the key buffer over its size");
  check(session_end(error), "session_end failed");
  reset_all_state();
  return 0;
}

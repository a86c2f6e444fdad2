// The web page's entry points, which the page's script calls: the run's
// steps (launcher/run.h) as the native loop takes them, one frame each time
// the page's frame loop (requestAnimationFrame) has one due, and the
// notice's wait ended by solids_end() once a key is waiting, since the page
// cannot block. The session (launcher/session.h) carries the key script, the
// frame limit and the keys gathered for Share; the page writes no trace,
// screenshot or saved keys through it. Pause, steps and the frame rate are
// the host's (the host's controls in the web back-end keep them, as in the
// window and the terminal): the page asks them between frames and runs none
// while the run holds, so frame numbers and the keys each frame reads are
// those of a run without them. The overlay is the host's too: this fills it
// from the program's state as the trace reports it, and the page draws it
// over the picture, as the window does. The solids the page loads (a chosen
// or dropped file, ?solid=), read and checked by the launcher's own reader as
// --solid's are, are kept here, and each fresh run adds them after its
// reset, as the native launcher adds them before start-up.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/core/host_display.h"
#include "host/core/overlay_painter.h"
#include "host/core/pc_keys.h"
#include "host/web/display.h"
#include "launcher/key_script.h"
#include "launcher/model/blob.h"
#include "launcher/model/mesh.h"
#include "launcher/reset.h"
#include "launcher/run.h"
#include "launcher/session.h"
#include "launcher/trace.h"
#include "pc/graphics.h"
#include "pc/keyboard.h"
#include "program/driver.h"
#include "program/load.h"
#include "program/render/depth.h"
#include "program/scene/model.h"

namespace {

WebDisplay web_display;
int64_t catch_up = 0;   // a link's frame: the page runs the frames up to it unpaced, undrawn
std::string link_text;  // solids_link()'s
HiddenMethod hidden_chosen = HiddenMethod::automatic;  // ?hidden=
std::string error;
std::string status_text;
Overlay overlay;
OverlayPainter overlay_painter;
std::unique_ptr<uint32_t[]> overlay_pixels;  // overlay_room of them
std::size_t overlay_room = 0;
// The solids added so far, as the reader left them: the runs turn their own
// copies in place, so every fresh run starts from these.
// Each as the block of bytes the page handed over (launcher/model/blob.h).
std::string added_solids[max_loaded_models];
int added_count = 0;
std::string solid_bytes;  // the block the page writes the next solid into

}  // namespace

extern "C" {

// ?hidden=: 0 auto, 1 back-face, 2 depth (program/render/depth.h), for the
// runs that start from now on.
EMSCRIPTEN_KEEPALIVE void solids_set_hidden(int method) {
  hidden_chosen = method == 1   ? HiddenMethod::back_face
                  : method == 2 ? HiddenMethod::depth
                                : HiddenMethod::automatic;
}

// A fresh run: every piece of state as at program start, the object it
// starts on (1 and on; 0: the cube), the key script
// (as --keys; its F:STOP or frames, when not 0, stop the run after that frame
// with the picture held), start-up. Returns 0, or 2 for a bad key script and
// 1 when the program cannot start, with solids_error() saying why.
EMSCRIPTEN_KEEPALIVE int solids_start(const char* keys, int frames, int object) {
  reset_all_state();
  web_display.reset();
  error.clear();
  RunPieces run;
  int64_t stop = 0;
  if (!parse_key_script(keys, run.keys, stop, error)) {
    error = "keys: " + error;
    return 2;
  }
  // A link (a script in the compact form) replays a run up to its frame,
  // which then goes on live: its stop is where the page catches up to, not
  // where it stops. With ?frames= the run stops there as ever.
  const bool link = is_compact_key_script(keys) && frames <= 0;
  run.frames = frames > 0 ? frames : link ? 0 : stop;
  catch_up = link ? stop : 0;
  run.gather_keys = true;
  session_begin_run(run);
  host_display_install(&web_display);
  display_set_overlay_source(trace_overlay);
  for (int i = 0; i < added_count; ++i) {
    std::unique_ptr<Face[]> faces;
    ObjectModel record{};
    if (model_view(added_solids[i], faces, record)) program_add_model(record);
  }
  hidden_method = hidden_chosen;
  // The object the run starts on (?object=N, or the first file dropped), as
  // --object sets it: before start-up, not O presses replayed.
  if (object < 0 || object > scene_model_count()) {
    const int files = scene_model_count() - builtin_objects;
    error = "object: '" + std::to_string(object) +
            "' is not an object (1 to 4 the built-in solids" +
            (files > 1   ? ", 5 to " + std::to_string(scene_model_count()) + " the files loaded)"
             : files > 0 ? std::string(", 5 the file loaded)")
                         : std::string(", and no file is loaded)"));
    return 2;
  }
  driver_set_start_object(object > 0 ? object - 1 : 0);
  if (int status = run_begin(); status != 0) {
    error = "the program could not start (status " + std::to_string(status) + ")";
    return status;
  }
  return 0;
}

// The solids added, up to max_loaded_models, in the order the object command
// reaches them: the page writes the n bytes of a model as the reader
// (launcher/web/reader.cpp, the launcher's reader in a wasm of its own, run
// in a worker once a model is first loaded) gives it into
// solids_solid_buffer(n), and solids_solid_take(k) makes it solid k (0 to
// max_loaded_models - 1): 0, or 1 when the bytes are not a whole model of
// this build's form. solids_keep_solids(n) makes the first n those the next
// fresh run adds (0 to max_loaded_models; another n changes nothing).
//
// The memory grows as a model needs it. Room for all that the model takes
// once it is added and run (the block kept, the faces and tables each run
// makes: under three times the block) is asked for at once, before anything
// is taken: a model too large for what the browser gives is refused there,
// with null, rather than failing part-way.
EMSCRIPTEN_KEEPALIVE char* solids_solid_buffer(double n) {
  std::string().swap(solid_bytes);
  if (!(n > 0 && n <= static_cast<double>(max_model_file_bytes))) return nullptr;
  const auto size = static_cast<std::size_t>(n);
  void* room = std::malloc(4 * size);
  if (!room) return nullptr;
  std::free(room);
  solid_bytes.resize(size);
  return solid_bytes.data();
}
// The largest model file the readers take, which the page checks before it
// reads a file at all.
EMSCRIPTEN_KEEPALIVE double solids_max_file_bytes() {
  return static_cast<double>(max_model_file_bytes);
}
EMSCRIPTEN_KEEPALIVE int solids_solid_take(int k) {
  std::unique_ptr<Face[]> faces;
  ObjectModel record{};
  const bool taken = k >= 0 && k < max_loaded_models && model_view(solid_bytes, faces, record);
  if (taken) added_solids[k].swap(solid_bytes);
  std::string().swap(solid_bytes);
  return taken ? 0 : 1;
}
EMSCRIPTEN_KEEPALIVE int solids_max_solids() {
  return max_loaded_models;
}
EMSCRIPTEN_KEEPALIVE void solids_keep_solids(int n) {
  if (n >= 0 && n <= max_loaded_models) added_count = n;
}

// One frame; returns the state after it (launcher/run.h). The exit command
// draws the notice: when a key is already waiting it ends the run at once,
// as getch() would.
EMSCRIPTEN_KEEPALIVE int solids_frame() {
  if (run_state() != RunState::running) return static_cast<int>(run_state());
  const RunState state = run_step();
  if (state == RunState::notice) {
    display().pump();
    if (getch_ready()) return static_cast<int>(run_notice_over());
    display_refresh();  // the notice on show, as getch() shows it before it waits
  }
  return static_cast<int>(state);
}

// The notice's wait is over when a key is waiting: the rest of shut-down.
// Returns the state: still notice when no key is waiting.
EMSCRIPTEN_KEEPALIVE int solids_end() {
  if (run_state() == RunState::notice && getch_ready()) run_notice_over();
  return static_cast<int>(run_state());
}

// A keydown (repeat: the browser's auto-repeat) or keyup; returns what the
// page does with a keydown, page_action() of host/web/keys.h: 0 leave it to
// the browser, 1 delivered, 2 swallowed, 3 fullscreen, 4 screenshot,
// 5 record, 6 the overlay, 7 to 10 the run control. Times are the repeat's
// own clock (now_ms(), which pump() reads too).
EMSCRIPTEN_KEEPALIVE int solids_key(const char* code, const char* key, int mods, int repeat,
                                    int down) {
  if (!down) {
    web_display.key_up(code);
    return 0;
  }
  return web_display.key_down(code, key, static_cast<unsigned>(mods), repeat != 0, now_ms());
}

// What a keydown would be, as solids_key returns it, without acting on it:
// the page asks while its Keys help is open, when no key reaches the program.
EMSCRIPTEN_KEEPALIVE int solids_key_kind(const char* code, const char* key, int mods) {
  return page_action(decide_web_key(code, key, static_cast<unsigned>(mods)));
}

// The rate a page starts at (?fps=), before its first run; 0 unpaced.
EMSCRIPTEN_KEEPALIVE void solids_set_fps(int fps) {
  web_display.start_fps(fps);
}
// The rate now, which Ctrl+F11 and Ctrl+F12 step through the ladder.
EMSCRIPTEN_KEEPALIVE int solids_fps() {
  return web_display.control().fps();
}
// Whether the page must run no frame now (paused, no step due).
EMSCRIPTEN_KEEPALIVE int solids_holding() {
  return web_display.control().holding() ? 1 : 0;
}
// While paused, lets one step's frame through: whether one was due.
EMSCRIPTEN_KEEPALIVE int solids_take_step() {
  return web_display.take_step() ? 1 : 0;
}
// The status line's words: "PAUSED frame N" while paused after the frames
// run so far, and the rate once one has been chosen; "" when neither.
EMSCRIPTEN_KEEPALIVE const char* solids_status() {
  status_text = web_display.control().status(web_display.control().paused() ? run_frames() : -1);
  return status_text.c_str();
}
EMSCRIPTEN_KEEPALIVE int solids_overlay_on() {
  return web_display.overlay_on() ? 1 : 0;
}
// The overlay for the frame last run, drawn by the window's painter over a
// picture of w x h pixels (the page's overlay canvas): its RGBA pixels, 0
// (clear) where nothing is drawn; null for a size past 8192 x 8192.
EMSCRIPTEN_KEEPALIVE const uint32_t* solids_overlay(int w, int h) {
  if (w <= 0 || h <= 0 || w > 8192 || h > 8192) return nullptr;
  overlay.clear();
  if (OverlaySource fill = display_overlay_source()) fill(overlay);
  // Its room kept from one size to the next: a frame allocates nothing.
  const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  if (overlay_room < n) {
    overlay_pixels = std::make_unique<uint32_t[]>(n);
    overlay_room = n;
  }
  std::fill_n(overlay_pixels.get(), n, 0u);
  PixelCanvas canvas(reinterpret_cast<uint8_t*>(overlay_pixels.get()), w * 4, w, h,
                     PixelLayout{0, 8, 16, 0xFF000000u});
  overlay_painter.draw(canvas, PictureRect{0, 0, w, h}, overlay);
  return overlay_pixels.get();
}

// A key from an on-screen button: its character, with the scan code of the
// key that types it.
EMSCRIPTEN_KEEPALIVE void solids_type(int code) {
  web_display.type(static_cast<uint8_t>(code));
}

EMSCRIPTEN_KEEPALIVE void solids_release_keys() {
  web_display.release_keys();
}

// The frame a link's run catches up to before it goes on live (0: none).
EMSCRIPTEN_KEEPALIVE double solids_catch_up() {
  return static_cast<double>(catch_up);
}
// The compact script that replays this run so far: every key that reached
// the buffer, and the frames run as the frame to catch up to; "" when the
// keys cannot be read back (they always can).
EMSCRIPTEN_KEEPALIVE const char* solids_link() {
  std::vector<KeyEvent> events;
  int64_t ignored = 0;
  std::string why;
  if (!parse_key_script(session_gathered_keys(), events, ignored, why) ||
      !compact_key_script(events, run_frames(), link_text, why))
    link_text.clear();
  return link_text.c_str();
}

EMSCRIPTEN_KEEPALIVE int solids_state() {
  return static_cast<int>(run_state());
}
EMSCRIPTEN_KEEPALIVE double solids_frames() {
  return static_cast<double>(run_frames());
}
EMSCRIPTEN_KEEPALIVE const char* solids_error() {
  return error.c_str();
}
EMSCRIPTEN_KEEPALIVE const char* solids_typed() {
  return session_gathered_keys().c_str();
}
EMSCRIPTEN_KEEPALIVE uint32_t solids_presents() {
  return web_display.presents();
}
EMSCRIPTEN_KEEPALIVE const uint32_t* solids_rgba() {
  return web_display.rgba();
}
EMSCRIPTEN_KEEPALIVE const uint8_t* solids_page() {
  return web_display.page();
}
// The 16 colours as 0xRRGGBB, for the page's PNG and GIF files.
EMSCRIPTEN_KEEPALIVE const uint32_t* solids_palette() {
  return ega_palette_rgb;
}

}  // extern "C"

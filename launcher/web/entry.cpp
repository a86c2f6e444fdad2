// The web page's run loop: the entry points that the page's script calls,
// as the native run loop (launcher/run.cpp) calls the program's steps. The
// frame loop itself lives in the page (requestAnimationFrame), which calls
// solids_frame() for each frame that is due; the closing notice's wait is the
// time between solids_frame() reporting the notice and solids_end(), which the
// page calls once a key is waiting. Same steps, in the same order, as the
// native loop: start-up, frames with the scripted keys fed before each, the
// shut-down's first half, the key, its second half, closegraph. The session
// of the native loop is not used: the page has no trace, screenshots or
// saved keys to write, only the key script and the frame limit, which it
// keeps here as the session does. Pause, steps and the frame rate are the
// host's (the host's controls in the web back-end keep them, as in the window
// and the terminal): the page asks them between frames and runs none while
// the run holds, so frame numbers and the keys each frame reads are those of
// a run without them. The overlay is the host's too: this fills it from the
// program's state as the trace reports it, and the page draws it over the
// picture, as the window does. The solids the page loads (a chosen or
// dropped file, ?solid=), read and checked by the launcher's own reader as
// --solid's are, are kept here, and each fresh run adds them after its
// reset, as the native launcher adds them before start-up.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/core/host_display.h"
#include "host/core/overlay_inks.h"
#include "host/core/pc_keys.h"
#include "host/web/display.h"
#include "host/web/overlay.h"
#include "launcher/key_script.h"
#include "launcher/model/blob.h"
#include "launcher/model/mesh.h"
#include "launcher/reset.h"
#include "launcher/trace.h"
#include "pc/fonts/font.h"
#include "pc/graphics.h"
#include "pc/keyboard.h"
#include "program/driver.h"
#include "program/load.h"
#include "program/render/depth.h"
#include "program/scene/model.h"

namespace {

// What the page is told after each call; window.solids.state names them.
enum State : int { running = 0, notice = 1, ended = 2, stopped = 3 };

WebDisplay web_display;
State state = ended;
int64_t frame = 0;
int64_t frame_limit = 0;  // 0: none
int64_t catch_up = 0;     // a link's frame: the page runs the frames up to it unpaced, undrawn
std::string link_text;    // solids_link()'s
HiddenMethod hidden_chosen = HiddenMethod::automatic;  // ?hidden=
std::unique_ptr<KeyScript> script;
std::string error;
std::string typed;  // every key that reached the buffer, as a key script
std::string status_text;
Overlay overlay;
std::vector<int16_t> flat_overlay;
// The solids added so far, as the reader left them: the runs turn their own
// copies in place, so every fresh run starts from these.
// Each as the block of bytes the page handed over (launcher/model/blob.h).
std::string added_solids[max_loaded_models];
int added_count = 0;
std::string solid_bytes;  // the block the page writes the next solid into

// The keyboard's observer: each key with the frame that reads it (as
// --save-keys writes them), so that a run in the page replays headless.
void note_key(uint8_t code, uint8_t scan, int64_t poll) {
  char text[key_event_text_size];
  const std::size_t length = key_event_text(KeyEvent{poll, code, scan}, text);
  typed.append(text, length);
  typed.push_back('\n');
}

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
  frame = 0;
  error.clear();
  state = ended;
  std::vector<KeyEvent> events;
  int64_t stop = 0;
  if (!parse_key_script(keys, events, stop, error)) {
    error = "keys: " + error;
    return 2;
  }
  // A link (a script in the compact form) replays a run up to its frame,
  // which then goes on live: its stop is where the page catches up to, not
  // where it stops. With ?frames= the run stops there as ever.
  const bool link = is_compact_key_script(keys) && frames <= 0;
  frame_limit = frames > 0 ? frames : link ? 0 : stop;
  catch_up = link ? stop : 0;
  script = std::make_unique<KeyScript>(std::move(events));
  typed.clear();
  typed.reserve(1 << 14);
  keyboard_set_observer(note_key);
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
  if (int status = startup(); status != 0) {
    error = "the program could not start (status " + std::to_string(status) + ")";
    return status;
  }
  state = running;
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

// One frame; returns the state after it. The exit command draws the notice:
// when a key is already waiting it ends the run at once, as getch() would.
EMSCRIPTEN_KEEPALIVE int solids_frame() {
  if (state != running) return state;
  ++frame;
  script->feed(frame);
  const bool exit_command = !run_frame();
  if (!exit_command && (frame_limit == 0 || frame < frame_limit)) return state;
  shutdown_begin(exit_command);
  if (exit_command) {
    display().pump();
    if (!getch_ready()) {
      display_refresh();  // the notice on show, as getch() shows it before it waits
      state = notice;
      return state;
    }
  }
  shutdown_finish(exit_command);
  close_graphics();
  state = exit_command ? ended : stopped;
  return state;
}

// The notice's wait is over when a key is waiting: the rest of shut-down.
// Returns the state: still notice when no key is waiting.
EMSCRIPTEN_KEEPALIVE int solids_end() {
  if (state != notice || !getch_ready()) return state;
  shutdown_finish(true);
  close_graphics();
  state = ended;
  return state;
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
  status_text = web_display.control().status(web_display.control().paused() ? frame : -1);
  return status_text.c_str();
}
EMSCRIPTEN_KEEPALIVE int solids_overlay_on() {
  return web_display.overlay_on() ? 1 : 0;
}
// The numbers the flat array below holds at most.
EMSCRIPTEN_KEEPALIVE int solids_overlay_size() {
  return static_cast<int>(flat_overlay.size());
}
// What to draw over the picture for the frame last run, as the flat array
// of host/web/overlay.h.
EMSCRIPTEN_KEEPALIVE const int16_t* solids_overlay() {
  overlay.clear();
  if (OverlaySource fill = display_overlay_source()) fill(overlay);
  flatten_overlay(overlay, flat_overlay);
  return flat_overlay.data();
}
// The overlay's inks as 0xRRGGBB, its shadow after them, and the 8x8 font
// its labels are drawn in.
EMSCRIPTEN_KEEPALIVE const uint32_t* solids_overlay_inks() {
  static uint32_t inks[overlay_ink_count + 1];
  for (int i = 0; i < overlay_ink_count; ++i)
    inks[i] = overlay_ink_rgb[i];
  inks[overlay_ink_count] = overlay_shadow_rgb;
  return inks;
}
EMSCRIPTEN_KEEPALIVE const uint8_t* solids_font() {
  return &default_font_8x8[0][0];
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
  if (!parse_key_script(typed, events, ignored, why) ||
      !compact_key_script(events, frame, link_text, why))
    link_text.clear();
  return link_text.c_str();
}

EMSCRIPTEN_KEEPALIVE int solids_state() {
  return state;
}
EMSCRIPTEN_KEEPALIVE double solids_frames() {
  return static_cast<double>(frame);
}
EMSCRIPTEN_KEEPALIVE const char* solids_error() {
  return error.c_str();
}
EMSCRIPTEN_KEEPALIVE const char* solids_typed() {
  return typed.c_str();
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

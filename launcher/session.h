// A run's surroundings that the program itself knows nothing of: the scripted
// keys, the frame limit, the trace, the screenshots and the keys gathered for
// saving or sharing (the recording hangs on the display: launcher/main.cpp). The run
// loop (launcher/run.cpp) calls the hooks between the program's steps.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "launcher/key_script.h"

// What every run carries, the page's too.
struct RunPieces {
  std::vector<KeyEvent> keys;
  int64_t frames = 0;  // stop cleanly after this frame; 0: no limit
  // Every key that reaches the buffer gathered in memory, one "FRAME:KEY"
  // line each (session_gathered_keys()), for the page's Share; a run that
  // saves them in a file (save_keys) gathers none.
  bool gather_keys = false;
};

struct SessionOptions : RunPieces {
  std::string trace;                                   // path, "-" for standard output; empty: none
  std::vector<std::pair<int64_t, std::string>> shots;  // frame (0: end of start-up), path
  std::string screenshot;                              // the page on show at the end of the run
  bool square = false;  // the pixel shape: recorded in the screenshots
  int upscale = 2;  // the screenshots at the display's shape, N x 640 columns; 0: the exact page
  std::string save_keys;  // where every key that reaches the buffer goes, as a key script
  // With solids loaded: each object's name for the trace, in object order,
  // and the comment lines that the saved keys begin with. Empty without.
  std::vector<std::string> object_names;
  std::vector<std::string> save_keys_notes;
  // Files dropped on the window, taken between frames: loads them and
  // returns true for a fresh run with them (this run then ends after the
  // frame), or says why not and returns false (the run goes on). Empty: drops
  // are left alone.
  std::function<bool(const std::vector<std::string>&)> open_dropped;
  // The trace names the hidden-face method (a solid loaded or --hidden given).
  bool trace_hidden = false;
};

// What the run writes, and the hold and the drops of a back-end that has
// them, as session_outputs.cpp installs it: each hook called at its point of
// the run. false from a frame's hook stops the run after that frame.
struct SessionOutputs {
  bool (*after_frame)(int64_t frame);     // the trace and the screenshots; 0: after start-up
  bool (*between_frames)(int64_t frame);  // past the frame limit: the hold and the drops
  void (*before_close)();                 // the end screenshot
  void (*reset)();                        // an unfinished file goes with its temporary
};

// Sets up the session for the next run, with what it writes; returns false
// with error set when a trace or saved-keys file cannot be opened.
bool session_begin(const SessionOptions& options, std::string& error);
// The pieces every run carries alone, with nothing written and no hold: the
// page's. outputs: the hooks of what the run writes, or none.
void session_begin_run(const RunPieces& pieces, const SessionOutputs* outputs = nullptr);
// The last frame begun.
int64_t session_last_frame();
// Writes the end-of-run screenshot, closes files and puts the saved keys in
// place; returns false with error set when something could not be written.
bool session_end(std::string& error);

// Called by the run loop: after start-up (frame 0), before each frame, after each.
void session_after_startup();
void session_before_frame(int64_t frame);
bool session_after_frame(int64_t frame);  // false: stop the run here; holds while paused
// Called by the run loop at the end of a run, after the shut-down and before
// closegraph (the end screenshot).
void session_before_close();
// Whether the run ended for a fresh run with files dropped (open_dropped
// said so); the launcher then starts it (launcher/main.cpp).
bool session_fresh_run_due();
// The window's title for the object on show, the title source
// (host/core/host_display.h): "solids — spider.obj" with solids loaded, else
// "solids". Allocates nothing.
const char* session_object_title();
// The scripted keys of the session, for a back-end that takes keys from them
// when the program waits (headless).
KeyScript* session_key_script();
// The keys gathered so far (RunPieces::gather_keys).
const std::string& session_gathered_keys();

// The session as before the first run, the saved keys' too: an unfinished
// trace or saved-keys file is dropped with its temporary. The launcher's reset
// (launcher/reset.h); session_begin() calls it too.
void session_reset();

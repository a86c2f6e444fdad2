// The run loop. The program knows nothing of frame limits, traces or
// screenshots: the session's hooks run here, between the program's steps.
#include "launcher/run.h"

#include <cstdint>

#include "launcher/session.h"
#include "pc/display.h"
#include "program/driver.h"

int solids_main() {
  if (int status = startup(); status != 0) return status;
  session_after_startup();
  for (int64_t frame = 1;; ++frame) {
    session_before_frame(frame);
    const bool exit_command = !run_frame();
    if (exit_command || !session_after_frame(frame) || quit_requested()) {
      shutdown_begin(exit_command);
      shutdown_finish(exit_command);
      session_before_close();
      close_graphics();
      break;
    }
  }
  return quit_requested() ? quit_status() : 0;
}

// The run's steps. The program knows nothing of frame limits, traces or
// screenshots: the session's hooks run here, between the program's steps.
#include "launcher/run.h"

#include "launcher/session.h"
#include "pc/display.h"
#include "program/driver.h"

namespace {

struct Run {
  RunState state = RunState::ended;
  int64_t frame = 0;
};

Run run;

// The last of every run: after the shut-down, the end screenshot, then
// closegraph.
RunState close_run(RunState state) {
  session_before_close();
  close_graphics();
  return run.state = state;
}

}  // namespace

int run_begin() {
  run = Run{};
  if (int status = startup(); status != 0) return status;
  session_after_startup();
  run.state = RunState::running;
  return 0;
}

RunState run_step() {
  if (run.state != RunState::running) return run.state;
  const int64_t frame = ++run.frame;
  session_before_frame(frame);
  const bool exit_command = !run_frame();
  // The frame of the exit command stopped before it was shown: no trace.
  if (!exit_command && session_after_frame(frame) && !quit_requested()) return run.state;
  shutdown_begin(exit_command);
  if (exit_command) return run.state = RunState::notice;
  shutdown_finish(false);
  return close_run(RunState::stopped);
}

RunState run_notice_over() {
  if (run.state != RunState::notice) return run.state;
  shutdown_finish(true);
  return close_run(RunState::ended);
}

RunState run_state() {
  return run.state;
}

int64_t run_frames() {
  return run.frame;
}

int solids_main() {
  if (int status = run_begin(); status != 0) return status;
  while (run_step() == RunState::running) {
  }
  run_notice_over();
  return quit_requested() ? quit_status() : 0;
}

void run_reset() {
  run = Run{};
}

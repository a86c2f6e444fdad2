// The run: the program's start-up, its frames and its shut-down, with the
// session's hooks between them (launcher/session.h), as steps. The native
// loop (solids_main) takes them one after the other; the page
// (launcher/web/entry.cpp) takes one frame a callback of the browser's and
// ends the notice's wait once a key is waiting, since it cannot block.
#pragma once

#include <cstdint>

// Where a run is; the page's script reads the numbers (window.solids.state).
enum class RunState : int {
  running = 0,  // a frame is due
  notice = 1,   // the exit command drew the closing notice: its key is due (run_notice_over)
  ended = 2,    // the notice's key read, graphics closed; or never started
  stopped = 3,  // stopped from outside (the frame limit, a failed write, a drop, a quit),
                // graphics closed with the last picture left as it was
};

// Start-up and the session's frame 0 (its screenshots). Returns 0, the run
// then running, or start-up's exit status.
int run_begin();
// One frame, the session's keys fed before it and its trace, screenshots,
// limit and hold after it. Returns the state after it: running, notice, or
// stopped (the rest of the shut-down done).
RunState run_step();
// The notice's key read (getch(): it waits where the back-end can; the page
// calls this once a key is waiting), the rest of the shut-down, the session's
// end screenshot and closegraph. Returns ended; changes nothing unless the
// state is notice.
RunState run_notice_over();

RunState run_state();
// The frames begun so far in this run (the frame the run is at).
int64_t run_frames();

// The native loop: every step until the run ends. Returns the exit status.
int solids_main();

// The run as before its start (the launcher's reset, launcher/reset.h).
void run_reset();

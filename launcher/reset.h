// Putting every program-wide state back as it is at program start, room by
// room: for whatever runs the program more than once in one process (the web
// page's fresh run, the tests, the benchmarks and the fuzzer). The native
// program runs once and never calls it.
//
// One reset a room, beside that room's state, each calling the resets of its
// parts, which live beside theirs:
//   run_reset()      launcher/run.h       the run's state and frame count
//   session_reset()  launcher/session.h   the session and the keys gathered
//   host_reset()     host/reset.h         what the host keeps beyond a run
//   program_reset()  program/reset.h      the driver, the scene, the projection
//   pc_reset()       pc/reset.h           graphics, keyboard, rand, display
// in that order, from the outermost room in: a room's reset may still use the
// rooms below it, as they are, before they are reset themselves (the
// driver's gives back the banner image through the PC's free). A new piece of
// program-wide state is reset where it is declared. RunAfterRunTest
// (tests/soak_test.cpp) runs the program run after run in one process and
// fails when what one run leaves behind changes the next.
#pragma once

void reset_all_state();

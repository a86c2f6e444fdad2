// Putting the whole program back as it is at program start: the driver state,
// the models and the current object, the eye and the look flags, the rotation
// step and the scratch vectors, the three generations of screen points. For
// whatever runs the program more than once in one process: the web page's
// fresh run, the tests, the benchmarks and the fuzzer (launcher/reset.h calls
// it). The program itself never resets: start-up gives the driver state its
// start values and loads the cube, but leaves the models, the eye and the
// look flags as the last run left them.
//
// Each part's own reset lives beside its state, so that a variable added to a
// part is reset where it is declared; this calls them all.
#pragma once

void program_reset();

// Putting the whole PC back as it is at power-on: the graphics service (its
// registrations, pages and drawing state), the keyboard buffer, the run-time
// library's rand and the display contract (the back-end installed, the frame
// sink, the overlay source, a quit request). For whatever runs the program
// more than once in one process: the web page's fresh run, the tests, the
// benchmarks and the fuzzer (launcher/reset.h calls it).
//
// Each service's own reset lives beside its state, so that a variable added
// to a service is reset where it is declared; this calls them all.
#pragma once

void pc_reset();

// Putting the host's program-wide state back as it is at program start, for
// whatever runs the program more than once in one process (launcher/reset.h
// calls it). The back-ends are objects that whoever holds one makes or resets
// for each run; what outlives a run here is the host display installed with its overlay
// source, and the quit signals' count. Each
// part's own reset lives beside its state; this calls them all.
#pragma once

void host_reset();

// The frame trace: one JSON object per line for every frame shown, with the
// driver state, the current object's vertices, the visible flags and the three
// generations of screen points. Floats are printed so that they read back as
// the same 32-bit float.
#pragma once

#include <cstdint>
#include <cstdio>

#include "host/core/overlay.h"

void trace_frame(std::FILE* out, int64_t frame);

// The overlay of the page on show, from the same state as the trace line of
// its frame: each vertex's screen point (screen_now) with its number in
// yellow; each face's outline through those points with its number, green
// when the back-face test keeps it and red when it culls it; the box erased
// on this page (around screen_old) in cyan and the box of this frame's
// points in orange; in the top left corner the command in force, the
// rotation speed, the size factor and the eye, named and written as in the
// trace, and what the inks mean. Allocates nothing.
void trace_overlay(Overlay& overlay);

// The frame trace: one JSON object per line for every frame shown, with the
// driver state, the current object's vertices, the visible flags and the three
// generations of screen points. Floats are printed so that they read back as
// the same 32-bit float.
#pragma once

#include <cstdint>
#include <cstdio>

void trace_frame(std::FILE* out, int64_t frame);

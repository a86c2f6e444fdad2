// Drawing the current object's faces on the active page in the look that
// wire_mode and net_mode choose: filled, outlines, or outlines with the hidden
// faces dashed behind them.
#pragma once

#include "program/scene/model.h"

void draw_face(const Face& face);
void draw_faces();

// Room for faces of up to `corners` corners: called when a model is added
// (program_add_model), never while the program runs.
void faces_reserve(int32_t corners);
void faces_reset();  // back to the built-in solids' room (program_reset() calls it)

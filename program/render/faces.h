// Drawing the current object's faces on the active page in the look that
// wire_mode and net_mode choose: filled, outlines, or outlines with the hidden
// faces dashed behind them.
#pragma once

#include "program/scene/model.h"

void draw_face(const Face& face);
void draw_faces();

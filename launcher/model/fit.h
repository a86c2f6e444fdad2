// The fit of a model to the screen, and the colours of faces the file gives
// none. Standard library only.
#pragma once

#include "launcher/model/mesh.h"

// Centred on the middle of its bounding box, the largest distance of a
// coordinate from that middle then 1, in double from the file's floats and
// rounded once to float; turned so that the file's up axis (+X, +Y or +Z) is
// up on the screen, whose y runs downward, and the axis before it in the
// turn (for +Y up, +Z; for +Z up, -Y; for +X up, +Z) towards the viewer.
// Every turn is a rotation, which keeps the winding. A model of one point
// is left as it is.
void fit_mesh(Mesh& mesh, UpAxis up);

// Each face without a colour (face_colour -1) takes the colour of the
// built-in cube's face that looks the same way: the way among the six axis
// directions nearest to its normal, in the coordinates as they now are
// (after the fit: up on the screen is -y, towards the viewer -z).
void colour_by_direction(Mesh& mesh);

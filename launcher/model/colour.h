// Colours a model file gives, as the program's colour numbers: the nearest of
// the 15 EGA colours that are not black (black is the screen's own).
#pragma once

#include <cstdint>

// r, g and b on the scale 0..255 (a PLY's uchar, or a fraction times 255).
// Nearest by the squared distance in RGB; ties go to the lower number.
int8_t nearest_colour(double r, double g, double b);

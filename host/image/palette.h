// The EGA palette seen from outside colour numbers: the nearest colour number
// of any RGB colour (for 16-colour terminals and for pictures not written indexed).
#pragma once

#include <cstdint>

// The nearest EGA colour number of 0xRRGGBB, by squared distance; ties go to
// the lower number.
int nearest_ega(uint32_t rgb);

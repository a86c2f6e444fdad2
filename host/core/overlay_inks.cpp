// The overlay's colours; see overlay_inks.h.
#include "host/core/overlay_inks.h"

const uint32_t overlay_ink_rgb[overlay_ink_count] = {
    0xFFD21E,  // yellow
    0x3CDC5A,  // green
    0xFF3C46,  // red
    0x3CC8FF,  // cyan
    0xFF9628,  // orange
    0xF0F0DC,  // white
};

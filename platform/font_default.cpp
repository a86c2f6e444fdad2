// PLACEHOLDER: the 8x8 font is being designed.
#include "platform/font.h"

const uint8_t default_font_8x8[256][8] = {};

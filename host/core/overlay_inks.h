// The colours the back-ends draw an overlay (overlay.h) in, the same in the
// window and the web page: none of them one of the 16 colours of the palette,
// nor the shadow under lines and text.
#pragma once

#include <cstdint>

#include "host/core/overlay.h"

// 0xRRGGBB of each ink, in OverlayInk's order.
extern const uint32_t overlay_ink_rgb[overlay_ink_count];
constexpr uint32_t overlay_shadow_rgb = 0x141414;

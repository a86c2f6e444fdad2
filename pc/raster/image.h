// Captured images for getimage()/putimage(): the buffer layout and the copies
// between buffers and pages. Depends on graphics.h only. An image is at most
// 65535 pixels on each side (its header holds 16-bit sizes).
#pragma once

#include <cstdint>

namespace gfx {

// Buffer layout: bytes 0-1 the width and bytes 2-3 the height in pixels, each
// 16 bits little-endian, then height rows of width bytes, top row first, each
// byte a colour number 0..15.
constexpr long long image_header_bytes = 4;
constexpr long long image_max_side = 65535;

// Bytes for the rectangle with corners (l, t) and (r, b), both included, in
// any order; 0 when a side is longer than image_max_side.
unsigned image_size(long long l, long long t, long long r, long long b);
// Copies the rectangle from the page into the buffer (image_size bytes);
// pixels off the screen read as 0. Writes nothing when image_size is 0.
void get_image(const uint8_t* page, long long l, long long t, long long r, long long b,
               void* buffer);
// Puts the image with its top-left pixel at (x, y), clipped to the screen,
// combining each pixel with the page by op (COPY_PUT .. NOT_PUT). The buffer
// must be one that get_image filled. Returns false for an op it does not know.
bool put_image(uint8_t* page, long long x, long long y, const void* buffer, int op);

}  // namespace gfx

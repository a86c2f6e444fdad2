// Captured images: getimage() into our own buffer layout (image.h) and
// putimage() back with the five combining operations, clipped at every edge.
// Depends on graphics.h for the screen size and the operation numbers.
#include "pc/raster/image.h"

#include <algorithm>
#include <cstring>

#include "pc/graphics.h"

namespace gfx {

namespace {

// Gives both side lengths with the end pixels counted, whichever corner comes first: columns 10
// and 3 give 10 - 3 + 1 = 8. A side is therefore at least 1, which leaves 0 free as image_size's
// refusal.
void sides(long long l, long long t, long long r, long long b, long long& width,
           long long& height) {
  width = (r >= l ? r - l : l - r) + 1;
  height = (b >= t ? b - t : t - b) + 1;
}

}  // namespace

unsigned image_size(long long l, long long t, long long r, long long b) {
  long long width = 0, height = 0;
  sides(l, t, r, b, width, height);
  // Each side is tested before the two are multiplied, which keeps the product within range.
  if (width > image_max_side || height > image_max_side) return 0;
  // At most 4 + 65535 * 65535 bytes, which fits in 32 bits.
  return static_cast<unsigned>(image_header_bytes + width * height);
}

void get_image(const uint8_t* page, long long l, long long t, long long r, long long b,
               void* buffer) {
  // Past this check both sides are 1..65535, so the two header bytes for each hold it whole: a
  // width of 320 is stored as 64, 1.
  if (buffer == nullptr || image_size(l, t, r, b) == 0) return;
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  const long long width = r - l + 1, height = b - t + 1;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  out[0] = static_cast<uint8_t>(width & 0xFF);
  out[1] = static_cast<uint8_t>(width >> 8);
  out[2] = static_cast<uint8_t>(height & 0xFF);
  out[3] = static_cast<uint8_t>(height >> 8);
  uint8_t* rows = out + image_header_bytes;
  // Must come before the early return below: the copy reaches only the visible part, and a
  // rectangle wholly off the screen still has to leave a complete image of zeros.
  std::memset(rows, 0, static_cast<size_t>(width * height));
  // The part of the rectangle on the screen, in screen and in image columns.
  const long long x0 = std::max(l, 0LL), x1 = std::min(r, static_cast<long long>(screen_width - 1));
  const long long y0 = std::max(t, 0LL),
                  y1 = std::min(b, static_cast<long long>(screen_height - 1));
  if (x0 > x1 || y0 > y1) return;
  // Buffer rows are spaced by the full width, not the clipped one. With l = -5 and r = 14, 15
  // bytes go in from image column 5.
  for (long long y = y0; y <= y1; ++y)
    std::memcpy(rows + (y - t) * width + (x0 - l), page + y * screen_width + x0,
                static_cast<size_t>(x1 - x0 + 1));
}

bool put_image(uint8_t* page, long long x, long long y, const void* buffer, int op) {
  if (op < COPY_PUT || op > NOT_PUT) return false;
  if (buffer == nullptr) return true;
  const uint8_t* in = static_cast<const uint8_t*>(buffer);
  // A stored side of 0 puts the last column or row before the first, so nothing is drawn.
  const long long width = in[0] | (in[1] << 8), height = in[2] | (in[3] << 8);
  const uint8_t* rows = in + image_header_bytes;
  const long long x0 = std::max(x, 0LL);
  const long long x1 = std::min(x + width - 1, static_cast<long long>(screen_width - 1));
  const long long y0 = std::max(y, 0LL);
  const long long y1 = std::min(y + height - 1, static_cast<long long>(screen_height - 1));
  if (x0 > x1 || y0 > y1) return true;
  const size_t count = static_cast<size_t>(x1 - x0 + 1);
  for (long long row = y0; row <= y1; ++row) {
    // Skips the pixels clipped off the left and top: at x = -3 each row is read from image column
    // 3.
    const uint8_t* src = rows + (row - y) * width + (x0 - x);
    uint8_t* dst = page + row * screen_width + x0;
    switch (op) {
      case COPY_PUT:
        std::memcpy(dst, src, count);
        break;
      case XOR_PUT:
        // Putting the same image twice at one place restores the page.
        for (size_t i = 0; i < count; ++i)
          dst[i] ^= src[i];
        break;
      case OR_PUT:
        for (size_t i = 0; i < count; ++i)
          dst[i] |= src[i];
        break;
      case AND_PUT:
        for (size_t i = 0; i < count; ++i)
          dst[i] &= src[i];
        break;
      case NOT_PUT:
        // The old pixel is ignored; the mask keeps the inverted colour in 0..15, so 5 becomes 10.
        for (size_t i = 0; i < count; ++i)
          dst[i] = static_cast<uint8_t>(~src[i] & 0x0F);
        break;
    }
  }
  return true;
}

}  // namespace gfx

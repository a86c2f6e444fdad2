// The nearest EGA colour; see image_palette.h.
#include "host/image/palette.h"

#include "pc/graphics.h"

// Sums the squared red, green and blue differences to each of the 16 palette entries and keeps the
// smallest. The negative best_d lets entry 0 in first; bits above the low 24 are ignored.
int nearest_ega(uint32_t rgb) {
  const long r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  int best = 0;
  long best_d = -1;
  for (int i = 0; i < 16; ++i) {
    const long dr = static_cast<long>((ega_palette_rgb[i] >> 16) & 0xFF) - r;
    const long dg = static_cast<long>((ega_palette_rgb[i] >> 8) & 0xFF) - g;
    const long db = static_cast<long>(ega_palette_rgb[i] & 0xFF) - b;
    const long d = dr * dr + dg * dg + db * db;
    if (best_d < 0 || d < best_d) {
      best = i;
      best_d = d;
    }
  }
  return best;
}

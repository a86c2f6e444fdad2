// The nearest EGA colour but black; see colour.h.
#include "launcher/model/colour.h"

#include "pc/graphics.h"

int8_t nearest_colour(double r, double g, double b) {
  int best = 1;
  // No squared distance is negative, so -1 means nothing measured yet: colour 1 is taken first,
  // and later only a strictly smaller distance replaces it.
  double best_d = -1;
  for (int i = 1; i < 16; ++i) {
    const double dr = ((ega_palette_rgb[i] >> 16) & 0xFF) - r;
    const double dg = ((ega_palette_rgb[i] >> 8) & 0xFF) - g;
    const double db = (ega_palette_rgb[i] & 0xFF) - b;
    const double d = dr * dr + dg * dg + db * db;
    if (best_d < 0 || d < best_d) {
      best = i;
      best_d = d;
    }
  }
  return static_cast<int8_t>(best);
}

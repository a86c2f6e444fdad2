// Floor spans; see floor.h.
#include "bench/floor.h"

#include <algorithm>

#include "pc/graphics.h"

// Builds the span lists that write_spans replays, one from a finished picture and one from a
// rectangle. Pixels of colour 0 get no span, so a list taken from a picture reproduces it only on
// a page that is already blank there.
std::vector<Span> lit_runs(const uint8_t* page) {
  std::vector<Span> spans;
  for (int y = 0; y < screen_height; ++y) {
    const uint8_t* row = page + y * screen_width;
    int x = 0;
    while (x < screen_width) {
      if (row[x] == 0) {
        ++x;
        continue;
      }
      int start = x;
      while (x < screen_width && row[x] == row[start])
        ++x;
      spans.push_back(Span{y * screen_width + start, x - start, row[start]});
    }
  }
  return spans;
}

std::vector<Span> rect_spans(int left, int top, int right, int bottom, uint8_t colour) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, screen_width - 1);
  bottom = std::min(bottom, screen_height - 1);
  std::vector<Span> spans;
  // A box wholly off screen yields no spans: left 700, right 800 clips to 700 and 639, which fails
  // left <= right.
  for (int y = top; y <= bottom && left <= right; ++y)
    spans.push_back(Span{y * screen_width + left, right - left + 1, colour});
  return spans;
}

long long span_pixels(const std::vector<Span>& spans) {
  long long n = 0;
  for (const Span& s : spans)
    n += s.length;
  return n;
}

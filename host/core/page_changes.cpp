// The changed rectangles of a page; see page_changes.h.
#include "host/core/page_changes.h"

#include <algorithm>
#include <cstring>

namespace {

// The first column from the left where two rows differ (they do somewhere),
// eight at a time.
int first_difference(const uint8_t* a, const uint8_t* b, int width) {
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    uint64_t u, v;
    std::memcpy(&u, a + x, 8);
    std::memcpy(&v, b + x, 8);
    if (u != v) return x + __builtin_ctzll(u ^ v) / 8;  // little-endian: the first byte is low
  }
  while (a[x] == b[x])
    ++x;
  return x;
}

// The last column where they differ.
int last_difference(const uint8_t* a, const uint8_t* b, int width) {
  int x = width;
  for (; x >= 8; x -= 8) {
    uint64_t u, v;
    std::memcpy(&u, a + x - 8, 8);
    std::memcpy(&v, b + x - 8, 8);
    if (u != v) return x - 1 - __builtin_clzll(u ^ v) / 8;
  }
  do
    --x;
  while (a[x] == b[x]);
  return x;
}

// Adds a band below the others; with no room left, the two bands with the
// fewest rows between them become one first.
void add_band(PageChanges& changes, const PageRect& band) {
  if (changes.count == PageChanges::max_rects) {
    int nearest = 0, least_gap = -1;
    for (int i = 0; i + 1 < changes.count; ++i) {
      const PageRect& a = changes.rects[i];
      int gap = changes.rects[i + 1].y - (a.y + a.h);
      if (least_gap < 0 || gap < least_gap) {
        least_gap = gap;
        nearest = i;
      }
    }
    const PageRect& last = changes.rects[changes.count - 1];
    if (band.y - (last.y + last.h) < least_gap) {
      // The new band is nearer the last one than any two others are.
      nearest = changes.count - 1;
    }
    PageRect& a = changes.rects[nearest];
    const PageRect& b = nearest + 1 < changes.count ? changes.rects[nearest + 1] : band;
    const int left = std::min(a.x, b.x), right = std::max(a.x + a.w, b.x + b.w);
    a = PageRect{left, a.y, right - left, b.y + b.h - a.y};
    if (nearest + 1 == changes.count) return;  // the band is in
    for (int i = nearest + 1; i + 1 < changes.count; ++i)
      changes.rects[i] = changes.rects[i + 1];
    --changes.count;
  }
  changes.rects[changes.count++] = band;
}

}  // namespace

void find_page_changes(const uint8_t* before, const uint8_t* after, int width, int height,
                       PageChanges& changes) {
  changes.count = 0;
  bool open = false;
  PageRect band{0, 0, 0, 0};
  int left = 0, right = 0;  // the band's columns [left, right)
  for (int y = 0; y < height; ++y) {
    const uint8_t* a = before + static_cast<size_t>(y) * width;
    const uint8_t* b = after + static_cast<size_t>(y) * width;
    if (std::memcmp(a, b, static_cast<size_t>(width)) == 0) continue;
    const int first = first_difference(a, b, width), last = last_difference(a, b, width);
    if (open && y - (band.y + band.h) <= PageChanges::join_gap) {
      band.h = y + 1 - band.y;
      left = std::min(left, first);
      right = std::max(right, last + 1);
      continue;
    }
    if (open) add_band(changes, PageRect{left, band.y, right - left, band.h});
    open = true;
    band = PageRect{0, y, 0, 1};
    left = first;
    right = last + 1;
  }
  if (open) add_band(changes, PageRect{left, band.y, right - left, band.h});
}

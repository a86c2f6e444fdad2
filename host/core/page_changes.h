// Where a page differs from the one on show, as a few rectangles: what a
// back-end converts and sends again. Rows that differ are gathered into
// bands, each as wide as its rows' changes; bands closer than a few rows go
// as one, and past the most a back-end takes the two nearest are joined.
// Every pixel that differs lies in a rectangle, and every rectangle's first
// and last row and column hold one. Standard library only.
#pragma once

#include <cstdint>

// Page pixels [x, x + w) x [y, y + h).
struct PageRect {
  int x, y, w, h;
  bool operator==(const PageRect&) const = default;
};

struct PageChanges {
  static constexpr int max_rects = 4;
  // Bands of rows at most this many rows apart are one rectangle.
  static constexpr int join_gap = 8;
  PageRect rects[max_rects];  // top to bottom, no two sharing a row
  int count = 0;
};

// The rectangles where `after` differs from `before`, two pages of
// width x height colour numbers (the PC's 640x350 but for tests).
void find_page_changes(const uint8_t* before, const uint8_t* after, int width, int height,
                       PageChanges& changes);

// The pixel protocols' picture and its changes; see pixel_fit.h.
#include "host/terminal/pixel_fit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/core/aspect.h"

// Picks the image size first, then centres it in whole cells, then builds the column and row maps
// in both directions.
PixelFit fit_pixels(int cols, int rows, int cell_width, int cell_height, bool square, int max_width,
                    int max_height) {
  PixelFit fit;
  // A cell size reported as 0 becomes 1, which keeps the divisions by it below valid.
  fit.cell_width = std::max(1, cell_width);
  fit.cell_height = std::max(1, cell_height);
  cols = std::max(1, cols);
  const int text_rows = std::max(1, rows - 1);  // the last row stays text: no sixel scrolls
  double room_w = double(cols) * fit.cell_width;
  double room_h = double(text_rows) * fit.cell_height;
  if (max_width <= 0 || max_width > largest_picture) max_width = largest_picture;
  if (max_height <= 0 || max_height > largest_picture) max_height = largest_picture;
  room_w = std::min(room_w, double(max_width));
  room_h = std::min(room_h, double(max_height));
  const double aspect = picture_aspect(square);
  const double full_height = screen_width / aspect;  // 480 for 4:3
  // The cast rounds down, so the tighter direction decides: at 4:3, room for 2000x980 gives 3.1
  // and 2.04, hence factor 2 and 1280x960.
  const int factor = static_cast<int>(std::min(room_w / screen_width, room_h / full_height));
  if (factor >= 1) {
    fit.width = factor * screen_width;
    fit.height = static_cast<int>(std::lround(factor * full_height));
  } else {  // a small terminal: fewer pixels than the page has
    // Room for 480x384 at 4:3 is bound by its width and gives 480x360.
    fit.width = std::max(1, static_cast<int>(std::min(room_w, std::floor(room_h * aspect))));
    fit.height = std::max(1, static_cast<int>(std::lround(fit.width / aspect)));
  }
  // Rounded up, so a partly covered cell counts as occupied when centring.
  const int cells_w = (fit.width + fit.cell_width - 1) / fit.cell_width;
  const int cells_h = (fit.height + fit.cell_height - 1) / fit.cell_height;
  fit.left = std::max(0, (cols - cells_w) / 2);
  fit.top = std::max(0, (text_rows - cells_h) / 2);

  fit.source_x.resize(fit.width);
  for (int x = 0; x < fit.width; ++x)
    fit.source_x[x] = page_line_at(x, fit.width, screen_width);
  fit.source_y.resize(fit.height);
  for (int y = 0; y < fit.height; ++y)
    fit.source_y[y] = page_line_at(y, fit.height, screen_height);
  // image_x[p]: the first image column whose source is p or beyond.
  fit.image_x.assign(screen_width + 1, fit.width);
  // Going down, the last write for a page column is its leftmost image column. Columns skipped by
  // a reduced picture keep fit.width for now.
  for (int x = fit.width - 1; x >= 0; --x)
    fit.image_x[fit.source_x[x]] = x;
  // Skipped columns take the value of the next shown one, so a rectangle made only of them comes
  // out with zero width.
  for (int p = screen_width - 1; p >= 0; --p)
    fit.image_x[p] = std::min(fit.image_x[p], fit.image_x[p + 1]);
  fit.image_y.assign(screen_height + 1, fit.height);
  for (int y = fit.height - 1; y >= 0; --y)
    fit.image_y[fit.source_y[y]] = y;
  for (int p = screen_height - 1; p >= 0; --p)
    fit.image_y[p] = std::min(fit.image_y[p], fit.image_y[p + 1]);
  return fit;
}

// The stored page is brought up to date during the comparison, so a caller that drops the
// rectangles will not get them again.
int PageChanges::update(const uint8_t* page, PageRect* rects) {
  if (!known_) {
    std::memcpy(shown_.data(), page, shown_.size());
    known_ = true;
    rects[0] = {0, 0, screen_width, screen_height};
    return 1;
  }
  int count = 0;
  // Bands of changed rows, more than `gap` rows apart; when there are more
  // than max_rects, the band nearest its predecessor is merged into it.
  PageRect bands[max_rects + 1];
  for (int y = 0; y < screen_height; ++y) {
    const uint8_t* now = page + y * screen_width;
    uint8_t* was = shown_.data() + y * screen_width;
    if (std::memcmp(now, was, screen_width) == 0) continue;
    int left = 0, right = screen_width;
    // Needs no bounds check: memcmp has just found a differing byte in this row.
    while (now[left] == was[left])
      ++left;
    while (now[right - 1] == was[right - 1])
      --right;
    std::memcpy(was + left, now + left, static_cast<size_t>(right - left));
    // bottom is exclusive: after a band ending with row 10, row 18 still joins it (18 - 11 = 7),
    // while row 19 starts another.
    if (count > 0 && y - bands[count - 1].bottom < gap) {
      PageRect& band = bands[count - 1];
      band.left = std::min(band.left, left);
      band.right = std::max(band.right, right);
      band.bottom = y + 1;
      continue;
    }
    bands[count++] = {left, y, right, y + 1};
    if (count > max_rects) {
      // Strict comparison: among equal distances the upper pair is merged.
      int nearest = 1;
      for (int i = 2; i < count; ++i)
        if (bands[i].top - bands[i - 1].bottom < bands[nearest].top - bands[nearest - 1].bottom)
          nearest = i;
      PageRect& into = bands[nearest - 1];
      into.left = std::min(into.left, bands[nearest].left);
      into.right = std::max(into.right, bands[nearest].right);
      into.bottom = bands[nearest].bottom;
      for (int i = nearest; i + 1 < count; ++i)
        bands[i] = bands[i + 1];
      --count;
    }
  }
  // rects needs room for max_rects entries.
  std::copy(bands, bands + count, rects);
  return count;
}

int begin_pixel_paint(std::string& out, const PixelFit& fit, PageChanges& changes,
                      const uint8_t* page, PageRect* rects) {
  out.clear();
  // Returns before update, so the stored page stays as it was.
  if (fit.width == 0) return 0;
  int count = changes.update(page, rects);
  if (count > 0) out += "\x1b[?2026h";
  return count;
}

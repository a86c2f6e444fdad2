// The overlay's painter and our own pixel canvas; see overlay_painter.h.
#include "host/core/overlay_painter.h"

#include <algorithm>
#include <cstring>

#include "host/core/overlay_inks.h"
#include "pc/fonts/font.h"
#include "pc/screen.h"

namespace {

// Room for n points, grown by a fresh array: a polygon's corners need no
// copy of the last one's.
void make_room(std::vector<PicturePoint>& points, std::size_t n) {
  // The vector can stay longer than n, so callers go by their own count and never by size().
  // Growing moves the storage: data() has to be taken after this call.
  if (points.size() < n) std::vector<PicturePoint>(n).swap(points);
}

// A value past the last ink takes the first colour instead of reading beyond the table.
uint32_t ink_rgb(OverlayInk ink) {
  auto i = static_cast<size_t>(ink);
  return i < overlay_ink_count ? overlay_ink_rgb[i] : overlay_ink_rgb[0];
}

}  // namespace

PixelCanvas::PixelCanvas(uint8_t* pixels, int pitch, int width, int height, PixelLayout layout)
    : pixels_(pixels), pitch_(pitch), layout_(layout), clip_{0, 0, width, height} {}

// Cuts rect to the buffer's origin and to the present right and bottom edges: x -10, w 100 becomes
// x 0, w 90. A rectangle wholly outside ends with a width or height of 0, and lines() and fill()
// then write nothing.
void PixelCanvas::clip(const PictureRect& rect) {
  const int left = std::max(rect.x, 0), top = std::max(rect.y, 0);
  const int right = std::min(rect.x + rect.w, clip_.x + clip_.w);
  const int bottom = std::min(rect.y + rect.h, clip_.y + clip_.h);
  clip_ = PictureRect{left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

void PixelCanvas::set_colour(uint32_t rgb) {
  // Each channel loses its low bits before it moves into place. With shifts 0, 8 and 16, no losses
  // and alpha 0xFF000000, 0xFFD21E becomes 0xFF1ED2FF.
  colour_ = ((rgb >> 16 & 0xFF) >> layout_.red_loss << layout_.red_shift) |
            ((rgb >> 8 & 0xFF) >> layout_.green_loss << layout_.green_shift) |
            ((rgb & 0xFF) >> layout_.blue_loss << layout_.blue_shift) | layout_.alpha;
}

void PixelCanvas::next_part() {
  // Past max_parts the count stands still, and further drawing widens the last part's bounds.
  if (parts_started_ < max_parts) ++parts_started_;
}

int PixelCanvas::parts(PictureRect* out) const {
  int n = 0;
  for (int i = 0; i < parts_started_; ++i)
    if (parts_[i].w > 0) out[n++] = parts_[i];
  return n;
}

void PixelCanvas::touch(int left, int top, int right, int bottom) {
  // Drawing before any next_part() opens the first part by itself.
  if (parts_started_ == 0) parts_started_ = 1;
  PictureRect& part = parts_[parts_started_ - 1];
  // A width of 0 marks a part with nothing drawn yet, whose zeros must not be taken into the
  // bounds. The -1 turns the stored width into an inclusive edge, as the arguments are.
  if (part.w > 0) {
    left = std::min(left, part.x);
    top = std::min(top, part.y);
    right = std::max(right, part.x + part.w - 1);
    bottom = std::max(bottom, part.y + part.h - 1);
  }
  part = PictureRect{left, top, right - left + 1, bottom - top + 1};
}

void PixelCanvas::lines(const PicturePoint* points, int count) {
  const int x_end = clip_.x + clip_.w, y_end = clip_.y + clip_.h;
  // Bounds start inside out, so the first pixel drawn sets all four; right still at -1 at the end
  // means that every pixel was clipped.
  int left = x_end, top = y_end, right = -1, bottom = -1;
  for (int i = 0; i + 1 < count; ++i) {
    int x = points[i].x, y = points[i].y;
    const int to_x = points[i + 1].x, to_y = points[i + 1].y;
    // dy is kept negative, so that one error term serves both axes. From (0,0) to (3,1), dx is 3,
    // dy -1 and the error starts at 2, which gives (0,0), (1,0), (2,1), (3,1).
    const int dx = std::abs(to_x - x), dy = -std::abs(to_y - y);
    const int step_x = x < to_x ? 1 : -1, step_y = y < to_y ? 1 : -1;
    for (int error = dx + dy;;) {
      // Clipping tests each pixel rather than shortening the line, so a line cut by the edge keeps
      // the same steps as the whole one.
      if (x >= clip_.x && x < x_end && y >= clip_.y && y < y_end) {
        std::memcpy(pixels_ + static_cast<size_t>(y) * pitch_ + static_cast<size_t>(x) * 4,
                    &colour_, 4);
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
      if (x == to_x && y == to_y) break;
      // Taken once, before either step: both tests must see the same error, and a diagonal move
      // passes both.
      const int twice = 2 * error;
      if (twice >= dy) {
        error += dy;
        x += step_x;
      }
      if (twice <= dx) {
        error += dx;
        y += step_y;
      }
    }
  }
  if (right >= 0) touch(left, top, right, bottom);
}

void PixelCanvas::fill(const PictureRect* rects, int count) {
  for (int i = 0; i < count; ++i) {
    const int left = std::max(rects[i].x, clip_.x), top = std::max(rects[i].y, clip_.y);
    const int right = std::min(rects[i].x + rects[i].w, clip_.x + clip_.w);
    const int bottom = std::min(rects[i].y + rects[i].h, clip_.y + clip_.h);
    // An empty intersection must not reach touch(), where it would spoil the part's bounds.
    if (left >= right || top >= bottom) continue;
    for (int y = top; y < bottom; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(pixels_ + static_cast<size_t>(y) * pitch_);
      std::fill(row + left, row + right, colour_);
    }
    touch(left, top, right - 1, bottom - 1);
  }
}

PicturePoint overlay_point(const PictureRect& picture, int x, int y) {
  // Centres: (x + 1/2) of 640 columns across w window columns.
  auto at = [](int origin, int extent, int page_extent, int v) {
    // At a width of 640 each column maps to itself; at 1280, column 0 lands on 1 and 639 on 1279.
    // The product is 64-bit, so large outputs don't overflow it.
    return origin + static_cast<int>((2LL * v + 1) * extent / (2LL * page_extent));
  };
  return PicturePoint{at(picture.x, picture.w, screen_width, x),
                      at(picture.y, picture.h, screen_height, y)};
}

// Only queues one square for each set font pixel; flush() draws them all in one colour. The cast
// keeps characters above 127 from becoming negative indices.
void OverlayPainter::text(int x, int y, const char* s, int size) {
  for (; *s; ++s, x += 8 * size) {
    const uint8_t* glyph = default_font_8x8[static_cast<unsigned char>(*s)];
    for (int row = 0; row < 8; ++row)
      for (int column = 0; column < 8; ++column)
        if (glyph[row] & (0x80 >> column))
          rects_.push_back(PictureRect{x + column * size, y + row * size, size, size});
  }
}

void OverlayPainter::flush(OverlayCanvas& canvas, uint32_t rgb) {
  if (rects_.empty()) return;
  canvas.set_colour(rgb);
  canvas.fill(rects_.data(), static_cast<int>(rects_.size()));
  rects_.clear();
}

void OverlayPainter::draw(OverlayCanvas& canvas, const PictureRect& picture,
                          const Overlay& overlay) {
  if (picture.w <= 0 || picture.h <= 0) return;
  canvas.clip(PictureRect{picture.x, picture.y, picture.w, picture.h});
  canvas.next_part();  // the shapes, their labels and marks
  // Sizes in window pixels: lines a pixel wide for each 700 rows, text at a
  // whole number of pixels a font pixel, about two thirds of a page row.
  const int line = std::max(1, picture.h / 700);
  // The picture's height / 525, rounded to nearest and at least 1: 350 and 700 rows give 1, 1050
  // give 2.
  const int size = std::max(1, (picture.h * 2 + 525) / 1050);
  // Always odd, so that a mark has a middle pixel to put on its point.
  const int mark = 2 * line + 3;

  // A thick line is the thin one drawn again beside itself; a shadow below
  // and to the right of it keeps it apart from a face of a like colour.
  auto polyline = [&](const PicturePoint* points, int count, uint32_t rgb) {
    make_room(shifted_, static_cast<std::size_t>(count));
    PicturePoint* shifted = shifted_.data();
    auto strokes = [&](int from, int to) {
      for (int dy = from; dy < to; ++dy)
        for (int dx = from; dx < to; ++dx) {
          for (int i = 0; i < count; ++i)
            shifted[i] = PicturePoint{points[i].x + dx, points[i].y + dy};
          canvas.lines(shifted, count);
        }
    };
    canvas.set_colour(overlay_shadow_rgb);
    strokes(line, 2 * line);
    canvas.set_colour(rgb);
    strokes(0, line);
  };

  for (int i = 0; i < overlay.box_count; ++i) {
    const OverlayBox& b = overlay.boxes[i];
    // The box's outer pixels' centres, corner to corner.
    PicturePoint tl = overlay_point(picture, b.left, b.top);
    PicturePoint br = overlay_point(picture, b.right, b.bottom);
    PicturePoint corners[5] = {tl, {br.x, tl.y}, br, {tl.x, br.y}, tl};
    polyline(corners, 5, ink_rgb(b.ink));
  }
  for (const OverlayPolygon& p : overlay.polygons) {
    const int count = p.count;
    if (count < 2) continue;
    // One more point than corners, to close the outline. It can't share shifted_, which polyline()
    // fills while reading these points.
    make_room(points_, static_cast<std::size_t>(count) + 1);
    PicturePoint* corners = points_.data();
    const OverlayPoint* at = overlay.corners_of(p);
    for (int k = 0; k < count; ++k)
      corners[k] = overlay_point(picture, at[k].x, at[k].y);
    corners[count] = corners[0];
    polyline(corners, count + 1, ink_rgb(p.ink));
  }
  // Labels and text over a shadow one text pixel down and right.
  auto labelled = [&](int x, int y, const char* s, uint32_t rgb) {
    text(x + size, y + size, s, size);
    flush(canvas, overlay_shadow_rgb);
    text(x, y, s, size);
    flush(canvas, rgb);
  };
  // A second pass, so that no later polygon's outline crosses a label.
  for (const OverlayPolygon& p : overlay.polygons) {
    const int count = p.count;
    if (count <= 0 || p.label[0] == '\0') continue;
    const OverlayPoint* at = overlay.corners_of(p);
    long sx = 0, sy = 0;
    for (int k = 0; k < count; ++k) {
      PicturePoint c = overlay_point(picture, at[k].x, at[k].y);
      sx += c.x;
      sy += c.y;
    }
    int length = static_cast<int>(std::strlen(p.label));
    // The mean of the corners, less half the text's size: three characters at size 2 are 48 wide
    // and start 24 to the left.
    labelled(static_cast<int>(sx / count) - 4 * size * length,
             static_cast<int>(sy / count) - 4 * size, p.label, ink_rgb(p.ink));
  }
  for (const OverlayMark& m : overlay.marks) {
    if (m.label[0] == '\0') continue;
    PicturePoint c = overlay_point(picture, m.at.x, m.at.y);
    labelled(c.x + mark, c.y + mark / 2, m.label, ink_rgb(m.ink));
  }
  // The marks over every label, so that each shows whole where its point is.
  for (const OverlayMark& m : overlay.marks) {
    PicturePoint c = overlay_point(picture, m.at.x, m.at.y);
    rects_.push_back(PictureRect{c.x - mark / 2, c.y - mark / 2, mark, mark});
    flush(canvas, ink_rgb(m.ink));
  }
  for (int i = 0; i < overlay.text_count; ++i) {
    const OverlayText& t = overlay.texts[i];
    PicturePoint at = overlay_point(picture, t.at.x, t.at.y);
    canvas.next_part();
    labelled(at.x + t.column * 8 * size, at.y + t.line * 10 * size, t.text, ink_rgb(t.ink));
  }
}

// The window's overlay; see overlay.h.
#include "host/window/overlay.h"

#include <algorithm>
#include <cstring>

#include "pc/fonts/font.h"
#include "pc/screen.h"

namespace {

void set_colour(SDL_Renderer* renderer, uint32_t rgb) {
  SDL_SetRenderDrawColor(renderer, static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8),
                         static_cast<Uint8>(rgb), 255);
}

uint32_t ink_rgb(OverlayInk ink) {
  auto i = static_cast<size_t>(ink);
  return i < overlay_ink_count ? overlay_ink_rgb[i] : overlay_ink_rgb[0];
}

}  // namespace

SDL_Point overlay_point(const PictureRect& picture, int x, int y) {
  // Centres: (x + 1/2) of 640 columns across w window columns.
  auto at = [](int origin, int extent, int page_extent, int v) {
    return origin + static_cast<int>((2LL * v + 1) * extent / (2LL * page_extent));
  };
  return SDL_Point{at(picture.x, picture.w, screen_width, x),
                   at(picture.y, picture.h, screen_height, y)};
}

void OverlayPainter::text(int x, int y, const char* s, int size) {
  for (; *s; ++s, x += 8 * size) {
    const uint8_t* glyph = default_font_8x8[static_cast<unsigned char>(*s)];
    for (int row = 0; row < 8; ++row)
      for (int column = 0; column < 8; ++column)
        if (glyph[row] & (0x80 >> column))
          rects_.push_back(SDL_Rect{x + column * size, y + row * size, size, size});
  }
}

void OverlayPainter::flush(SDL_Renderer* renderer, uint32_t rgb) {
  if (rects_.empty()) return;
  set_colour(renderer, rgb);
  SDL_RenderFillRects(renderer, rects_.data(), static_cast<int>(rects_.size()));
  rects_.clear();
}

void OverlayPainter::draw(SDL_Renderer* renderer, const PictureRect& picture,
                          const Overlay& overlay) {
  if (picture.w <= 0 || picture.h <= 0) return;
  SDL_Rect clip{picture.x, picture.y, picture.w, picture.h};
  SDL_RenderSetClipRect(renderer, &clip);
  // Sizes in window pixels: lines a pixel wide for each 700 rows, text at a
  // whole number of pixels a font pixel, about two thirds of a page row.
  const int line = std::max(1, picture.h / 700);
  const int size = std::max(1, (picture.h * 2 + 525) / 1050);
  const int mark = 2 * line + 3;

  // A thick line is the thin one drawn again beside itself; a shadow below
  // and to the right of it keeps it apart from a face of a like colour.
  auto polyline = [&](const SDL_Point* points, int count, uint32_t rgb) {
    SDL_Point shifted[OverlayPolygon::max_corners + 1];
    auto strokes = [&](int from, int to) {
      for (int dy = from; dy < to; ++dy)
        for (int dx = from; dx < to; ++dx) {
          for (int i = 0; i < count; ++i)
            shifted[i] = SDL_Point{points[i].x + dx, points[i].y + dy};
          SDL_RenderDrawLines(renderer, shifted, count);
        }
    };
    set_colour(renderer, overlay_shadow_rgb);
    strokes(line, 2 * line);
    set_colour(renderer, rgb);
    strokes(0, line);
  };

  for (int i = 0; i < overlay.box_count; ++i) {
    const OverlayBox& b = overlay.boxes[i];
    // The box's outer pixels' centres, corner to corner.
    SDL_Point tl = overlay_point(picture, b.left, b.top);
    SDL_Point br = overlay_point(picture, b.right, b.bottom);
    SDL_Point corners[5] = {tl, {br.x, tl.y}, br, {tl.x, br.y}, tl};
    polyline(corners, 5, ink_rgb(b.ink));
  }
  for (int i = 0; i < overlay.polygon_count; ++i) {
    const OverlayPolygon& p = overlay.polygons[i];
    int count = std::clamp<int>(p.count, 0, OverlayPolygon::max_corners);
    if (count < 2) continue;
    SDL_Point corners[OverlayPolygon::max_corners + 1];
    for (int k = 0; k < count; ++k)
      corners[k] = overlay_point(picture, p.corners[k].x, p.corners[k].y);
    corners[count] = corners[0];
    polyline(corners, count + 1, ink_rgb(p.ink));
  }
  // Labels and text over a shadow one text pixel down and right.
  auto labelled = [&](int x, int y, const char* s, uint32_t rgb) {
    text(x + size, y + size, s, size);
    flush(renderer, overlay_shadow_rgb);
    text(x, y, s, size);
    flush(renderer, rgb);
  };
  for (int i = 0; i < overlay.polygon_count; ++i) {
    const OverlayPolygon& p = overlay.polygons[i];
    int count = std::clamp<int>(p.count, 0, OverlayPolygon::max_corners);
    if (count == 0 || p.label[0] == '\0') continue;
    long sx = 0, sy = 0;
    for (int k = 0; k < count; ++k) {
      SDL_Point c = overlay_point(picture, p.corners[k].x, p.corners[k].y);
      sx += c.x;
      sy += c.y;
    }
    int length = static_cast<int>(std::strlen(p.label));
    labelled(static_cast<int>(sx / count) - 4 * size * length,
             static_cast<int>(sy / count) - 4 * size, p.label, ink_rgb(p.ink));
  }
  for (int i = 0; i < overlay.mark_count; ++i) {
    const OverlayMark& m = overlay.marks[i];
    SDL_Point c = overlay_point(picture, m.at.x, m.at.y);
    labelled(c.x + mark, c.y + mark / 2, m.label, ink_rgb(m.ink));
  }
  // The marks over every label, so that each shows whole where its point is.
  for (int i = 0; i < overlay.mark_count; ++i) {
    const OverlayMark& m = overlay.marks[i];
    SDL_Point c = overlay_point(picture, m.at.x, m.at.y);
    rects_.push_back(SDL_Rect{c.x - mark / 2, c.y - mark / 2, mark, mark});
    flush(renderer, ink_rgb(m.ink));
  }
  for (int i = 0; i < overlay.text_count; ++i) {
    const OverlayText& t = overlay.texts[i];
    SDL_Point at = overlay_point(picture, t.at.x, t.at.y);
    labelled(at.x + t.column * 8 * size, at.y + t.line * 10 * size, t.text, ink_rgb(t.ink));
  }
  SDL_RenderSetClipRect(renderer, nullptr);
}

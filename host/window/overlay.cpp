// The window's overlay; see overlay.h.
#include "host/window/overlay.h"

#include <cstddef>

// The core's points and rectangles are SDL's, member for member, so that the
// painter's arrays go to the renderer as they are.
static_assert(sizeof(PicturePoint) == sizeof(SDL_Point) &&
              offsetof(PicturePoint, y) == offsetof(SDL_Point, y));
static_assert(sizeof(PictureRect) == sizeof(SDL_Rect) &&
              offsetof(PictureRect, y) == offsetof(SDL_Rect, y) &&
              offsetof(PictureRect, w) == offsetof(SDL_Rect, w) &&
              offsetof(PictureRect, h) == offsetof(SDL_Rect, h));

void RendererCanvas::clip(const PictureRect& rect) {
  const SDL_Rect r{rect.x, rect.y, rect.w, rect.h};
  SDL_RenderSetClipRect(renderer_, &r);
}

void RendererCanvas::set_colour(uint32_t rgb) {
  // rgb is 0xRRGGBB, and each cast keeps the low eight bits of the shifted value: 0xFF8000 gives
  // 255, 128 and 0.
  SDL_SetRenderDrawColor(renderer_, static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8),
                         static_cast<Uint8>(rgb), 255);
}

void RendererCanvas::lines(const PicturePoint* points, int count) {
  SDL_RenderDrawLines(renderer_, reinterpret_cast<const SDL_Point*>(points), count);
}

void RendererCanvas::fill(const PictureRect* rects, int count) {
  SDL_RenderFillRects(renderer_, reinterpret_cast<const SDL_Rect*>(rects), count);
}

PixelLayout pixel_layout(const SDL_PixelFormat* format) {
  PixelLayout layout{format->Rshift, format->Gshift, format->Bshift, format->Amask};
  layout.red_loss = format->Rloss;
  layout.green_loss = format->Gloss;
  layout.blue_loss = format->Bloss;
  return layout;
}

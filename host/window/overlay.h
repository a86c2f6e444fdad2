// The window's overlay through SDL's renderer: the core's painter
// (host/core/overlay_painter.h) lays it out and draws through this canvas,
// or through the core's pixel canvas on the window's surface.
#pragma once

#include <SDL.h>

#include "host/core/overlay_painter.h"

// An SDL renderer as the canvas; the clip is taken off again at the end.
class RendererCanvas final : public OverlayCanvas {
 public:
  explicit RendererCanvas(SDL_Renderer* renderer) : renderer_(renderer) {}
  ~RendererCanvas() { SDL_RenderSetClipRect(renderer_, nullptr); }
  void clip(const PictureRect& rect) override;
  void set_colour(uint32_t rgb) override;
  void lines(const PicturePoint* points, int count) override;
  void fill(const PictureRect* rects, int count) override;

 private:
  SDL_Renderer* renderer_;
};

// The layout of the window surface's pixels, as SDL_MapRGB fills them.
PixelLayout pixel_layout(const SDL_PixelFormat* format);

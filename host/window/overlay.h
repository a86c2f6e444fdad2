// Drawing an overlay (host/core/overlay.h) over the picture in the window, at the
// window's own resolution: lines one window pixel wide (more in large
// windows), text in the 8x8 font at a whole number of window pixels a font
// pixel, in colours outside the 16 of the palette. Draws on an SDL renderer
// and keeps nothing of the page.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "host/core/overlay.h"
#include "host/core/overlay_inks.h"
#include "host/window/display.h"

// Where page pixel (x, y)'s centre lands in the picture rectangle.
SDL_Point overlay_point(const PictureRect& picture, int x, int y);

class OverlayPainter {
 public:
  // Draws overlay over the picture rectangle (clipped to it).
  void draw(SDL_Renderer* renderer, const PictureRect& picture, const Overlay& overlay);

 private:
  void text(int x, int y, const char* text, int size);
  void flush(SDL_Renderer* renderer, uint32_t rgb);

  std::vector<SDL_Rect> rects_;  // kept between calls: drawing allocates nothing once grown
};

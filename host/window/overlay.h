// Drawing an overlay (host/core/overlay.h) over the picture in the window, at the
// window's own resolution: lines one window pixel wide (more in large
// windows), text in the 8x8 font at a whole number of window pixels a font
// pixel, in colours outside the 16 of the palette. One painter lays it out;
// it draws through a canvas: an SDL renderer's, or our own on the pixels of
// the window's surface, which also notes the areas it drew on so that the
// window can put the picture back there. Keeps nothing of the page.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "host/core/overlay.h"
#include "host/core/overlay_inks.h"
#include "host/window/display.h"

// Where page pixel (x, y)'s centre lands in the picture rectangle.
SDL_Point overlay_point(const PictureRect& picture, int x, int y);

// What the painter draws with: lines and filled rectangles in one colour at
// a time, within a clipping rectangle.
class OverlayCanvas {
 public:
  virtual void clip(const SDL_Rect& rect) = 0;
  virtual void set_colour(uint32_t rgb) = 0;
  // Lines joining the points in order, both ends of each drawn.
  virtual void lines(const SDL_Point* points, int count) = 0;
  virtual void fill(const SDL_Rect* rects, int count) = 0;
  // What is drawn from here on is a part of its own (the shapes, each text).
  virtual void next_part() {}

 protected:
  ~OverlayCanvas() = default;
};

// An SDL renderer as the canvas; the clip is taken off again at the end.
class RendererCanvas final : public OverlayCanvas {
 public:
  explicit RendererCanvas(SDL_Renderer* renderer) : renderer_(renderer) {}
  ~RendererCanvas() { SDL_RenderSetClipRect(renderer_, nullptr); }
  void clip(const SDL_Rect& rect) override { SDL_RenderSetClipRect(renderer_, &rect); }
  void set_colour(uint32_t rgb) override;
  void lines(const SDL_Point* points, int count) override;
  void fill(const SDL_Rect* rects, int count) override;

 private:
  SDL_Renderer* renderer_;
};

// Rows of 32-bit pixels as the canvas (the window's surface), drawn by our
// own code: lines by Bresenham's steps. Notes the bounds of each part it
// drew on, so that the next frame can put the picture back there.
class PixelCanvas final : public OverlayCanvas {
 public:
  static constexpr int max_parts = 1 + Overlay::max_texts;
  // format: the pixels' layout, for the colours.
  PixelCanvas(uint8_t* pixels, int pitch, int width, int height, const SDL_PixelFormat* format);
  void clip(const SDL_Rect& rect) override;
  void set_colour(uint32_t rgb) override;
  void lines(const SDL_Point* points, int count) override;
  void fill(const SDL_Rect* rects, int count) override;
  void next_part() override;

  // The bounds of what each part drew into out (room for max_parts), parts
  // that drew nothing left out; how many.
  int parts(SDL_Rect* out) const;

 private:
  void touch(int left, int top, int right, int bottom);  // inclusive, clipped already

  uint8_t* pixels_;
  int pitch_;
  const SDL_PixelFormat* format_;
  SDL_Rect clip_;
  uint32_t colour_ = 0;
  SDL_Rect parts_[max_parts] = {};
  int parts_started_ = 0;
};

class OverlayPainter {
 public:
  // Draws overlay over the picture rectangle (clipped to it).
  void draw(OverlayCanvas& canvas, const PictureRect& picture, const Overlay& overlay);

 private:
  void text(int x, int y, const char* text, int size);
  void flush(OverlayCanvas& canvas, uint32_t rgb);

  std::vector<SDL_Rect> rects_;  // kept between calls: drawing allocates nothing once grown
  std::vector<SDL_Point> points_, shifted_;  // a polygon's corners, closed; likewise kept
};

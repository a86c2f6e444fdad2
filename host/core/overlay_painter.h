// Drawing an overlay (overlay.h) over a picture at the output's own
// resolution: lines one output pixel wide (more in large outputs), text in
// the 8x8 font at a whole number of output pixels a font pixel, in the
// overlay's inks. One painter lays it out for every back-end that draws one
// (the window and the web page); it draws through a canvas: the window's SDL
// renderer, or our own on rows of 32-bit pixels (the window's surface, the
// page's overlay canvas), which also notes the areas it drew on so that the
// window can put the picture back there. Keeps nothing of the page.
// Standard library only.
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/overlay.h"

// A rectangle of output pixels (the picture's place, a part drawn on).
struct PictureRect {
  int x, y, w, h;
};
struct PicturePoint {
  int x, y;
};

// Where page pixel (x, y)'s centre lands in the picture rectangle.
PicturePoint overlay_point(const PictureRect& picture, int x, int y);

// What the painter draws with: lines and filled rectangles in one colour at
// a time, within a clipping rectangle.
class OverlayCanvas {
 public:
  virtual void clip(const PictureRect& rect) = 0;
  virtual void set_colour(uint32_t rgb) = 0;  // 0xRRGGBB
  // Lines joining the points in order, both ends of each drawn.
  virtual void lines(const PicturePoint* points, int count) = 0;
  virtual void fill(const PictureRect* rects, int count) = 0;
  // What is drawn from here on is a part of its own (the shapes, each text).
  virtual void next_part() {}

 protected:
  ~OverlayCanvas() = default;
};

// Where each 8-bit channel goes in a 32-bit pixel (its low bits dropped
// first, for fewer bits), and the bits always set (an opaque alpha): the
// window's surface's format, as SDL maps a colour into it, or the page's RGBA
// bytes.
struct PixelLayout {
  int red_shift, green_shift, blue_shift;
  uint32_t alpha;
  int red_loss = 0, green_loss = 0, blue_loss = 0;
};

// Rows of 32-bit pixels as the canvas, drawn by our own code: lines by
// Bresenham's steps. Notes the bounds of each part it drew on, so that the
// next frame can put the picture back there.
class PixelCanvas final : public OverlayCanvas {
 public:
  static constexpr int max_parts = 1 + Overlay::max_texts;
  PixelCanvas(uint8_t* pixels, int pitch, int width, int height, PixelLayout layout);
  void clip(const PictureRect& rect) override;
  void set_colour(uint32_t rgb) override;
  void lines(const PicturePoint* points, int count) override;
  void fill(const PictureRect* rects, int count) override;
  void next_part() override;

  // The bounds of what each part drew into out (room for max_parts), parts
  // that drew nothing left out; how many.
  int parts(PictureRect* out) const;

 private:
  void touch(int left, int top, int right, int bottom);  // inclusive, clipped already

  uint8_t* pixels_;
  int pitch_;
  PixelLayout layout_;
  PictureRect clip_;
  uint32_t colour_ = 0;
  PictureRect parts_[max_parts] = {};
  int parts_started_ = 0;
};

class OverlayPainter {
 public:
  // Draws overlay over the picture rectangle (clipped to it).
  void draw(OverlayCanvas& canvas, const PictureRect& picture, const Overlay& overlay);

 private:
  void text(int x, int y, const char* text, int size);
  void flush(OverlayCanvas& canvas, uint32_t rgb);

  std::vector<PictureRect> rects_;  // kept between calls: drawing allocates nothing once grown
  std::vector<PicturePoint> points_, shifted_;  // a polygon's corners, closed; likewise kept
};

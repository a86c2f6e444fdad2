// The window's surface way of presenting (presenter.h), where SDL's renderer
// would draw on the processor (or none can be had): our own conversion writes
// the changed rectangles straight at the window's scale (scaled_page.h), the
// overlay is drawn by our own code too (a window's surface and a renderer
// cannot go together), and SDL sends only the rectangles written: the
// changes, and the overlay's areas of the frame before and of this one.
#include <SDL.h>

#include <memory>
#include <string>

#include "host/core/host_display.h"
#include "host/core/overlay.h"
#include "host/window/display.h"
#include "host/window/overlay.h"
#include "host/window/presenter.h"
#include "host/window/scaled_page.h"
#include "pc/graphics.h"

namespace {

constexpr int page_w = screen_width;
constexpr int page_h = screen_height;

class SurfacePath final : public WindowPresenter {
 public:
  SurfacePath(SDL_Window* window, bool square, const uint32_t (&colours)[16])
      : window_(window), square_(square), scaled_(colours) {}

  void present(const WindowPicture& picture, const PageChanges* changes) override;
  void redraw(const WindowPicture& picture) override;
  std::string name() const override { return "surface"; }

 private:
  void draw_overlay(const WindowPicture& picture, SDL_Surface* surface);

  SDL_Window* window_;
  bool square_;
  // The surface drawn on and its size then (SDL makes it anew after a
  // change of size), and the page scaled into it.
  SDL_Surface* surface_ = nullptr;
  int surface_w_ = 0, surface_h_ = 0;
  ScaledPage scaled_;
  PictureRect overlay_parts_[PixelCanvas::max_parts];  // where the overlay is now drawn
  int overlay_part_count_ = 0;
  SDL_Rect updates_[PageChanges::max_rects + 2 * PixelCanvas::max_parts];
  Overlay overlay_;
  OverlayPainter overlay_painter_;
};

// The whole window on its surface: black around the picture, the page and
// the overlay.
void SurfacePath::redraw(const WindowPicture& picture) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  surface_ = surface;
  overlay_part_count_ = 0;
  if (!surface || surface->w <= 0 || surface->h <= 0) return;
  surface_w_ = surface->w;
  surface_h_ = surface->h;
  scaled_.place(picture_rect(surface->w, surface->h, square_));
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  auto* pixels = static_cast<uint8_t*>(surface->pixels);
  if (picture.shown) {
    scaled_.draw(picture.page, PageRect{0, 0, page_w, page_h}, pixels, surface->pitch);
    draw_overlay(picture, surface);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  SDL_UpdateWindowSurface(window_);
}

// The frame's changed rectangles on the surface, the picture put back where
// the overlay was and the overlay drawn again; SDL sends those rectangles
// alone. The first frame, or a surface SDL has made anew: all of it.
void SurfacePath::present(const WindowPicture& picture, const PageChanges* changes) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!changes || !surface || surface != surface_ || surface->w != surface_w_ ||
      surface->h != surface_h_) {
    redraw(picture);
    return;
  }
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  auto* pixels = static_cast<uint8_t*>(surface->pixels);
  int count = 0;
  auto add = [&](const PictureRect& r) {
    if (r.w > 0 && r.h > 0) updates_[count++] = SDL_Rect{r.x, r.y, r.w, r.h};
  };
  for (int i = 0; i < changes->count; ++i)
    add(scaled_.draw(picture.page, changes->rects[i], pixels, surface->pitch));
  for (int i = 0; i < overlay_part_count_; ++i) {
    add(scaled_.draw(picture.page, scaled_.shown_in(overlay_parts_[i]), pixels, surface->pitch));
  }
  draw_overlay(picture, surface);
  for (int i = 0; i < overlay_part_count_; ++i) {
    const PictureRect& part = overlay_parts_[i];
    updates_[count++] = SDL_Rect{part.x, part.y, part.w, part.h};
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (count > 0) SDL_UpdateWindowSurfaceRects(window_, updates_, count);
}

// The overlay over the picture on the (locked) surface, when it is on, and
// where it went noted (overlay_parts_) for the next frame to put back.
void SurfacePath::draw_overlay(const WindowPicture& picture, SDL_Surface* surface) {
  overlay_part_count_ = 0;
  if (!picture.overlay_on) return;
  OverlaySource fill = display_overlay_source();
  if (!fill) return;
  fill(overlay_);
  PixelCanvas canvas(static_cast<uint8_t*>(surface->pixels), surface->pitch, surface->w, surface->h,
                     pixel_layout(surface->format));
  overlay_painter_.draw(canvas, scaled_.picture(), overlay_);
  overlay_part_count_ = canvas.parts(overlay_parts_);
}

}  // namespace

// The window's surface in SDL's own pixels for the window (X shared memory
// under X11), never a texture of a renderer SDL would make for it.
std::unique_ptr<WindowPresenter> open_surface_path(SDL_Window* window, bool square,
                                                   std::string& error) {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (!surface) {
    error = std::string("cannot open a window: no window surface: ") + SDL_GetError();
    return nullptr;
  }
  if (surface->format->BytesPerPixel != 4) {
    error = std::string("cannot open a window: the window's pixels are ") +
            std::to_string(surface->format->BitsPerPixel) +
            " bits (SOLIDS_WINDOW_PATH=renderer draws on such displays)";
    return nullptr;
  }
  uint32_t colours[16];
  for (int i = 0; i < 16; ++i) {
    uint32_t rgb = ega_palette_rgb[i];
    colours[i] = SDL_MapRGB(surface->format, static_cast<Uint8>(rgb >> 16),
                            static_cast<Uint8>(rgb >> 8), static_cast<Uint8>(rgb));
  }
  return std::make_unique<SurfacePath>(window, square, colours);
}

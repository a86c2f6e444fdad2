// The SDL2_gfx peer; see peer.h.
#include "bench/peer.h"

#include <SDL2/SDL2_gfxPrimitives.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/graphics.h"

namespace {

// Draws on one 8-bit surface by two routes. Erasing and clearing write to the surface at once,
// while faces and outlines go through the software renderer, which may hold them back until
// flush(). So flush() has to come before pixels() is read, and before an erase that should cover
// earlier faces. The colour helpers split a palette entry into the RGB parts the drawing calls
// take, using the low four bits of the colour number.
Uint8 red(uint8_t colour) {
  return static_cast<Uint8>(ega_palette_rgb[colour & 15] >> 16);
}
Uint8 green(uint8_t colour) {
  return static_cast<Uint8>(ega_palette_rgb[colour & 15] >> 8);
}
Uint8 blue(uint8_t colour) {
  return static_cast<Uint8>(ega_palette_rgb[colour & 15]);
}

}  // namespace

Peer::Peer() {
  surface_ =
      SDL_CreateRGBSurfaceWithFormat(0, screen_width, screen_height, 8, SDL_PIXELFORMAT_INDEX8);
  if (!surface_) {
    std::fprintf(stderr, "solids_bench: SDL surface: %s\n", SDL_GetError());
    std::exit(1);
  }
  SDL_Color colours[16];
  for (int i = 0; i < 16; ++i)
    colours[i] = SDL_Color{red(static_cast<uint8_t>(i)), green(static_cast<uint8_t>(i)),
                           blue(static_cast<uint8_t>(i)), 255};
  // Palette index i holds EGA colour i, so the bytes that pixels() returns can be compared
  // directly with a page's colour numbers.
  SDL_SetPaletteColors(surface_->format->palette, colours, 0, 16);
  renderer_ = SDL_CreateSoftwareRenderer(surface_);
  if (!renderer_) {
    std::fprintf(stderr, "solids_bench: SDL software renderer: %s\n", SDL_GetError());
    std::exit(1);
  }
  clear();
}

Peer::~Peer() {
  // The renderer draws into the surface, so it goes first.
  SDL_DestroyRenderer(renderer_);
  SDL_FreeSurface(surface_);
}

void Peer::erase(int left, int top, int right, int bottom) {
  // Both corners belong to the box, hence the + 1: left 10 and right 12 make a width of 3.
  SDL_Rect box{left, top, right - left + 1, bottom - top + 1};
  SDL_FillRect(surface_, &box, 0);
}

void Peer::fill(const Polygon& face) {
  // Room for four corners, matching the eight coordinates in Polygon; a larger face.corners would
  // overrun both arrays.
  Sint16 vx[4], vy[4];
  for (int c = 0; c < face.corners; ++c) {
    vx[c] = face.points[2 * c];
    vy[c] = face.points[2 * c + 1];
  }
  filledPolygonRGBA(renderer_, vx, vy, face.corners, red(face.colour), green(face.colour),
                    blue(face.colour), 255);
}

void Peer::outline(const Polygon& face, uint8_t colour) {
  Sint16 vx[4], vy[4];
  for (int c = 0; c < face.corners; ++c) {
    vx[c] = face.points[2 * c];
    vy[c] = face.points[2 * c + 1];
  }
  polygonRGBA(renderer_, vx, vy, face.corners, red(colour), green(colour), blue(colour), 255);
}

void Peer::flush() {
  SDL_RenderFlush(renderer_);
}

void Peer::clear() {
  SDL_FillRect(surface_, nullptr, 0);
}

std::vector<uint8_t> Peer::pixels() const {
  std::vector<uint8_t> out(screen_width * screen_height);
  const auto* base = static_cast<const uint8_t*>(surface_->pixels);
  // Copied row by row because the surface's pitch may be wider than 640 bytes, while the result is
  // packed without gaps.
  for (int y = 0; y < screen_height; ++y)
    std::memcpy(out.data() + y * screen_width, base + y * surface_->pitch, screen_width);
  return out;
}

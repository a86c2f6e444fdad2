// The peer: what a C or C++ programmer would reach for to draw the same
// picture, SDL2_gfx on SDL's software renderer over an 8-bit surface with the
// EGA palette. Erasing with SDL_FillRect, faces with filledPolygonRGBA,
// outlines with polygonRGBA (SDL2_gfx has no dashed lines).
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <vector>

#include "bench/scene.h"

class Peer {
 public:
  Peer();
  ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  void erase(int left, int top, int right, int bottom);
  void fill(const Polygon& face);
  void outline(const Polygon& face, uint8_t colour);
  void flush();  // runs the renderer's queued drawing
  void clear();
  // The surface as 640x350 colour numbers, row-major.
  std::vector<uint8_t> pixels() const;

 private:
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
};

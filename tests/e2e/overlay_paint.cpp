// The window surface's overlay, for the browser test that holds the page's to
// it pixel for pixel (tests/web/pause.test.mjs): the run of a key script
// stopped at a frame, as the page runs it, and the overlay of that frame drawn
// by the window's painter into a surface's pixels (SDL's ARGB8888) over a
// picture of W x H, written to standard output as RGBA bytes, row by row.
//   overlay_paint KEYS FRAMES W H
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/core/overlay.h"
#include "host/core/overlay_painter.h"
#include "host/window/overlay.h"
#include "launcher/key_script.h"
#include "launcher/reset.h"
#include "launcher/run.h"
#include "launcher/session.h"
#include "launcher/trace.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: overlay_paint KEYS FRAMES W H\n");
    return 2;
  }
  const int w = std::atoi(argv[3]), h = std::atoi(argv[4]);
  RunPieces pieces;
  std::string error;
  if (!parse_key_script(argv[1], pieces.keys, error) || w <= 0 || h <= 0 || w > 8192 || h > 8192) {
    std::fprintf(stderr, "overlay_paint: %s\n", error.empty() ? "bad size" : error.c_str());
    return 2;
  }
  pieces.frames = std::atoll(argv[2]);
  reset_all_state();
  session_begin_run(pieces);
  if (run_begin() != 0) return 1;
  while (run_step() == RunState::running) {
  }
  Overlay overlay;
  trace_overlay(overlay);
  SDL_PixelFormat* format = SDL_AllocFormat(SDL_PIXELFORMAT_ARGB8888);
  if (!format) return 1;
  std::vector<uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
  PixelCanvas canvas(reinterpret_cast<uint8_t*>(pixels.data()), w * 4, w, h, pixel_layout(format));
  OverlayPainter().draw(canvas, PictureRect{0, 0, w, h}, overlay);
  std::vector<uint8_t> rgba(pixels.size() * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    Uint8 r = 0, g = 0, b = 0, a = 0;
    SDL_GetRGBA(pixels[i], format, &r, &g, &b, &a);
    rgba[4 * i] = r;
    rgba[4 * i + 1] = g;
    rgba[4 * i + 2] = b;
    rgba[4 * i + 3] = a;  // 0 where nothing is drawn, as on the page's canvas
  }
  SDL_FreeFormat(format);
  return std::fwrite(rgba.data(), 1, rgba.size(), stdout) == rgba.size() ? 0 : 1;
}

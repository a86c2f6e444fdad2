// The page's pictures' arithmetic: what host/web/page/recorders.js asks of
// C++ for a screenshot or a recording, in a wasm of its own (recorder.js and
// recorder.wasm) that the page fetches with recorders.js at its first picture,
// so that the page as it opens carries none of it. The same code as the
// native --shot and --record: the picture at the display's shape
// (host/image/shape.h), the changed rectangle between two pages
// (host/core/page_changes.h) and a recording's frame times with the GIF's
// schedule of delays (host/image/timeline.h). The script keeps what is the
// browser's: the deflating (CompressionStream), the GIF's LZW (gifenc), the
// chunks and the download.
//
// The script hands pages over in two buffers (recorder_page(0) and (1)), each
// 640x350 colour numbers; answers with several numbers are in recorder_out().
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "host/core/page_changes.h"
#include "host/image/shape.h"
#include "host/image/timeline.h"
#include "pc/screen.h"

namespace {

constexpr int page_size = screen_width * screen_height;
uint8_t pages[2][page_size];
int32_t out[8];
std::vector<uint8_t> picture;  // the last cut

// A GIF recording's time and schedule.
struct GifClock {
  Rational now;  // the start of the next frame
  GifSchedule schedule;
};

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE uint8_t* recorder_page(int which) {
  return pages[which != 0];
}

EMSCRIPTEN_KEEPALIVE int32_t* recorder_out() {
  return out;
}

// The rectangle where page 1 differs from page 0, as page columns and rows
// left, top, right, bottom (inclusive) in recorder_out(); 0 when they are the
// same. The bounding box of the back-ends' bands, which hold every pixel that
// differs and one at each of their edges.
EMSCRIPTEN_KEEPALIVE int recorder_changed() {
  PageChanges changes;
  find_page_changes(pages[0], pages[1], screen_width, screen_height, changes);
  if (changes.count == 0) return 0;
  int left = screen_width, right = -1;
  for (int i = 0; i < changes.count; ++i) {
    left = std::min(left, changes.rects[i].x);
    right = std::max(right, changes.rects[i].x + changes.rects[i].w - 1);
  }
  const PageRect& last = changes.rects[changes.count - 1];
  out[0] = left;
  out[1] = changes.rects[0].y;
  out[2] = right;
  out[3] = last.y + last.h - 1;
  return 1;
}

// Page 1's columns left..right, rows top..bottom (inclusive) at the display's
// shape (upscale n, square pixels or 4:3), as the native pictures have them:
// returns the image's colour numbers, and puts its left, top, width and
// height in recorder_out(), then the whole image's width and height.
EMSCRIPTEN_KEEPALIVE const uint8_t* recorder_cut(int n, int square, int left, int top, int right,
                                                 int bottom) {
  const ImageShape shape(std::clamp(n, 1, ImageShape::max_upscale), square != 0);
  left = std::clamp(left, 0, screen_width - 1);
  right = std::clamp(right, left, screen_width - 1);
  top = std::clamp(top, 0, screen_height - 1);
  bottom = std::clamp(bottom, top, screen_height - 1);
  const int x0 = left * shape.upscale(), x1 = (right + 1) * shape.upscale() - 1;
  const int y0 = shape.first_row(top), y1 = shape.last_row(bottom);
  const int w = x1 - x0 + 1, h = y1 - y0 + 1;
  picture.resize(static_cast<size_t>(w) * h);
  for (int y = y0; y <= y1; ++y)
    shape.row(pages[1], y, x0, x1, picture.data() + static_cast<size_t>(y - y0) * w);
  out[0] = x0, out[1] = y0, out[2] = w, out[3] = h;
  out[4] = shape.width(), out[5] = shape.height();
  return picture.data();
}

// A GIF recording's clock, its first frame shown from 0 for 1/rate s.
EMSCRIPTEN_KEEPALIVE GifClock* gif_clock(int rate) {
  auto* clock = new GifClock;
  clock->schedule.change(clock->now);
  clock->now = make_rational(1, std::max(rate, 1));
  return clock;
}

// The next frame, shown for 1/rate s; changed: its picture differs from the
// last one kept. -1: it joins the last kept frame (or is the same picture);
// otherwise the last kept frame's delay in hundredths, which the one kept
// before it, if any, is written first.
EMSCRIPTEN_KEEPALIVE int gif_frame(GifClock* clock, int rate, int changed) {
  const Rational at = clock->now;
  clock->now = clock->now + make_rational(1, std::max(rate, 1));
  return changed ? clock->schedule.change(at) : -1;
}

// The recording ends after the last frame: the last kept frame's delay, and
// in recorder_out()[0] whether it joins the one kept before it (whose delay
// then grows by it, the later picture shown). Frees the clock.
EMSCRIPTEN_KEEPALIVE int gif_end(GifClock* clock) {
  const GifSchedule::End end = clock->schedule.end(clock->now);
  out[0] = end.joins_ready;
  delete clock;
  return end.delay;
}

}  // extern "C"

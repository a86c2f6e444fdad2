// The page's pictures' arithmetic: what host/web/page/recorders.js asks of
// C++ for a screenshot or a recording, in a wasm of its own (recorder.js and
// recorder.wasm) that the page fetches with recorders.js at its first picture,
// so that the page as it opens carries none of it. The same code as the
// native --shot and --record: the picture at the display's shape
// (host/image/shape.h), the changed rectangle between two pages
// (host/core/page_changes.h) and a recording's frame times with the GIF's
// schedule of delays (host/image/timeline.h), and the PNG files' framing
// (host/image/png_chunks.h): the packed rows, the chunks and their CRC. The
// script keeps what is the browser's: the deflating (CompressionStream), the
// GIF's LZW (gifenc) and the download.
//
// The script hands pages over in two buffers (recorder_page(0) and (1)), each
// 640x350 colour numbers, and deflated rows in recorder_in(); answers with
// several numbers are in recorder_out(), bytes of a file at the pointer
// returned, their count in recorder_out()[0].
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "host/core/page_changes.h"
#include "host/image/png_chunks.h"
#include "host/image/shape.h"
#include "host/image/timeline.h"
#include "pc/screen.h"

namespace {

constexpr int page_size = screen_width * screen_height;
uint8_t pages[2][page_size];
int32_t out[8];
std::vector<uint8_t> picture;  // the last cut
int picture_width = 0, picture_height = 0;
std::vector<uint8_t> in;     // deflated rows from the script
std::vector<uint8_t> bytes;  // the last answer's bytes

const uint8_t* answer() {
  out[0] = static_cast<int32_t>(bytes.size());
  return bytes.data();
}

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
  picture_width = w, picture_height = h;
  out[0] = x0, out[1] = y0, out[2] = w, out[3] = h;
  out[4] = shape.width(), out[5] = shape.height();
  return picture.data();
}

// The last cut's rows as a PNG has them before they are deflated: each a
// filter byte and the pixels two a byte.
EMSCRIPTEN_KEEPALIVE const uint8_t* png_rows() {
  const size_t stride = png_row_bytes(picture_width);
  bytes.resize(stride * static_cast<size_t>(picture_height));
  for (int y = 0; y < picture_height; ++y)
    png_pack_row(picture.data() + static_cast<size_t>(y) * picture_width, picture_width,
                 bytes.data() + y * stride);
  return answer();
}

// Room for size deflated bytes, which png_frame() then frames.
EMSCRIPTEN_KEEPALIVE uint8_t* recorder_in(int size) {
  in.resize(static_cast<size_t>(std::max(size, 0)));
  return in.data();
}

// A PNG file's start for an image of width x height at the display's shape
// (square pixels): the signature, IHDR, PLTE, pHYs; with an acTL chunk of
// frames frames when it is animated (frames > 0).
EMSCRIPTEN_KEEPALIVE const uint8_t* png_head(int width, int height, int frames) {
  bytes.clear();
  png_indexed_head(bytes, width, height, 1, 1);
  if (frames > 0) {
    uint8_t actl[8];
    apng_actl(actl, static_cast<uint32_t>(frames));
    png_chunk(bytes, "acTL", actl, sizeof actl);
  }
  return answer();
}

// The deflated rows in recorder_in() as frame `index` of a file: a still
// image's IDAT (index < 0), or an animated one's fcTL, shown 1/rate s at
// the rectangle x0, y0, width x height, then IDAT for the first frame, fdAT
// after it.
EMSCRIPTEN_KEEPALIVE const uint8_t* png_frame(int index, int width, int height, int x0, int y0,
                                              int rate) {
  bytes.clear();
  if (index < 0) {
    png_chunk(bytes, "IDAT", in.data(), in.size());
    return answer();
  }
  // Sequence numbers: frame 0's fcTL 0, then each frame's fcTL and fdAT.
  const uint32_t sequence = index == 0 ? 0 : 2 * static_cast<uint32_t>(index) - 1;
  uint8_t fctl[26];
  apng_fctl(fctl, sequence, width, height, x0, y0, 1, static_cast<uint32_t>(std::max(rate, 1)));
  png_chunk(bytes, "fcTL", fctl, sizeof fctl);
  if (index == 0)
    png_chunk(bytes, "IDAT", in.data(), in.size());
  else
    apng_fdat(bytes, sequence + 1, in.data(), in.size());
  return answer();
}

// A PNG file's end.
EMSCRIPTEN_KEEPALIVE const uint8_t* png_end() {
  bytes.clear();
  png_chunk(bytes, "IEND", nullptr, 0);
  return answer();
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

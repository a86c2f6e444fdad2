// What the recording writers share; see recording.h.
#include "host/image/recording.h"

#include <cstring>

#include "pc/screen.h"

// Hands a new recording to the writer for its format, the GIF one unless apng is asked for, and
// compares two pages to find the box that holds every differing pixel.
std::unique_ptr<Recorder> Recorder::open(const std::string& path, const RecordingOptions& options,
                                         std::string& error) {
  return options.format == RecordingOptions::Format::apng
             ? open_apng_recording(path, options, error)
             : open_gif_recording(path, options, error);
}

PageRect changed_rect(const uint8_t* a, const uint8_t* b) {
  constexpr int width = screen_width, height = screen_height;
  PageRect r;
  int top = 0, bottom = height - 1;
  while (top < height && std::memcmp(a + top * width, b + top * width, width) == 0)
    ++top;
  if (top == height) return r;
  // Needs no bound: row top is known to differ, so the scan stops there at the latest.
  while (std::memcmp(a + bottom * width, b + bottom * width, width) == 0)
    --bottom;
  int left = width, right = -1;
  for (int y = top; y <= bottom; ++y) {
    const uint8_t* ra = a + y * width;
    const uint8_t* rb = b + y * width;
    // Searches only columns outside the box so far, so a row can widen it but never narrow it.
    for (int x = 0; x < left; ++x)
      if (ra[x] != rb[x]) {
        left = x;
        break;
      }
    for (int x = width - 1; x > right; --x)
      if (ra[x] != rb[x]) {
        right = x;
        break;
      }
  }
  r.left = left, r.top = top, r.right = right, r.bottom = bottom;
  return r;
}

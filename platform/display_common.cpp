// Pacing and captures shared by the back-ends; see display_common.h.
#include "platform/display_common.h"

#include <sys/stat.h>

#include <cstdio>
#include <thread>

#include "platform/graphics.h"
#include "platform/image_png.h"

// Paces frames against a steady clock and saves the page it is given as a PNG or into a GIF
// recording. Deadlines count from start_, so a slightly late frame does not shift later ones.
// ScreenCapture owns at most one recorder: toggle_recording opens or closes it, and the destructor
// closes one still running.
void FramePacer::pace() {
  if (fps_ <= 0) return;
  auto now = Clock::now();
  auto at = [&](int64_t n) {
    // Multiplying before dividing keeps rounding from building up: at 70 fps, n = 1 gives 14285714
    // ns and n = 70 exactly one second.
    return start_ + std::chrono::nanoseconds(n * 1'000'000'000LL / fps_);
  };
  if (frames_ == 0 || now > at(frames_ + 1)) {
    // The first frame goes out at once; after a stall (drawing slow, the
    // window dragged) the rhythm starts again rather than rushing to catch up.
    start_ = now;
    frames_ = 1;
    return;
  }
  auto deadline = at(frames_);
  // A frame less than one period late skips the sleep but still counts, so the next deadline
  // stands.
  if (now < deadline) std::this_thread::sleep_until(deadline);
  ++frames_;
}

double shown_pixel_aspect(bool square) {
  return square ? 1.0 : (4.0 / 3.0) / (double(screen_width) / double(screen_height));
}

std::string numbered_file_name(const char* ext) {
  for (int n = 1; n < 10000; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, "solids-%03d.%s", n, ext);
    struct stat st;
    if (stat(name, &st) != 0) return name;
  }
  return std::string("solids-9999.") + ext;
}

ScreenCapture::~ScreenCapture() {
  if (recorder_) {
    std::string error;
    if (!recorder_->close(error)) std::fprintf(stderr, "solids: %s\n", error.c_str());
  }
}

std::string ScreenCapture::screenshot(const uint8_t* page) {
  std::string name = numbered_file_name("png");
  std::string error;
  if (!write_png_indexed(name, page, screen_width, screen_height, shown_pixel_aspect(square_),
                         error)) {
    std::fprintf(stderr, "solids: %s\n", error.c_str());
    return "screenshot failed";
  }
  return "saved " + name;
}

std::string ScreenCapture::toggle_recording(const uint8_t* page) {
  std::string error;
  if (recorder_) {
    bool ok = recorder_->close(error);
    // Dropped even when close failed, so the next toggle starts a new recording.
    recorder_.reset();
    if (!ok) {
      std::fprintf(stderr, "solids: %s\n", error.c_str());
      return "recording failed";
    }
    return "saved " + recording_name_;
  }
  recording_name_ = numbered_file_name("gif");
  // An unpaced display (fps_ of 0 or less) still needs a recording rate.
  recorder_ = GifRecorder::open(recording_name_, fps_ > 0 ? fps_ : 70, error);
  if (!recorder_) {
    std::fprintf(stderr, "solids: %s\n", error.c_str());
    return "recording failed";
  }
  if (page) recorder_->frame(page);  // the picture as it stands
  return "recording " + recording_name_;
}

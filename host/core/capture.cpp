// Screenshots and recordings of the platform keys; see capture.h.
#include "host/core/capture.h"

#include <sys/stat.h>

#include <cstdio>

#include "host/core/aspect.h"
#include "host/core/pacing.h"
#include "host/image/gif.h"
#include "host/image/png.h"
#include "pc/screen.h"

std::string numbered_file_name(const char* ext) {
  for (int n = 1; n < 10000; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, "solids-%03d.%s", n, ext);
    struct stat st;
    if (stat(name, &st) != 0) return name;
  }
  return std::string("solids-9999.") + ext;
}

ScreenCapture::ScreenCapture(int fps, bool square) : fps_(fps), square_(square) {}

void ScreenCapture::frame(const uint8_t* page) {
  if (recorder_) recorder_->frame(page);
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
  if (!write_png_indexed(name, page, screen_width, screen_height, pixel_aspect(square_), error)) {
    std::fprintf(stderr, "solids: %s\n", error.c_str());
    return "screenshot failed";
  }
  return "saved " + name;
}

std::string ScreenCapture::toggle_recording(const uint8_t* page) {
  std::string error;
  if (recorder_) {
    bool ok = recorder_->close(error);
    recorder_.reset();
    if (!ok) {
      std::fprintf(stderr, "solids: %s\n", error.c_str());
      return "recording failed";
    }
    return "saved " + recording_name_;
  }
  recording_name_ = numbered_file_name("gif");
  recorder_ = GifRecorder::open(recording_name_, fps_ > 0 ? fps_ : default_fps, error);
  if (!recorder_) {
    std::fprintf(stderr, "solids: %s\n", error.c_str());
    return "recording failed";
  }
  if (page) recorder_->frame(page);  // the picture as it stands
  return "recording " + recording_name_;
}

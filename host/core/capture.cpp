// Screenshots and recordings of the platform keys; see capture.h.
#include "host/core/capture.h"

#include <sys/stat.h>

#include <cstdio>

#include "host/image/png.h"
#include "host/image/recording.h"
#include "pc/screen.h"

// Saves single pages as PNG files and passes shown frames to a recorder that exists only while a
// recording runs. toggle_recording() opens or closes that recorder, frame() feeds it in between,
// and end_recording() closes one still open at destruction. Both kinds of capture get their path
// from numbered_file_name(), which looks for a free name but creates nothing.
std::string numbered_file_name(const std::string& dir, const char* ext) {
  const std::string folder = dir.empty() || dir.back() == '/' ? dir : dir + "/";
  for (int n = 1; n < 10000; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, "solids-%03d.%s", n, ext);
    struct stat st;
    // Any stat() failure counts as a free name, so a folder that does not exist yields solids-001
    // and the error is left to the writer.
    if (stat((folder + name).c_str(), &st) != 0) return folder + name;
  }
  return folder + "solids-9999." + ext;
}

ScreenCapture::ScreenCapture(const CaptureOptions& options) : options_(options) {}

void ScreenCapture::frame(const uint8_t* page) {
  if (recorder_) recorder_->frame(page);
}

ScreenCapture::~ScreenCapture() {
  end_recording();
}

void ScreenCapture::end_recording() {
  // Lets the destructor run after an explicit end without closing twice.
  if (!recorder_) return;
  std::string error;
  if (!recorder_->close(error)) std::fprintf(stderr, "solids: %s\n", error.c_str());
  recorder_.reset();
}

std::string ScreenCapture::screenshot(const uint8_t* page) {
  std::string name = numbered_file_name(options_.dir, "png");
  std::string error;
  if (!write_png_page(name, page, ImageShape(options_.upscale, options_.square), error)) {
    std::fprintf(stderr, "solids: %s\n", error.c_str());
    return "screenshot failed";
  }
  return "saved " + name;
}

std::string ScreenCapture::toggle_recording(const uint8_t* page, const RunClock& clock) {
  std::string error;
  if (recorder_) {
    bool ok = recorder_->close(error);
    // Dropped even when close() failed, so the next toggle starts a new recording.
    recorder_.reset();
    if (!ok) {
      std::fprintf(stderr, "solids: %s\n", error.c_str());
      return "recording failed";
    }
    return "saved " + recording_name_;
  }
  // Animated PNGs share the screenshots' extension and so their numbering: after solids-001.png
  // the next is solids-002.png.
  recording_name_ = numbered_file_name(options_.dir, options_.apng ? "png" : "gif");
  RecordingOptions recording;
  recording.format = options_.apng ? RecordingOptions::Format::apng : RecordingOptions::Format::gif;
  recording.shape = ImageShape(options_.upscale, options_.square);
  recording.clock = &clock;
  recorder_ = Recorder::open(recording_name_, recording, error);
  if (!recorder_) {
    std::fprintf(stderr, "solids: %s\n", error.c_str());
    return "recording failed";
  }
  if (page) recorder_->frame(page);  // the picture as it stands
  return "recording " + recording_name_;
}

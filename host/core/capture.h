// The platform keys' captures for the back-ends that do not capture
// themselves (the window and the terminal; the web page's script makes its
// own): screenshots and recordings to numbered files in the current folder,
// or the one --capture-dir names.
// Needs libpng and giflib, so builds without them (headless-only, the web
// page) leave it out; the core reaches it through Capturer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/core/platform_keys.h"

class Recorder;
class RunClock;

// What the captures are made as.
struct CaptureOptions {
  int upscale = 2;  // the display's shape, N x 640 columns (0: the exact page)
  bool square = false;
  bool apng = false;  // recordings as animated PNG files; else GIF
  std::string dir;    // where the files go, made and tried before the run; "": the current folder
};

// The first name of the form solids-NNN.ext not taken in dir ("": the
// current folder), as a path in it (dir/solids-NNN.ext).
std::string numbered_file_name(const std::string& dir, const char* ext);

// Ctrl+F5 and Ctrl+F7. Messages are short texts for a title or status line;
// failures also go to stderr as one line. A back-end hands its ScreenCapture
// to its HostControls (host/core/platform_keys.h), which own it and the
// run's clock its recordings are timed by, and end a recording running
// before the clock goes. One used on its own (as the tests do) must end its
// recording before the clock it was given goes: end_recording(), and its
// destruction, read that clock a last time.
class ScreenCapture : public FileCapturer {
 public:
  explicit ScreenCapture(const CaptureOptions& options);
  ~ScreenCapture() override;
  // Saves page (640x350 colour numbers) as a numbered indexed PNG, without
  // the overlay, which is never on the page.
  std::string screenshot(const uint8_t* page) override;
  // Starts a numbered recording timed by clock with page as its first frame,
  // or stops the one running.
  std::string toggle_recording(const uint8_t* page, const RunClock& clock) override;
  // A shown frame, for the recording when one runs.
  void frame(const uint8_t* page) override;
  bool recording() const override { return recorder_ != nullptr; }
  const std::string& recording_name() const override { return recording_name_; }
  void end_recording() override;

 private:
  CaptureOptions options_;
  std::unique_ptr<Recorder> recorder_;  // timed by the clock toggle_recording was given
  std::string recording_name_;
};

// Pieces the window and terminal back-ends share: frame pacing to absolute
// deadlines, and the platform keys' screenshots and recordings to numbered
// files in the current folder.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gif_recorder.h"

// Sleeps to the next frame's deadline, start + n / fps; never spins. A frame
// more than one period late starts the deadlines afresh.
class FramePacer {
 public:
  explicit FramePacer(int fps) : fps_(fps) {}
  void pace();
  int fps() const { return fps_; }

 private:
  using Clock = std::chrono::steady_clock;
  int fps_;
  Clock::time_point start_;
  int64_t frames_ = 0;
};

// The pixel aspect of the picture as shown: 1.3714 for 4:3, 1 for square.
double shown_pixel_aspect(bool square);

// The first name of the form solids-NNN.ext not taken in the current folder.
std::string numbered_file_name(const char* ext);

// Ctrl+F5 and Ctrl+F7. Messages are short texts for a title or status line;
// failures also go to stderr as one line.
class ScreenCapture {
 public:
  ScreenCapture(int fps, bool square) : fps_(fps), square_(square) {}
  ~ScreenCapture();
  // Saves page (640x350 colour numbers) as a numbered indexed PNG.
  std::string screenshot(const uint8_t* page);
  // Starts a numbered GIF recording with page as its first frame, or stops
  // the one running.
  std::string toggle_recording(const uint8_t* page);
  void frame(const uint8_t* page) {
    if (recorder_) recorder_->frame(page);
  }
  bool recording() const { return recorder_ != nullptr; }
  const std::string& recording_name() const { return recording_name_; }

 private:
  int fps_;
  bool square_;
  std::unique_ptr<GifRecorder> recorder_;
  std::string recording_name_;
};

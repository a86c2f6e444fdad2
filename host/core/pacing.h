// Frame pacing to absolute deadlines, for the back-ends that show frames as
// they come (window, terminal; the web page paces itself).
#pragma once

#include <chrono>
#include <cstdint>

// Frames a second unless asked otherwise: the refresh rate of the 640x350
// mode, which the program's page flips followed. Also the rate of a recording
// made unpaced.
constexpr int default_fps = 70;

// Sleeps to the next frame's deadline, start + n / fps; never spins. A frame
// more than one period late starts the deadlines afresh.
class FramePacer {
 public:
  explicit FramePacer(int fps) : fps_(fps) {}
  void pace();
  int fps() const { return fps_; }
  // A new rate from the next frame on, its deadlines counted afresh.
  void set_fps(int fps) {
    fps_ = fps;
    frames_ = 0;
  }

 private:
  using Clock = std::chrono::steady_clock;
  int fps_;
  Clock::time_point start_;
  int64_t frames_ = 0;
};

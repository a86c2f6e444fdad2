// Frame pacing to absolute deadlines, for the back-ends that show frames as
// they come (window, terminal; the web page paces itself).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

// Frames a second unless asked otherwise: the refresh rate of the 640x350
// mode, which the program's page flips followed. Also the rate of a recording
// made unpaced.
constexpr int default_fps = 70;

// Sleeps to the next frame's deadline, start + n / fps; never spins. A frame
// more than one period late starts the deadlines afresh.
class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit FramePacer(int fps) : fps_(fps) {}
  void pace();
  // When the next pace() would sleep: the deadline it sleeps to; nothing when
  // that frame goes out at once (unpaced, the first frame, after a stall or a
  // new rate). A back-end can spend the time until then on its events, so
  // that pace() finds the deadline passed and only counts the frame.
  std::optional<Clock::time_point> next_deadline() const;
  int fps() const { return fps_; }
  // A new rate from the next frame on, its deadlines counted afresh.
  void set_fps(int fps) {
    fps_ = fps;
    frames_ = 0;
  }

 private:
  Clock::time_point at(int64_t n) const {
    return start_ + std::chrono::nanoseconds(n * 1'000'000'000LL / fps_);
  }

  int fps_;
  Clock::time_point start_;
  int64_t frames_ = 0;
};

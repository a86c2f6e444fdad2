// The host's own controls of the frame loop, the same in every back-end that
// has a user at its keys: pause and single steps (the third wait of a run,
// beside the pacing and the notice's wait for a key), the frame rate stepped
// through a fixed ladder, and the words a title or status line gives them.
// The program knows nothing of them: a paused run holds between two frames.
#pragma once

#include <cstdint>
#include <string>

#include "host/image/timeline.h"
#include "pc/display.h"

// The ladder of frame rates Ctrl+F11 and Ctrl+F12 step through; 0, unpaced,
// is above the top.
constexpr int fps_ladder[] = {1, 5, 10, 35, 70, 140, 280, 0};
// The next rate up or down the ladder from fps, which need not be on it
// (50 goes up to 70 and down to 35); the ends stay where they are.
int faster_fps(int fps);
int slower_fps(int fps);
// "35 fps", or "unpaced" for 0.
std::string fps_text(int fps);

// It is also the run's clock for recordings (host/image/timeline.h): the
// rate in force, and the wall clock's time less the time held.
class RunControl : public RunClock {
 public:
  explicit RunControl(int fps) : fps_(fps) {}

  // Alt+Pause, Ctrl+F9: pauses at the end of the frame running, or goes on.
  void toggle_pause();
  // Ctrl+F10: while paused, one frame more, then paused again; while
  // running, pauses as toggle_pause() does.
  void step();
  bool paused() const { return paused_; }
  // Whether the frame loop, between frames, must wait now.
  bool holding() const { return paused_ && steps_ == 0; }
  // Lets one frame through when a step is due: whether it did.
  bool take_step();

  // The back-end's hold between two frames, the same in each: while paused,
  // `shown` is set and show() called (the title or status line says PAUSED),
  // then wait() for the back-end's events until a step lets one frame
  // through, the run goes on or a quit is asked. Once the run goes on,
  // `shown` is cleared and show() called again; a step leaves it set, so that
  // the next hold names the next frame.
  template <typename Show, typename Wait>
  void hold(bool& shown, Show&& show, Wait&& wait) {
    if (paused_) {
      const int64_t held_from = wall_us();
      shown = true;
      show();
      while (!quit_requested() && paused_ && !interrupted_ && !take_step())
        wait();
      interrupted_ = false;
      held_us_ += wall_us() - held_from;
    }
    if (!paused_ && shown) {
      shown = false;
      show();
    }
  }

  // Ends the hold under way (or the next) once, the run still paused: for
  // what the launcher is to see between frames (a file dropped), after
  // which the next hold holds again.
  void interrupt() { interrupted_ = true; }

  // Ctrl+F11, Ctrl+F12; the new rate.
  int slower();
  int faster();
  int fps() const override { return fps_; }
  bool real_time() const override { return true; }
  int64_t now_us() const override { return wall_us() - held_us_; }

  // For a title or a status line: "PAUSED frame 123" for a run held after
  // frame 123 (held_after < 0: none), then the frame rate once Ctrl+F11 or
  // Ctrl+F12 has been pressed; "" when neither.
  std::string status(int64_t held_after) const;

 private:
  bool paused_ = false;
  int steps_ = 0;
  bool interrupted_ = false;
  int fps_;
  bool rate_chosen_ = false;  // by Ctrl+F11 or Ctrl+F12
  int64_t held_us_ = 0;       // the time spent holding

  static int64_t wall_us();
};

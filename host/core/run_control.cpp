// Pause, steps and the frame-rate ladder; see run_control.h.
#include "host/core/run_control.h"

#include <chrono>
#include <iterator>

namespace {

// A rate's place for comparisons: unpaced is faster than any.
long long speed_of(int fps) {
  // Above any 32-bit int, so that 0 outranks 280.
  return fps <= 0 ? 1LL << 40 : fps;
}

}  // namespace

int faster_fps(int fps) {
  // The rungs ascend, so the first faster one is the nearest; from 0 none is.
  for (int rung : fps_ladder)
    if (speed_of(rung) > speed_of(fps)) return rung;
  return fps;
}

int slower_fps(int fps) {
  // From the top down: for 0 the first rung ties, and 280 is returned.
  for (auto rung = std::rbegin(fps_ladder); rung != std::rend(fps_ladder); ++rung)
    if (speed_of(*rung) < speed_of(fps)) return *rung;
  return fps;
}

std::string fps_text(int fps) {
  return fps <= 0 ? "unpaced" : std::to_string(fps) + " fps";
}

void RunControl::toggle_pause() {
  paused_ = !paused_;
  // Steps not yet taken would otherwise slip through the next pause.
  steps_ = 0;
}

void RunControl::step() {
  if (!paused_) {
    paused_ = true;
    steps_ = 0;
  } else {
    // Presses add up, one frame each.
    ++steps_;
  }
}

bool RunControl::take_step() {
  if (steps_ == 0) return false;
  --steps_;
  return true;
}

int RunControl::slower() {
  // Set even at the ladder's end, where the rate stays put.
  rate_chosen_ = true;
  fps_ = slower_fps(fps_);
  return fps_;
}

int RunControl::faster() {
  rate_chosen_ = true;
  fps_ = faster_fps(fps_);
  return fps_;
}

std::string RunControl::status(int64_t held_after) const {
  std::string text;
  if (held_after >= 0) text = "PAUSED frame " + std::to_string(held_after);
  if (rate_chosen_) text += (text.empty() ? "" : "  ") + fps_text(fps_);
  return text;
}

int64_t RunControl::wall_us() {
  // Steady, so setting the system's clock cannot bend the time held.
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

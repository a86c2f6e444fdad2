// Frame pacing; see pacing.h.
#include "host/core/pacing.h"

#include <thread>

void FramePacer::pace() {
  if (fps_ <= 0) return;
  auto now = Clock::now();
  if (frames_ == 0 || now > at(frames_ + 1)) {
    // The first frame goes out at once; after a stall (drawing slow, the
    // window dragged) the rhythm starts again rather than rushing to catch up.
    start_ = now;
    frames_ = 1;
    return;
  }
  auto deadline = at(frames_);
  if (now < deadline) std::this_thread::sleep_until(deadline);
  ++frames_;
}

std::optional<FramePacer::Clock::time_point> FramePacer::next_deadline() const {
  if (fps_ <= 0 || frames_ == 0 || Clock::now() > at(frames_ + 1)) return std::nullopt;
  return at(frames_);
}

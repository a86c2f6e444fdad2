// The time of a recording: when each frame shown begins, exactly, in the
// run's own time. A frame shown at a paced rate lasts 1/fps of a second at the
// rate in force when it was shown (Ctrl+F11/F12 change it between frames); an
// unpaced one lasts until the next comes, measured by the run's clock, which
// stands still while the run is held, so that a pause is not recorded. Times
// are exact fractions of a second; the GIF's hundredths are rounded from them
// cumulatively, so that rounding never adds up.
#pragma once

#include <cstdint>
#include <vector>

// A non-negative fraction num/den of a second, kept in lowest terms.
struct Rational {
  int64_t num = 0;
  int64_t den = 1;
};
Rational make_rational(int64_t num, int64_t den);
Rational operator+(Rational a, Rational b);
Rational operator-(Rational a, Rational b);  // a >= b
bool operator<(Rational a, Rational b);
bool operator==(Rational a, Rational b);
// Whole hundredths, rounded to nearest (halves up).
int64_t round_hundredths(Rational t);

// Where a recording learns the run's time.
class RunClock {
 public:
  virtual ~RunClock() = default;
  // The rate in force for the frame shown now; 0: unpaced.
  virtual int fps() const = 0;
  // Whether the run's time passes as the wall clock's (a window or terminal)
  // or only frame by frame (headless, which is unpaced however it is timed).
  virtual bool real_time() const = 0;
  // The run's time in microseconds from any fixed start, not counting the
  // time it was held. Only asked when real_time().
  virtual int64_t now_us() const = 0;
};

// A run that has no time but its frames: every frame lasts 1/fps.
class FrameRateClock : public RunClock {
 public:
  explicit FrameRateClock(int fps) : fps_(fps > 0 ? fps : 1) {}
  int fps() const override { return fps_; }
  bool real_time() const override { return false; }
  int64_t now_us() const override { return 0; }

 private:
  int fps_;
};

// The start of each frame shown, and the end of the last.
class Timeline {
 public:
  // The frame shown now: when it begins (the first at 0), and whether its
  // rate differs from the frame's before (an unpaced run has the rate 0).
  Rational frame(const RunClock& clock);
  bool rate_changed() const { return rate_changed_; }
  // The end of the last frame, when the recording stops now: one frame at its
  // rate after its start, or as long as it has been on show, whichever is
  // longer (a picture that stayed up, such as the closing notice), but at most
  // 10 s more; an unpaced frame as long as it has been on show. The start when
  // no frame was shown.
  Rational end(const RunClock& clock) const;

  // Measured times count in steps of 1/10000 s, which an animated PNG's
  // delays can carry.
  static constexpr int64_t measured_steps = 10000;

 private:
  bool started_ = false;
  bool rate_changed_ = false;
  Rational start_;     // of the last frame
  int fps_ = 0;        // the rate it was shown at
  int64_t at_us_ = 0;  // the run's clock when it was shown
};

// GIF delays: browsers and most viewers show a delay under 2 hundredths as
// 10, so no frame is given one. A picture that comes less than 2 hundredths
// after the start of the frame written before it joins that frame (the later
// picture is shown in its place) and the hundredths of each frame come from
// the exact times rounded, so that the delays add up to the run's time within
// one hundredth. The writer keeps one frame back ("ready": its delay known,
// not yet written) so that a last frame too short can still join it.
class GifSchedule {
 public:
  // A picture different from the last begins at time t (non-decreasing).
  // -1: it joins the pending frame, whose picture it becomes (so does the
  // first). Otherwise the pending frame ends with that delay (at least 2) and
  // is ready, the ready one before it to be written first, and the new picture
  // is pending.
  int change(Rational t);
  struct End {
    int delay;         // of the pending frame, at least 2
    bool joins_ready;  // it joins the ready frame instead, whose delay grows by `delay`
  };
  // The recording ends at time t (>= the last change); only after a change.
  End end(Rational t) const;
  bool has_ready() const { return has_ready_; }

 private:
  bool started_ = false;
  bool has_ready_ = false;
  int64_t pending_start_ = 0;  // hundredths
};

// The delays a GIF is written with for pictures changing at these times
// (the first at 0) and a recording ending at `end`: the pure form of
// GifSchedule.
std::vector<int> gif_delays(const std::vector<Rational>& changes, Rational end);

// Exact frame times and the GIF's schedule of delays; see timeline.h.
#include "host/image/timeline.h"

#include <algorithm>
#include <numeric>

namespace {

// Adds up frame starts as exact fractions and rounds them to hundredths only when GIF delays are
// wanted. Timeline::frame() closes the frame before with the rate and clock reading saved then, so
// it must be called once for each frame shown, in order. The start times go to GifSchedule, which
// turns them into delays. Products are formed in 128 bits and reduced before they are narrowed to
// 64.
__extension__ typedef __int128 Wide;

constexpr int64_t last_frame_cap_us = 10'000'000;

// Euclid's algorithm; den must be positive. A zero num leaves den as the divisor and so gives 0/1,
// which keeps the field-by-field equality valid.
Rational reduced(Wide num, Wide den) {
  Wide a = num < 0 ? -num : num, b = den;
  while (b != 0) {
    Wide r = a % b;
    a = b;
    b = r;
  }
  if (a == 0) return Rational{0, 1};
  return Rational{static_cast<int64_t>(num / a), static_cast<int64_t>(den / a)};
}

}  // namespace

Rational make_rational(int64_t num, int64_t den) {
  return reduced(num, den);
}

Rational operator+(Rational a, Rational b) {
  return reduced(Wide{a.num} * b.den + Wide{b.num} * a.den, Wide{a.den} * b.den);
}

Rational operator-(Rational a, Rational b) {
  return reduced(Wide{a.num} * b.den - Wide{b.num} * a.den, Wide{a.den} * b.den);
}

bool operator<(Rational a, Rational b) {
  return Wide{a.num} * b.den < Wide{b.num} * a.den;
}

bool operator==(Rational a, Rational b) {
  return a.num == b.num && a.den == b.den;  // both in lowest terms
}

int64_t round_hundredths(Rational t) {
  // Adds half before dividing: 1/60 s gives 260/120 = 2, 1/30 gives 230/60 = 3 and 1/20 gives
  // 220/40 = 5.
  return static_cast<int64_t>((Wide{t.num} * 200 + t.den) / (Wide{t.den} * 2));
}

Rational Timeline::frame(const RunClock& clock) {
  const int fps = clock.fps();
  const int64_t now = clock.real_time() ? clock.now_us() : 0;
  if (!started_) {
    started_ = true;
    rate_changed_ = false;
  } else {
    if (fps_ > 0) {
      // Uses the rate saved with the previous frame; a new rate counts from the frame now shown.
      start_ = start_ + make_rational(1, fps_);
    } else {
      // Microseconds to whole steps, rounded down so that the steps never run
      // ahead of the clock: a later frame's start takes up what is left.
      const int64_t steps_then = at_us_ * measured_steps / 1'000'000;
      // Both readings are rounded before subtracting. Clock readings 0, 150 and 300 give steps 0,
      // 1 and 3, so the frames last 1 and 2 and nothing is lost.
      const int64_t steps_now = now * measured_steps / 1'000'000;
      start_ = start_ + make_rational(std::max<int64_t>(steps_now - steps_then, 0), measured_steps);
    }
    rate_changed_ = fps != fps_;
  }
  fps_ = fps;
  at_us_ = now;
  return start_;
}

Rational Timeline::end(const RunClock& clock) const {
  if (!started_) return start_;
  int64_t shown_us = 0;
  if (clock.real_time())
    shown_us = std::clamp<int64_t>(clock.now_us() - at_us_, 0, last_frame_cap_us);
  Rational shown = make_rational(shown_us * measured_steps / 1'000'000, measured_steps);
  if (fps_ > 0) {
    Rational frame = make_rational(1, fps_);
    return start_ + (frame < shown ? shown : frame);
  }
  // An unpaced last frame gets at least one step, so the end always lies after its start.
  const Rational step = make_rational(1, measured_steps);
  return start_ + (shown < step ? step : shown);
}

int GifSchedule::change(Rational t) {
  const int64_t at = round_hundredths(t);
  if (!started_) {
    started_ = true;
    pending_start_ = at;
    return -1;
  }
  // pending_start_ stays put here, so the gap keeps growing. At 60 fps, starts 0, 2, 3, 5 give
  // delay 2, then a join, then delay 3.
  if (at - pending_start_ < 2) return -1;
  const int delay = static_cast<int>(std::min<int64_t>(at - pending_start_, 65535));
  pending_start_ = at;
  has_ready_ = true;
  return delay;
}

GifSchedule::End GifSchedule::end(Rational t) const {
  const int64_t left = std::max<int64_t>(round_hundredths(t) - pending_start_, 0);
  // Without a ready frame to join, a short last frame is stretched to 2 instead.
  if (left < 2 && has_ready_) return End{static_cast<int>(left), true};
  return End{static_cast<int>(std::clamp<int64_t>(left, 2, 65535)), false};
}

std::vector<int> gif_delays(const std::vector<Rational>& changes, Rational end) {
  std::vector<int> delays;
  if (changes.empty()) return delays;
  GifSchedule schedule;
  for (const Rational& t : changes) {
    const int delay = schedule.change(t);
    if (delay >= 0) delays.push_back(delay);  // the pending frame's: ready now
  }
  const GifSchedule::End last = schedule.end(end);
  // joins_ready implies that an earlier change() returned a delay, so delays is not empty here.
  if (last.joins_ready)
    delays.back() += last.delay;
  else
    delays.push_back(last.delay);
  return delays;
}

// What every back-end with a user at its keys (the window, the terminal) does
// alike, written once: the page on show kept for captures and redraws, the
// pacer, the typematic repeat where the back-end sees key releases, the
// host's controls with the captures, the one intake of keys
// (key_intake.h), the PC's wait for a key, and the hold of a paused run. A
// back-end derives from it and only turns its events into HostKeys for
// intake_ and its pixels onto its screen: it says how to block for its input
// (wait_for_input) and shows the status and notes as it can (ControlSurface).
// The web page, whose frame loop is the browser's, uses the intake and the
// controls without this (host/web/display.h). Lifetimes: the members here go
// after the back-end's own; a back-end whose teardown must not be recorded
// (the window's) ends a recording running first (controls_.end_recording()),
// and the controls end one still running before the run's clock goes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/core/host_display.h"
#include "host/core/key_intake.h"
#include "host/core/pacing.h"
#include "host/core/pc_keys.h"
#include "host/core/platform_keys.h"

class InteractiveDisplay : public HostDisplay, protected ControlSurface {
 public:
  // The PC's wait for a key (the closing notice's): input taken in until a
  // key is in the buffer or a quit is requested.
  void wait_key() final;
  void pace() override { pacer_.pace(); }
  bool paused() const final { return controls_.run().holding(); }
  const RunClock* run_clock() const final { return &controls_.run(); }

 protected:
  // Wired as `offers` say: the typematic repeat where it sees key releases,
  // the pacer (such a back-end paces through the core), the captures where it
  // does not capture itself: `capture`, Ctrl+F5's and Ctrl+F7's files, owned
  // by the controls from here on.
  InteractiveDisplay(const BackendOffers& offers, int fps, std::unique_ptr<Capturer> capture);
  ~InteractiveDisplay() override = default;

  // Blocks, using no CPU, until input comes or a timeout of the back-end's
  // is due (a repeat, a lone ESC, a note to take down), and takes it in.
  virtual void wait_for_input() = 0;
  // Holds a paused run after frame `frame` (HostDisplay::hold's contract):
  // the status shown (show_status()) when the run holds and when it goes on,
  // input taken in meanwhile. held() says whether the status names the pause.
  void hold_paused(int64_t frame);
  bool held() const { return held_; }

  // The page on show, kept (640x350 colour numbers): copies pixels in.
  void keep_page(const uint8_t* pixels);
  const uint8_t* page() const override { return page_.data(); }
  bool page_shown() const override { return have_page_; }

  FramePacer pacer_;
  KeyRepeat repeat_;
  HostControls controls_;  // after pacer_ and repeat_, which it drives; owns the captures
  KeyIntake intake_;
  std::vector<uint8_t> page_;
  bool have_page_ = false;
  int64_t frame_ = 0;  // the last frame shown, as the pause's status names it

 private:
  bool held_ = false;  // the status says PAUSED and frame_
};

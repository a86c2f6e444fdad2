// The host-and-launcher contract: what a back-end offers beyond the PC's
// display contract (pc/display.h), which only the launcher and the host
// exchange, never the PC or the program. Every back-end is a HostDisplay;
// the launcher installs it with host_display_install(), which installs it as
// the PC's display too.
//
// When each call happens:
//   hold(frame) - by the launcher between frames (session_after_frame), once
//     frame `frame` is shown and its trace line written: while the user has
//     paused the run, block, using no CPU, turning input into keys (they wait
//     in the buffer for the next frame), until the run goes on, one step is
//     asked for, or a quit is requested. Returns at once when not paused. The
//     host's pause takes no frame of its own: frame numbers, and so saved
//     keys, are as without it. The web page runs its frames itself and asks
//     its back-end between them instead (launcher/web/entry.cpp).
//   paused() - by the launcher before hold(): whether hold() would block now
//     (the launcher flushes what it writes first).
// The overlay source, set by the launcher before the run (the trace's
// description of the page on show), is called by a back-end that draws the
// overlay (host/core/overlay.h) from present() and while holding, with the
// program's state as the page on show left it; it fills the back-end's own
// Overlay, which the back-end owns and keeps for the next frame. The title
// source, set by the launcher likewise, names the object on show for a
// back-end with a title (the window), which asks it at every present().
//
// Files dropped on a back-end (the window's drag and drop) wait there until
// the launcher takes them between frames (take_dropped); a drop while the
// run is paused ends the hold, so that the launcher can take it at once.
// say() puts one line for the user where the back-end shows such lines (the
// window's title, a few seconds): a dropped file that did not load, how far
// a load has come.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/core/overlay.h"
#include "host/image/timeline.h"
#include "pc/display.h"

class HostDisplay : public Display {
 public:
  virtual void hold(int64_t frame) { (void)frame; }
  virtual bool paused() const { return false; }
  // The run's time for a recording of the frames shown (the rate in force,
  // the time less the pauses), where the user can change it; nullptr where
  // the run has no time but its frames (headless). It is the display's own
  // and goes with it: a recording timed by it is closed before the display
  // is destroyed (the launcher's RunDisplay, launcher/main.cpp).
  virtual const RunClock* run_clock() const { return nullptr; }
  // The files dropped since last asked, in the order dropped: true with
  // paths set; false (paths left alone) when none were.
  virtual bool take_dropped(std::vector<std::string>& paths) {
    (void)paths;
    return false;
  }
  virtual void say(const std::string& text) { (void)text; }
};

// Installs display as the PC's display and as the host display; nullptr
// uninstalls both (the PC's do-nothing stand-in takes over). The installer
// uninstalls it before destroying it, on every way out (the launcher's
// RunDisplay, the web page's display lives as long as the page).
void host_display_install(HostDisplay* display);
// The host display in use: the one installed here while it is still the PC's
// display, else a do-nothing one that never pauses (so that a display
// installed with display_install() alone, as tests do, never holds).
HostDisplay& host_display();

// What to draw over the picture: fills `overlay` afresh. nullptr (and after
// host_display_reset()): nothing to draw.
using OverlaySource = void (*)(Overlay& overlay);
void display_set_overlay_source(OverlaySource source);
OverlaySource display_overlay_source();

// The name of what is on show for a title ("solids — spider.obj"), as a
// string that stays valid until the next call; nullptr (and after
// host_display_reset()): the back-end's own title.
using TitleSource = const char* (*)();
void display_set_title_source(TitleSource source);
TitleSource display_title_source();

// Forgets the host display, the overlay source and the title source, as at program start (the
// launcher's reset calls it beside display_reset()).
void host_display_reset();

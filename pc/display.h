// The display contract: where the visual page goes and where keys come from
// on a modern machine. One back-end (window, terminal, web page, headless) is installed
// with display_install() by the launcher; the graphics and keyboard services
// call it, the program itself never does. Standard library only.
//
// When each call happens:
//   present(pixels) - by setvisualpage(), right after pace(); and by getch()
//     when it is about to wait for a key (through display_refresh()), so that
//     what was drawn on the page on show since (the closing notice) appears
//     first. pixels is the visual page, 640*350 colour numbers row-major,
//     owned by the graphics service: a back-end copies what it keeps beyond
//     the call. Must not block on input.
//   pump() - by bioskey(1), which the program calls once a frame, and by
//     getch() when the buffer is empty: turn pending input into keys with
//     key_push() and note quit requests. Never blocks.
//   wait_key() - by getch() when the buffer is still empty after pump(), and
//     by bioskey(0) when the buffer is empty: block, using no CPU, until a key
//     is in the buffer or a quit is requested. The caller calls it again while
//     neither holds, so it may return sooner.
//   pace() - by setvisualpage() before present(): sleep until the next frame's
//     deadline; returns at once when unpaced.
//   hold(frame) - by the launcher between frames, once frame `frame` is shown
//     and its trace line written: while the user has paused the run, block,
//     using no CPU, turning input into keys (they wait in the buffer for the
//     next frame), until the run goes on, one step is asked for, or a quit is
//     requested. Returns at once when not paused. The host's pause takes no
//     frame of its own: frame numbers, and so saved keys, are as without it.
//   paused() - whether hold() would block now (the launcher flushes what it
//     writes first).
// An overlay source (display_set_overlay_source) may be called from present()
// and while holding, with the program's state as the page on show left it.
// Platform keys (fullscreen, screenshots, recording) are handled inside the
// back-end and never reach the key buffer.
#pragma once

#include <cstdint>

#include "pc/overlay.h"

class Display {
 public:
  virtual ~Display() = default;
  virtual void present(const uint8_t* pixels) = 0;
  virtual void pump() = 0;
  virtual void wait_key() = 0;
  virtual void pace() = 0;
  virtual void hold(int64_t frame) { (void)frame; }
  virtual bool paused() const { return false; }
};

// The back-end in use; until another is installed, a do-nothing one whose
// wait_key() requests a quit, so that no wait for a key hangs.
void display_install(Display* display);
Display& display();

// Called by setvisualpage() and display_refresh() with the visual page: hands
// it to the back-end and to a running recording, and remembers it as the page
// on show.
void display_present(const uint8_t* pixels);
// The graphics service names the page on show without showing it (initgraph),
// or that there is none (closegraph and graphics_reset: nullptr).
void display_set_visual_page(const uint8_t* pixels);
// Shows the page on show again, as it stands now (getch() before it waits);
// nothing without graphics.
void display_refresh();

// Something else that sees every shown frame (a GIF recording). Called by
// display_present() after the back-end's present(), with the same pixels.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual void frame(const uint8_t* pixels) = 0;
};
void display_set_sink(FrameSink* sink);  // nullptr to stop
FrameSink* display_sink();

// What to draw over the picture (pc/overlay.h), for a back-end that shows
// an overlay: fills `overlay` afresh. nullptr (and after display_reset()):
// nothing to draw.
using OverlaySource = void (*)(Overlay& overlay);
void display_set_overlay_source(OverlaySource source);
OverlaySource display_overlay_source();

// A request to end the run from outside the program (window closed, signal).
// status: the exit status the run should end with (0, or 128 + signal).
void request_quit(int status);
// The same from a signal handler (async-signal-safe): the run ends with 128 + sig.
void request_quit_from_signal(int sig);
bool quit_requested();
int quit_status();     // the status asked for, or -1 without a request
void display_reset();  // uninstall, forget the page on show, clear the quit request

// The display contract: where the visual page goes and where keys come from
// on a modern machine, as far as the PC's graphics and keyboard services call
// it. One back-end (window, terminal, web page, headless) is installed with
// display_install() by the launcher; the graphics and keyboard services call
// it, the program itself never does. What only the launcher and the host
// exchange (the pause's hold, the overlay) is the host's own contract, in
// host/core/host_display.h. Standard library only.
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
// Platform keys (fullscreen, screenshots, recording, pause, the rate, the
// overlay) are the host's (host/core/platform_keys.h) and never reach the key
// buffer.
#pragma once

#include <cstdint>

class Display {
 public:
  virtual ~Display() = default;
  virtual void present(const uint8_t* pixels) = 0;
  virtual void pump() = 0;
  virtual void wait_key() = 0;
  virtual void pace() = 0;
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

// A request to end the run from outside the program (window closed, signal).
// status: the exit status the run should end with (0, or 128 + signal).
void request_quit(int status);
// The same from a signal handler (async-signal-safe): the run ends with 128 + sig.
void request_quit_from_signal(int sig);
bool quit_requested();
int quit_status();     // the status asked for, or -1 without a request
void display_reset();  // uninstall, forget the page on show, clear the quit request

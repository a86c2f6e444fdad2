// The display contract: where the visual page goes and where keys come from
// on a modern machine. One back-end (window, terminal, headless) is installed
// with display_install(); the graphics and keyboard services call it, the
// program itself never does. Standard library only.
//
// When each call happens:
//   present(pixels) - by setvisualpage(), after pace(), and by getch() before
//     it waits (through display_refresh()), so that a picture drawn on the page
//     on show since (the closing notice) appears at once. pixels is the visual
//     page, 640*350 colour numbers row-major, owned by the graphics service and
//     valid only during the call: a back-end copies what it keeps. Must not
//     block on input.
//   pump() - by bioskey(1), once a frame, and by getch() when the buffer is
//     empty: turn pending input into keys with key_push() and note quit
//     requests. Never blocks.
//   wait_key() - by getch() and bioskey(0) when the buffer is still empty
//     after pump(): block, using no CPU, until a key is in the buffer or a
//     quit is requested.
//   pace() - by setvisualpage() before present(): sleep until the next frame's
//     deadline; returns at once when unpaced.
// Platform keys (fullscreen, screenshots, recording) are handled inside the
// back-end and never reach the key buffer.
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

// The back-end in use; a do-nothing one until another is installed.
void display_install(Display* display);
Display& display();

// Called by the graphics service with the visual page whenever it is shown:
// hands it to the back-end and to a running recording, and remembers it as
// the page on show.
void display_present(const uint8_t* pixels);
// The graphics service names the page on show without showing it (initgraph),
// or that there is none (closegraph: nullptr).
void display_set_visual_page(const uint8_t* pixels);
// Shows the page on show again, as it stands now; nothing without graphics.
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
int quit_status();
void display_reset();  // uninstall, forget the page on show, clear the quit request

// The display back-end contract: where the visual page goes and where keys
// come from on a modern machine. One back-end (window, terminal or headless)
// is chosen at start and installed with display_install(); the graphics and
// keyboard services call it, the system itself never does.
//
// When each call happens:
//   present(pixels) - by setvisualpage(), after pace(), and by getch() before
//     it waits, so a picture drawn on the page on show (the closing notice)
//     appears at once. pixels is the visual page, 640*350 colour numbers
//     row-major, owned by the graphics service and valid only during the call:
//     a back-end copies what it keeps. Must not block on input.
//   pump() - by bioskey(), once a frame: turn pending input into keys with
//     key_push() and note quit requests. Never blocks.
//   wait_key() - by getch() when the buffer is empty: block, using no CPU,
//     until a key is in the buffer or a quit is requested.
//   pace() - by setvisualpage() before present(): sleep until the next frame's
//     deadline; returns at once when unpaced.
// Platform keys (fullscreen, screenshots, recording) are handled inside the
// back-end and never reach the key buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class Display {
 public:
  virtual ~Display() = default;
  virtual void present(const uint8_t* pixels) = 0;
  virtual void pump() = 0;
  virtual void wait_key() = 0;
  virtual void pace() = 0;
};

struct DisplayOptions {
  enum class Backend { automatic, window, terminal, headless };
  Backend backend = Backend::automatic;
  int scale = 0;        // window: vertical multiple of 350 rows; 0 picks one that fits
  bool square = false;  // square pixels instead of the 4:3 picture of the day
  int fps = 70;         // pacing; 0 for unpaced (headless is always unpaced)
  std::string record;   // animated GIF of every shown frame, when not empty
  class KeyScript* script = nullptr;  // headless: where a wait for a key takes its next key
};

// Opens the chosen back-end (automatic: a window when a display is reachable,
// else the terminal when standard input and output are one). On failure
// returns nullptr and sets error to one line for the user.
std::unique_ptr<Display> open_display(const DisplayOptions& options, std::string& error);

// The back-end in use; a do-nothing one until another is installed.
void display_install(Display* display);
Display& display();

// Called by the graphics service with the visual page whenever it is shown:
// hands it to the back-end and to a running recording.
void display_present(const uint8_t* pixels);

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
void display_reset();  // uninstall, clear the quit request; for tests

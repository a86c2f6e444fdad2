// The choice of back-end at start, and what every back-end is opened with.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "host/core/host_display.h"
#include "host/core/pacing.h"

// How the terminal back-end draws: automatic (asks the terminal), or forced:
// the kitty graphics protocol, sixel, or Unicode half blocks.
enum class TerminalGraphics { automatic, kitty, sixel, blocks };

struct DisplayOptions {
  enum class Backend { automatic, window, terminal, headless };
  Backend backend = Backend::automatic;
  int scale = 0;          // window: vertical multiple of 350 rows; 0 picks one that fits
  bool square = false;    // square pixels instead of the 4:3 picture of the day
  int fps = default_fps;  // pacing; 0 for unpaced (headless is always unpaced)
  TerminalGraphics terminal_graphics = TerminalGraphics::automatic;
  // Window and terminal: Ctrl+F5's and Ctrl+F7's pictures, at the display's
  // shape N x 640 (0: the exact page), Ctrl+F7's format, and the folder both
  // go to ("": the current one).
  int capture_upscale = 2;
  bool capture_apng = false;
  std::string capture_dir;
  // Headless: where a wait for a key takes its next key. Pushes one key and
  // returns true, or returns false when none is left.
  std::function<bool()> next_key;
};

// Opens the chosen back-end (automatic: a window when a display is reachable,
// else the terminal when standard input and output are one). On failure
// returns nullptr and sets error to one line for the user. chosen, when
// given, is set to the back-end opened.
std::unique_ptr<HostDisplay> open_display(const DisplayOptions& options, std::string& error,
                                          DisplayOptions::Backend* chosen = nullptr);

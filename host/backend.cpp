// Choosing the back-end at start: headless when asked, else a window when a
// display is reachable, else the terminal when standard input and output are
// one. A forced choice that cannot be had fails with a line saying why; a
// window that cannot open when a display is set is reported in one line
// before the terminal takes over.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "host/backend.h"
#include "host/headless/display.h"
#ifndef SOLIDS_HEADLESS_ONLY
#include "host/terminal/display.h"
#include "host/window/display.h"
#endif

#ifdef SOLIDS_HEADLESS_ONLY

std::unique_ptr<HostDisplay> open_display(const DisplayOptions& options, std::string& error,
                                          DisplayOptions::Backend* chosen) {
  if (chosen) *chosen = options.backend;
  if (options.backend == DisplayOptions::Backend::headless)
    return std::make_unique<HeadlessDisplay>(options.next_key);
  error = "this build of solids has only the headless back-end; use --headless";
  return nullptr;
}

#else

namespace {

bool display_reachable() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

bool on_a_terminal() {
  return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

}  // namespace

std::unique_ptr<HostDisplay> open_display(const DisplayOptions& options, std::string& error,
                                          DisplayOptions::Backend* chosen) {
  using Backend = DisplayOptions::Backend;
  Backend ignored = Backend::automatic;
  Backend& opened = chosen ? *chosen : ignored;
  opened = options.backend;
  switch (options.backend) {
    case Backend::headless:
      return std::make_unique<HeadlessDisplay>(options.next_key);
    case Backend::window:
      if (!display_reachable()) {
        error =
            "cannot open a window: no display is reachable (DISPLAY and WAYLAND_DISPLAY are "
            "not set); try --terminal or --headless";
        return nullptr;
      }
      return open_window_display(options, error);
    case Backend::terminal:
      if (!on_a_terminal()) {
        error = "--terminal needs standard input and output to be a terminal";
        return nullptr;
      }
      return open_terminal_display(options, error);
    case Backend::automatic:
      break;
  }
  std::string window_error;
  if (display_reachable()) {
    opened = Backend::window;
    if (auto window = open_window_display(options, window_error)) return window;
  }
  if (on_a_terminal()) {
    opened = Backend::terminal;
    // A display was set, so a window was expected: say why there is none.
    if (!window_error.empty())
      std::fprintf(stderr, "solids: %s; drawing in the terminal instead\n", window_error.c_str());
    return open_terminal_display(options, error);
  }
  if (!window_error.empty()) {
    error = window_error +
            ", and standard input and output are not a terminal; try --terminal "
            "in a terminal, or --headless";
  } else {
    error =
        "no display is reachable (DISPLAY and WAYLAND_DISPLAY are not set) and standard input "
        "and output are not a terminal; run in a terminal with --terminal, or use --headless";
  }
  return nullptr;
}

#endif  // SOLIDS_HEADLESS_ONLY

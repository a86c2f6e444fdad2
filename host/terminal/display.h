// The terminal back-end: the page on show drawn pixel for pixel with the kitty
// graphics protocol or sixel where the terminal speaks one (asked at start,
// or forced by options.terminal_graphics), else with Unicode half blocks in
// 24-bit (or 16) colours, fitted to the terminal with the 4:3 aspect; raw
// keyboard input decoded into PC keys. POSIX terminals only.
#pragma once

#include <memory>
#include <string>

#include "host/backend.h"

// Takes over the terminal (raw mode, alternate screen, hidden cursor), or
// returns nullptr with error set to one line. The terminal is given back by
// the destructor, and on a signal or a crash through host/signals.h.
std::unique_ptr<HostDisplay> open_terminal_display(const DisplayOptions& options,
                                                   std::string& error);

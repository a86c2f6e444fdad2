// The window back-end (SDL2): the page on show scaled sharply into a 4:3 (or
// square-pixel) area of a resizable window, keys as the PC delivers them, the
// frame pacing, the overlay over the picture, and every platform key
// (host/core/platform_keys.h: the host's controls act on them; the window
// carries out its fullscreen and shows the status in its title).
#pragma once

#include <memory>
#include <string>

#include "host/backend.h"

// Opens the window, or returns nullptr with error set to one line.
std::unique_ptr<HostDisplay> open_window_display(const DisplayOptions& options, std::string& error);

// The geometry of the picture, apart for tests. Sizes in pixels.
struct PictureRect {
  int x, y, w, h;
};
// Where the 640x350 page goes in an output of out_w x out_h: the largest
// integer multiple of 350 rows that fits with the aspect kept, or, in an
// output smaller than 350 rows, the largest fit; centred, black around it.
PictureRect picture_rect(int out_w, int out_h, bool square);
// The window size for a vertical multiple `scale` of 350 rows.
void window_size_for(int scale, bool square, int& w, int& h);
// The largest multiple that fits a desktop comfortably (a title bar's room
// above it), at least 1.
int default_scale(int desktop_w, int desktop_h, bool square);

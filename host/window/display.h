// The window back-end (SDL2): the page on show scaled sharply into a 4:3 (or
// square-pixel) area of a resizable window, keys as the PC delivers them, the
// frame pacing, the overlay over the picture, and every platform key
// (host/core/platform_keys.h: the host's controls act on them; the window
// carries out its fullscreen and shows the status in its title).
#pragma once

#include <memory>
#include <string>

#include "host/backend.h"
#include "host/core/aspect.h"  // page_row_at, the rows a picture shows
#include "host/core/overlay_painter.h"

// Opens the window, or returns nullptr with error set to one line.
std::unique_ptr<HostDisplay> open_window_display(const DisplayOptions& options, std::string& error);

// The geometry of the picture, apart for tests. Sizes in pixels
// (PictureRect: host/core/overlay_painter.h).
// Where the 640x350 page goes in an output of out_w x out_h, centred, black
// around it: the largest integer multiple of 350 rows that fits with the
// aspect kept, never narrower than the page's 640 columns (4:3: 2 x 350 rows
// and up, else 640x480, the rows spread by page_row_at); in an output too
// small for that (640x480 for 4:3, 640x350 square), the largest fit, some
// page rows and columns then not shown.
PictureRect picture_rect(int out_w, int out_h, bool square);
// The window size for `scale`: scale x 350 rows, but for 4:3 at 1 640x480.
void window_size_for(int scale, bool square, int& w, int& h);
// The largest multiple that fits a desktop comfortably (a title bar's room
// above it), at least 1.
int default_scale(int desktop_w, int desktop_h, bool square);

// The window's icon and class, so that a desktop shows the window under the
// icon of its desktop entry and groups it with its launcher.
#pragma once

struct SDL_Window;

// Before SDL's video starts: the window's class (X11's WM_CLASS, Wayland's
// app id) is the desktop entry's name, SOLIDS_APP_ID, unless the user's
// environment names another (SDL_VIDEO_X11_WMCLASS, SDL_VIDEO_WAYLAND_WMCLASS).
void name_window_class();

// Gives window the committed 48x48 icon, built into the program (its PNG's
// bytes, decoded with libpng). Whether it was set; a window without one
// works as before.
bool set_window_icon(SDL_Window* window);

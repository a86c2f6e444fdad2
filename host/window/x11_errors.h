// One harmless X error let pass. SDL wakes a thread waiting for events by
// sending an event to its window over a second connection of its own; when a
// key ends the run during such a wait, the window can be gone before the X
// server takes that event, and the server's BadWindow reply, read when SDL
// closes the connection, would end the program through Xlib's default
// handler with status 1 and a message, after a clean end.
#pragma once

#include <string>

// Installs, once, an Xlib error handler that ignores BadWindow for a
// SendEvent and hands every other error to the handler it replaces. To be
// called before SDL's video starts, as SDL restores the handler it found
// before it closes its connections. Does nothing where the program is built
// without X11.
void tolerate_events_to_a_closed_window();

struct SDL_Window;

// Whether `window` is on an X server where no window manager runs (none has
// set _NET_SUPPORTING_WM_CHECK on the root window). There, nothing carries out
// SDL's fullscreen request: the window keeps its size while SDL takes it to
// have the screen's. False where it is not an X window, or the program is built
// without X11.
bool x11_without_window_manager(SDL_Window* window);

// Whether the X display `name` takes a connection (opened and closed again
// at once). Where the program is built without X11: whether it is not known,
// so true.
bool x11_display_opens(const char* name);

// The window's title on an X server: _NET_WM_NAME in UTF-8 set here, and
// SDL's own (WM_NAME) in ASCII, whatever the C library's locale is. SDL
// converts a title through the locale, and in the "C" locale the program
// runs in, a title beyond ASCII ("solids — spider.obj") would not reach the
// window manager whole (and SDL 2.26 leaks the failed conversion). False
// where the window is not an X window, or the program is built without X11:
// SDL_SetWindowTitle is then the way.
bool x11_set_title(SDL_Window* window, const std::string& title);

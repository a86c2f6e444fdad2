// Implements host/window/x11_errors.h: what the window asks of Xlib itself.
#include "host/window/x11_errors.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if SOLIDS_HAVE_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace {

XErrorHandler next_handler = nullptr;

int on_x_error(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
  return next_handler ? next_handler(display, error) : 0;
}

}  // namespace

void tolerate_events_to_a_closed_window() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  next_handler = XSetErrorHandler(on_x_error);
}

namespace {

// The window named by `owner`'s _NET_SUPPORTING_WM_CHECK, or None.
Window wm_check_window(::Display* display, Window owner, Atom check) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  Window named = None;
  if (XGetWindowProperty(display, owner, check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                         &left, &data) == Success &&
      type == XA_WINDOW && format == 32 && count == 1 && data)
    named = *reinterpret_cast<Window*>(data);
  if (data) XFree(data);
  return named;
}

// Ignores the BadWindow of a check window that is gone (a manager that left).
int ignore_x_error(::Display*, XErrorEvent*) {
  return 0;
}

}  // namespace

bool x11_without_window_manager(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  ::Display* display = info.info.x11.display;
  Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  // A manager sets the property on the root window and on the window it
  // names, pointing to that window; a stale property left by one that has
  // ended names a window that is gone or lacks it.
  Window named = wm_check_window(display, DefaultRootWindow(display), check);
  if (named == None) return true;
  XSync(display, False);
  XErrorHandler previous = XSetErrorHandler(ignore_x_error);
  Window confirmed = wm_check_window(display, named, check);
  XSync(display, False);
  XSetErrorHandler(previous);
  return confirmed != named;
}

bool x11_display_opens(const char* name) {
  ::Display* display = XOpenDisplay(name);
  if (!display) return false;
  XCloseDisplay(display);
  return true;
}

bool x11_set_title(SDL_Window* window, const std::string& title) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  // SDL's own in ASCII (WM_NAME, and what SDL keeps): a dash for the dash,
  // '?' for anything else beyond ASCII.
  std::string plain;
  for (std::size_t i = 0; i < title.size(); ++i) {
    const auto c = static_cast<unsigned char>(title[i]);
    if (c < 0x80) {
      plain += static_cast<char>(c);
    } else if (c >= 0xC0) {
      plain += title.compare(i, 3, "\xE2\x80\x94") == 0 ? '-' : '?';
    }  // continuation bytes: the character is written already
  }
  SDL_SetWindowTitle(window, plain.c_str());
  ::Display* display = info.info.x11.display;
  XChangeProperty(display, info.info.x11.window, XInternAtom(display, "_NET_WM_NAME", False),
                  XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()),
                  static_cast<int>(title.size()));
  XFlush(display);
  return true;
}
#else
bool x11_set_title(SDL_Window*, const std::string&) {
  return false;
}
void tolerate_events_to_a_closed_window() {}
bool x11_without_window_manager(SDL_Window*) {
  return false;
}
bool x11_display_opens(const char*) {
  return true;
}
#endif

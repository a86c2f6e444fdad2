// The window's two ways of presenting the page, one chosen at start
// (display.cpp): a renderer drawing on a GPU (renderer_path.cpp), or the
// window's own surface where SDL's renderer would draw on the processor
// (surface_path.cpp). Each converts only the rectangles where the page
// changed, places the picture for the window's size as it is now
// (picture_rect) and draws the overlay over it while it is on. SDL2.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>

#include "host/core/page_changes.h"

// What the window hands a way of presenting, at every call: the page on show
// (kept by the window, which outlives its presenter) and what goes over it.
struct WindowPicture {
  const uint8_t* page;  // 640x350 colour numbers
  bool shown;           // a frame has been shown: else the window is black
  bool overlay_on;      // the overlay (display_overlay_source()) over the picture
};

class WindowPresenter {
 public:
  virtual ~WindowPresenter() = default;
  // A frame shown: `changes`, where the page differs from the frame before,
  // already in picture.page; nullptr for the first frame, all of it new.
  virtual void present(const WindowPicture& picture, const PageChanges* changes) = 0;
  // The whole window again: its size or mode changed, it was exposed, the
  // overlay went on or off.
  virtual void redraw(const WindowPicture& picture) = 0;
  // The renderer's textures were lost (its device reset): filled again and
  // the window redrawn.
  virtual void restore(const WindowPicture& picture) { redraw(picture); }
  // As a line for the user names it: "renderer opengl", "surface".
  virtual std::string name() const = 0;
};

// A new window of w x h at x, y: hidden, resizable, with its smallest size
// and its icon; nullptr with SDL's error.
SDL_Window* create_window(int x, int y, int w, int h);

// Presenting through a renderer. Not `forced`, nullptr with error empty where
// no renderer draws on a GPU (the window's surface is then the way: the
// window may have been made anew, as trying a renderer made it an OpenGL
// one). Forced (SOLIDS_WINDOW_PATH=renderer or SDL_RENDER_DRIVER), whatever
// SDL gives, down to its software renderer. nullptr with error set: the
// window cannot present.
std::unique_ptr<WindowPresenter> open_renderer_path(SDL_Window*& window, bool forced, bool square,
                                                    std::string& error);
// Presenting on the window's surface, or nullptr with error set.
std::unique_ptr<WindowPresenter> open_surface_path(SDL_Window* window, bool square,
                                                   std::string& error);

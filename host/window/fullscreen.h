// The window's borderless fullscreen (Alt+Enter), on and off. Where no window
// manager runs, SDL's request would change only SDL's idea of the window's
// size (the X window keeps its own), leaving the picture placed for a size
// the window does not have; there the window itself is made borderless and
// laid over the display, and put back as it was. Either way the window places
// its picture again once the new size has landed (its size events). SDL2.
#pragma once

#include <SDL.h>

class Fullscreen {
 public:
  void toggle(SDL_Window* window);

 private:
  bool own_ = false;               // ours, not SDL's: the window laid over the display
  SDL_Rect windowed_{0, 0, 0, 0};  // where the window was before
};

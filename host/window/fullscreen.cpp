// The window's fullscreen; see fullscreen.h.
#include "host/window/fullscreen.h"

#include "host/window/x11_errors.h"

void Fullscreen::toggle(SDL_Window* window) {
  // Tested first because this mode never sets SDL's fullscreen flag, so the next branch would not
  // recognise it and the window could not be put back.
  if (own_) {
    own_ = false;
    SDL_SetWindowBordered(window, SDL_TRUE);
    SDL_SetWindowSize(window, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window, windowed_.x, windowed_.y);
  } else if ((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
    SDL_SetWindowFullscreen(window, 0);
  } else if (SDL_Rect screen;
             x11_without_window_manager(window) &&
             SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &screen) == 0) {
    own_ = true;
    // Saved before the border and size change; read later, they would give the display's rectangle
    // and the way back would be lost.
    SDL_GetWindowPosition(window, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window, &windowed_.w, &windowed_.h);
    SDL_SetWindowBordered(window, SDL_FALSE);
    SDL_SetWindowPosition(window, screen.x, screen.y);
    SDL_SetWindowSize(window, screen.w, screen.h);
  } else {
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
}

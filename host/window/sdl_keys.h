// What a key going down in the window means: a key for the program (with its
// PC codes), a character still to come as text input, or a platform key that
// the window handles itself. Pure functions of SDL's key event fields.
#pragma once

#include <SDL.h>

#include "host/pc_keys.h"

struct WindowKey {
  enum class Kind {
    ignore,      // a modifier, or a key the PC's service would not deliver
    deliver,     // push `key` now
    text,        // the character follows as text input; `key.scan` is its scan code
    fullscreen,  // Alt+Enter
    screenshot,  // Ctrl+F5
    record,      // Ctrl+F7
    overlay,     // Ctrl+F8
    pause,       // Alt+Pause, Ctrl+F9
    step,        // Ctrl+F10
    slower,      // Ctrl+F11
    faster,      // Ctrl+F12 (the last: fuzz/ checks kinds against it)
  };
  Kind kind;
  PcKey key;
};

// The PC scan code of a physical key, 0 when the PC had no such key.
uint8_t pc_scan_of(SDL_Scancode scancode);

// Decides for a key-down event. sym is the key in the user's layout (used for
// Ctrl+letter), mod the modifier state at that moment.
WindowKey decide_window_key(SDL_Scancode scancode, SDL_Keycode sym, uint16_t mod);

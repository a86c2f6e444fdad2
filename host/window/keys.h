// What a key going down in the window means: a key for the program (with its
// PC codes), a character still to come as text input, or a platform key for
// the host's controls (host/core/platform_keys.h). Pure functions of SDL's
// key event fields.
#pragma once

#include <SDL.h>

#include "host/core/pc_keys.h"
#include "host/core/platform_keys.h"

struct WindowKey {
  enum class Kind {
    ignore,    // a modifier, or a key the PC's service would not deliver
    deliver,   // push `key` now
    text,      // the character follows as text input; `key.scan` is its scan code
    platform,  // `platform` is for the host's controls
  };
  Kind kind;
  PcKey key;
  PlatformKey platform = PlatformKey::fullscreen;  // when kind is platform
};

// The PC scan code of a physical key, 0 when the PC had no such key.
uint8_t pc_scan_of(SDL_Scancode scancode);

// Decides for a key-down event. sym is the key in the user's layout (used for
// Ctrl+letter), mod the modifier state at that moment.
WindowKey decide_window_key(SDL_Scancode scancode, SDL_Keycode sym, uint16_t mod);

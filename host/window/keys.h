// What a key going down in the window means, as the host's one intake takes
// it (host/core/key_intake.h): a key for the program (with its PC codes), a
// character still to come as text input, a platform key for the host's
// controls, or nothing. Pure functions of SDL's key event fields.
#pragma once

#include <SDL.h>

#include "host/core/key_intake.h"
#include "host/core/pc_keys.h"
#include "host/core/platform_keys.h"

// The window's decisions are the intake's kinds, every one of them.
using WindowKey = HostKey;

// The PC scan code of a physical key, 0 when the PC had no such key.
uint8_t pc_scan_of(SDL_Scancode scancode);

// Decides for a key-down event. sym is the key in the user's layout (used for
// Ctrl+letter), mod the modifier state at that moment.
WindowKey decide_window_key(SDL_Scancode scancode, SDL_Keycode sym, uint16_t mod);

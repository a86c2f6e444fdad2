// What a key going down in the web page means: a key for the program (with
// its PC codes), a platform key that the page handles itself, or one left to
// the browser. A pure function of the keydown event's fields, in the
// window's and the terminal's tables (host/pc_keys.h). Standard library only,
// so that it is built and tested on every machine, not only for the browser.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/pc_keys.h"

// KeyboardEvent's modifier state, as the page passes it.
namespace web_mod {
constexpr unsigned shift = 1, ctrl = 2, alt = 4, meta = 8, altgraph = 16, numlock = 32;
}

struct WebKey {
  enum class Kind {
    ignore,      // nothing for the program; the browser may have it (modifiers, Meta combinations)
    deliver,     // push `key`; the browser never sees it
    swallow,     // nothing for the program, and not for the browser either (a lone Alt)
    fullscreen,  // Alt+Enter
    screenshot,  // Ctrl+F5
    record,      // Ctrl+F7
    overlay,     // Ctrl+F8
    pause,       // Alt+Pause, Ctrl+F9
    step,        // Ctrl+F10
    slower,      // Ctrl+F11
    faster,      // Ctrl+F12
  };
  Kind kind;
  PcKey key;
};

// The PC scan code of the physical key named by KeyboardEvent.code ("KeyA",
// "ArrowUp", "Numpad7"), 0 when the PC had no such key.
uint8_t pc_scan_of_code(std::string_view code);

// Decides for a keydown: code is KeyboardEvent.code (the physical key), key
// is KeyboardEvent.key (the character in the user's layout, or a name such as
// "Shift"), mods the web_mod bits held.
WebKey decide_web_key(std::string_view code, std::string_view key, unsigned mods);

// What a key going down in the web page means: a key for the program (with
// its PC codes), a platform key for the host's controls
// (host/core/platform_keys.h), or one left to the browser. A pure function of
// the keydown event's fields, with the tables the window and the terminal use
// too (host/core/pc_keys.h). Standard library only,
// so that it is built and tested on every machine, not only for the browser.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/core/key_intake.h"
#include "host/core/pc_keys.h"
#include "host/core/platform_keys.h"

// KeyboardEvent's modifier state, as the page passes it.
namespace web_mod {
constexpr unsigned shift = 1, ctrl = 2, alt = 4, meta = 8, altgraph = 16, numlock = 32;
}

struct WebKey {
  enum class Kind {
    ignore,    // nothing for the program; the browser may have it (modifiers, Meta combinations)
    deliver,   // push `key`; the browser never sees it
    swallow,   // nothing for the program, and not for the browser either (a lone Alt)
    platform,  // `platform` is for the host's controls; the browser never sees it
  };
  Kind kind;
  PcKey key;
  PlatformKey platform = PlatformKey::fullscreen;  // when kind is platform
};

// The key as the host's one intake takes it (host/core/key_intake.h): a
// swallowed key is nothing for the program either.
inline HostKey host_key(const WebKey& key) {
  switch (key.kind) {
    case WebKey::Kind::deliver:
      return {HostKey::Kind::deliver, key.key};
    case WebKey::Kind::platform:
      return {HostKey::Kind::platform, {0, 0}, key.platform};
    case WebKey::Kind::ignore:
    case WebKey::Kind::swallow:
      break;
  }
  return {HostKey::Kind::ignore, {0, 0}};
}

// What the page's script does with a keydown, as solids_key() tells it:
// 0 leave it to the browser, 1 a key delivered, 2 swallowed, and 3 + the
// platform key's number (3 fullscreen, 4 screenshot, 5 record, 6 overlay,
// 7 to 10 pause, step, slower, faster), which the page carries out (3 to 5)
// or follows (6: the overlay again; 7 to 10: the run control again).
int page_action(const WebKey& key);

// The PC scan code of the physical key named by KeyboardEvent.code ("KeyA",
// "ArrowUp", "Numpad7"), 0 when the PC had no such key.
uint8_t pc_scan_of_code(std::string_view code);

// Decides for a keydown: code is KeyboardEvent.code (the physical key), key
// is KeyboardEvent.key (the character in the user's layout, or a name such as
// "Shift"), mods the web_mod bits held.
WebKey decide_web_key(std::string_view code, std::string_view key, unsigned mods);

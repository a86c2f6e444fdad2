// The window's key-down events, as SDL hands their fields to the window
// back-end: records of 8 bytes, the scan code (2 bytes, little-endian, its
// low ten bits: SDL's codes and the values past them that its type holds),
// the key symbol (4 bytes) and the modifier state (2 bytes). Each decision is of a kind; a platform
// key needs Ctrl or Alt; a key for the program is a character code or an extended key's scan code;
// a character still to come carries its key's PC scan code.
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "host/window/keys.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    uint16_t scan_bits = 0;
    int32_t sym_bits = 0;
    uint16_t mod = 0;
    std::memcpy(&scan_bits, data + i, 2);
    std::memcpy(&sym_bits, data + i + 2, 4);
    std::memcpy(&mod, data + i + 6, 2);
    const auto scancode = static_cast<SDL_Scancode>(scan_bits & 0x3FF);
    const auto sym = static_cast<SDL_Keycode>(sym_bits);
    const uint8_t pc_scan = pc_scan_of(scancode);
    const WindowKey key = decide_window_key(scancode, sym, mod);
    switch (key.kind) {
      case WindowKey::Kind::ignore:
        break;
      case WindowKey::Kind::deliver:
        check(key.key.code != 0 || key.key.scan != 0, "a key delivered with neither code");
        break;
      case WindowKey::Kind::text:
        check(key.key.scan == pc_scan && pc_scan != 0,
              "a character to come without its key's scan code");
        break;
      case WindowKey::Kind::platform:
        check(key.platform >= PlatformKey::fullscreen && key.platform <= PlatformKey::faster,
              "a platform key of no kind");
        check((mod & (KMOD_CTRL | KMOD_ALT)) != 0, "a platform key without Ctrl or Alt");
        break;
      default:
        check(false, "a window key of no kind");
    }
  }
  return 0;
}

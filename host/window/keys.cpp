// Key-down events of the window as PC keys; see keys.h.
#include "host/window/keys.h"

namespace {

// The keys that are always extended ones.
constexpr ExtendedKeyOf<SDL_Scancode> extended_keys[] = {
    {SDL_SCANCODE_UP, ExtendedKey::up},          {SDL_SCANCODE_DOWN, ExtendedKey::down},
    {SDL_SCANCODE_LEFT, ExtendedKey::left},      {SDL_SCANCODE_RIGHT, ExtendedKey::right},
    {SDL_SCANCODE_HOME, ExtendedKey::home},      {SDL_SCANCODE_END, ExtendedKey::end},
    {SDL_SCANCODE_PAGEUP, ExtendedKey::page_up}, {SDL_SCANCODE_PAGEDOWN, ExtendedKey::page_down},
    {SDL_SCANCODE_INSERT, ExtendedKey::insert},  {SDL_SCANCODE_DELETE, ExtendedKey::del},
    {SDL_SCANCODE_F1, ExtendedKey::f1},          {SDL_SCANCODE_F2, ExtendedKey::f2},
    {SDL_SCANCODE_F3, ExtendedKey::f3},          {SDL_SCANCODE_F4, ExtendedKey::f4},
    {SDL_SCANCODE_F5, ExtendedKey::f5},          {SDL_SCANCODE_F6, ExtendedKey::f6},
    {SDL_SCANCODE_F7, ExtendedKey::f7},          {SDL_SCANCODE_F8, ExtendedKey::f8},
    {SDL_SCANCODE_F9, ExtendedKey::f9},          {SDL_SCANCODE_F10, ExtendedKey::f10},
    {SDL_SCANCODE_F11, ExtendedKey::f11},        {SDL_SCANCODE_F12, ExtendedKey::f12},
};
// The keypad's, which are the cursor keys while Num Lock is off.
constexpr ExtendedKeyOf<SDL_Scancode> keypad_keys[] = {
    {SDL_SCANCODE_KP_8, ExtendedKey::up},      {SDL_SCANCODE_KP_2, ExtendedKey::down},
    {SDL_SCANCODE_KP_4, ExtendedKey::left},    {SDL_SCANCODE_KP_6, ExtendedKey::right},
    {SDL_SCANCODE_KP_7, ExtendedKey::home},    {SDL_SCANCODE_KP_1, ExtendedKey::end},
    {SDL_SCANCODE_KP_9, ExtendedKey::page_up}, {SDL_SCANCODE_KP_3, ExtendedKey::page_down},
    {SDL_SCANCODE_KP_0, ExtendedKey::insert},  {SDL_SCANCODE_KP_PERIOD, ExtendedKey::del},
};

// A false result leaves the caller on the ordinary character path, so key may be read only after
// true.
bool extended_of(SDL_Scancode scancode, uint16_t mod, ExtendedKey& key) {
  if (find_extended_key(extended_keys, scancode, key)) return true;
  const bool numlock = (mod & KMOD_NUM) != 0;
  // With Num Lock off keypad 8 is found here as cursor up. With it on the search is skipped, and
  // the key goes on to decide_window_key's last line as text with scan code 0x48. Keypad 5 is not
  // in the table, so it takes that path in both states.
  return !numlock && find_extended_key(keypad_keys, scancode, key);  // with Num Lock: digits
}

// The PC scan codes of the physical keys other than the letters, the digits
// and F1..F10, which come in rows of consecutive codes.
struct ScanOf {
  SDL_Scancode scancode;
  uint8_t scan;
};
// Two SDL keys may share one PC code, as Return and the keypad's Enter do. Right Ctrl and right
// Alt have no entry, so their code stays 0 and they are ignored when pressed alone. The cursor
// keys have none either, since extended_of takes them before the code is looked at.
constexpr ScanOf other_scans[] = {
    {SDL_SCANCODE_ESCAPE, pc_scan::escape},
    {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_BACKSPACE, pc_scan::backspace},
    {SDL_SCANCODE_TAB, pc_scan::tab},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, pc_scan::enter},
    {SDL_SCANCODE_KP_ENTER, pc_scan::enter},
    {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_NONUSHASH, 0x2B},
    {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_KP_DIVIDE, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, pc_scan::space},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
};

// Every SDL scan code's PC scan code, 0 for a key the PC did not have.
struct ScanTable {
  // Zeroed first, so a key that no step of the constructor fills in reads as unknown.
  uint8_t of[SDL_NUM_SCANCODES] = {};
  constexpr ScanTable() {
    for (int i = 0; i < 26; ++i)
      of[SDL_SCANCODE_A + i] = pc_scan::letters[i];
    // SDL numbers the digit keys 1 to 9 and then 0, as the PC does: 1 gets 0x02 and 0 gets 0x0B.
    // F1 to F10 become 0x3B to 0x44. F11 and F12 are not consecutive with these and stay 0 here.
    for (int i = 0; i < 10; ++i) {
      of[SDL_SCANCODE_1 + i] = static_cast<uint8_t>(0x02 + i);  // 1..9, then 0
      of[SDL_SCANCODE_F1 + i] = static_cast<uint8_t>(0x3B + i);
    }
    for (const ScanOf& key : other_scans)
      of[key.scancode] = key.scan;
  }
};
constexpr ScanTable scan_table;

}  // namespace

uint8_t pc_scan_of(SDL_Scancode scancode) {
  // The table has exactly SDL_NUM_SCANCODES entries, so a value outside that range must be turned
  // away before the lookup.
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return 0;
  return scan_table.of[scancode];
}

// The order of the tests carries the meaning: platform keys first, then extended keys, then keys
// with a fixed character, then Alt and Ctrl combinations, and what remains is text. A test moved
// up or down can take keys from another.
WindowKey decide_window_key(SDL_Scancode scancode, SDL_Keycode sym, uint16_t mod) {
  using Kind = WindowKey::Kind;
  // AltGr types characters on many layouts: it is neither Ctrl nor Alt here.
  bool altgr = (mod & (KMOD_RALT | KMOD_MODE)) != 0;
  // Windows reports AltGr as left Ctrl with right Alt, so without the altgr test a character typed
  // with AltGr would be taken for a Ctrl combination and lost.
  bool ctrl = (mod & KMOD_CTRL) != 0 && !altgr;
  // Only the left Alt counts, as the right one has already set altgr.
  bool alt = (mod & KMOD_LALT) != 0 && !altgr;
  bool shift = (mod & KMOD_SHIFT) != 0;
  bool enter = scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER;

  auto platform = [](PlatformKey key) { return WindowKey{Kind::platform, {0, 0}, key}; };

  // This tests the raw modifier state and not alt, so that right Alt with Enter switches
  // fullscreen too.
  if (enter && (mod & KMOD_ALT)) return platform(PlatformKey::fullscreen);
  // The function keys here are also in extended_keys, so these tests must run before extended_of,
  // or Ctrl+F5 would be delivered to the program. With Alt held as well, the key does go on to the
  // program.
  if (ctrl && !alt && scancode == SDL_SCANCODE_F5) return platform(PlatformKey::screenshot);
  if (ctrl && !alt && scancode == SDL_SCANCODE_F7) return platform(PlatformKey::record);
  if (alt && scancode == SDL_SCANCODE_PAUSE) return platform(PlatformKey::pause);
  if (ctrl && !alt) {
    switch (scancode) {
      case SDL_SCANCODE_F8:
        return platform(PlatformKey::overlay);
      case SDL_SCANCODE_F9:
        return platform(PlatformKey::pause);
      case SDL_SCANCODE_F10:
        return platform(PlatformKey::step);
      case SDL_SCANCODE_F11:
        return platform(PlatformKey::slower);
      case SDL_SCANCODE_F12:
        return platform(PlatformKey::faster);
      default:
        break;
    }
  }

  // A scan code of 0 can't be rejected yet: the cursor keys and F11 have 0 in the table but are
  // still delivered through extended_of.
  uint8_t scan = pc_scan_of(scancode);
  ExtendedKey extended;
  if (extended_of(scancode, mod, extended)) {
    return {Kind::deliver, {0, extended_scan(extended, held_modifier(alt, ctrl, shift))}};
  }
  // These keys have the same character in any layout, so they are delivered now and not awaited as
  // text. They come before the Alt branch, which would otherwise drop Alt+Backspace or Alt+Escape.
  switch (scancode) {
    case SDL_SCANCODE_ESCAPE:
      return {Kind::deliver, {27, scan}};
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      return {Kind::deliver, {static_cast<uint8_t>(ctrl ? 10 : 13), scan}};
    case SDL_SCANCODE_BACKSPACE:
      return {Kind::deliver, {static_cast<uint8_t>(ctrl ? 127 : 8), scan}};
    case SDL_SCANCODE_TAB:
      if (shift || ctrl || alt) return {Kind::deliver, {0, scan}};  // back-tab
      return {Kind::deliver, {9, scan}};
    default:
      break;
  }
  if (scan == 0) return {Kind::ignore, {0, 0}};
  // Unlike right Ctrl, these have a scan code and so pass the test above. Shift alone would
  // otherwise end as text, announcing a character that never comes.
  switch (scancode) {  // modifiers and locks alone give nothing
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_CAPSLOCK:
    case SDL_SCANCODE_NUMLOCKCLEAR:
    case SDL_SCANCODE_SCROLLLOCK:
      return {Kind::ignore, {0, 0}};
    default:
      break;
  }
  // SDL's code for 0 follows that for 9, so the range test runs from 1 up to 0: Alt+1 gives 120
  // and Alt+0 gives 129.
  if (alt) {
    // Alt with a letter or digit: code 0 and the key's scan code (digits and
    // - = have their own codes 120..131).
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0)
      return {Kind::deliver, {0, static_cast<uint8_t>(120 + (scancode - SDL_SCANCODE_1))}};
    if (scancode == SDL_SCANCODE_MINUS) return {Kind::deliver, {0, 130}};
    if (scancode == SDL_SCANCODE_EQUALS) return {Kind::deliver, {0, 131}};
    // Letters go by their physical place, whatever the layout. Other keys with Alt, such as Space,
    // are ignored.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return {Kind::deliver, {0, scan}};
    return {Kind::ignore, {0, 0}};
  }
  if (ctrl) {
    // Ctrl+letter is 1..26, the letter as the user's layout has it.
    int letter = -1;
    // On a French layout the key in the Q position has sym 'a', so Ctrl with it gives 1 and not
    // 17. Where the layout has no Latin letter on the key, as in Cyrillic ones, the physical
    // position decides.
    if (sym >= 'a' && sym <= 'z')
      letter = static_cast<int>(sym - 'a');
    else if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
      letter = scancode - SDL_SCANCODE_A;
    if (letter >= 0) return {Kind::deliver, {static_cast<uint8_t>(letter + 1), scan}};
    PcKey control{0, 0};
    // What is not a letter may still have a control character. It is looked up by the layout's
    // symbol, and when there is none the key is ignored.
    if (ctrl_character_key(sym, scan, control)) return {Kind::deliver, control};
    return {Kind::ignore, {0, 0}};
  }
  // The character depends on layout, Shift, AltGr and dead keys, which SDL resolves in its text
  // input event. Only the scan code is known now, and it is handed on to be paired with that
  // character.
  return {Kind::text, {0, scan}};
}

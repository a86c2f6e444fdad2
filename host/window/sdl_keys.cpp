// Key-down events of the window as PC keys; see display_sdl_keys.h.
#include "host/window/sdl_keys.h"

namespace {

// Turns an SDL key-down event into what the window does with it: handle it itself, drop it, push a
// PC key now, or wait for the character as text input. decide_window_key tests the window's own
// combinations first, then keys without a character through extended_of, then control keys, Alt,
// Ctrl and at last plain text. That order matters, since an earlier test takes keys that a later
// one would read differently. pc_scan_of gives the scan code by physical position, while extended
// keys get theirs from extended_scan together with the modifier. Nothing is kept between calls.
bool extended_of(SDL_Scancode scancode, uint16_t mod, ExtendedKey& key) {
  bool numlock = (mod & KMOD_NUM) != 0;
  switch (scancode) {
    case SDL_SCANCODE_UP:
      key = ExtendedKey::up;
      return true;
    case SDL_SCANCODE_DOWN:
      key = ExtendedKey::down;
      return true;
    case SDL_SCANCODE_LEFT:
      key = ExtendedKey::left;
      return true;
    case SDL_SCANCODE_RIGHT:
      key = ExtendedKey::right;
      return true;
    case SDL_SCANCODE_HOME:
      key = ExtendedKey::home;
      return true;
    case SDL_SCANCODE_END:
      key = ExtendedKey::end;
      return true;
    case SDL_SCANCODE_PAGEUP:
      key = ExtendedKey::page_up;
      return true;
    case SDL_SCANCODE_PAGEDOWN:
      key = ExtendedKey::page_down;
      return true;
    case SDL_SCANCODE_INSERT:
      key = ExtendedKey::insert;
      return true;
    case SDL_SCANCODE_DELETE:
      key = ExtendedKey::del;
      return true;
    case SDL_SCANCODE_F1:
      key = ExtendedKey::f1;
      return true;
    case SDL_SCANCODE_F2:
      key = ExtendedKey::f2;
      return true;
    case SDL_SCANCODE_F3:
      key = ExtendedKey::f3;
      return true;
    case SDL_SCANCODE_F4:
      key = ExtendedKey::f4;
      return true;
    case SDL_SCANCODE_F5:
      key = ExtendedKey::f5;
      return true;
    case SDL_SCANCODE_F6:
      key = ExtendedKey::f6;
      return true;
    case SDL_SCANCODE_F7:
      key = ExtendedKey::f7;
      return true;
    case SDL_SCANCODE_F8:
      key = ExtendedKey::f8;
      return true;
    case SDL_SCANCODE_F9:
      key = ExtendedKey::f9;
      return true;
    case SDL_SCANCODE_F10:
      key = ExtendedKey::f10;
      return true;
    case SDL_SCANCODE_F11:
      key = ExtendedKey::f11;
      return true;
    case SDL_SCANCODE_F12:
      key = ExtendedKey::f12;
      return true;
    default:
      break;
  }
  // With NumLock off the keypad digits and the period act as the cursor and editing keys. With it
  // on they fall through to the caller's later steps, which give a plain press as text with the
  // keypad's own scan code, 0x47 for keypad 7. Keypad 5 has no case below, so it goes that way in
  // both states.
  if (numlock) return false;  // the keypad types digits
  switch (scancode) {
    case SDL_SCANCODE_KP_8:
      key = ExtendedKey::up;
      return true;
    case SDL_SCANCODE_KP_2:
      key = ExtendedKey::down;
      return true;
    case SDL_SCANCODE_KP_4:
      key = ExtendedKey::left;
      return true;
    case SDL_SCANCODE_KP_6:
      key = ExtendedKey::right;
      return true;
    case SDL_SCANCODE_KP_7:
      key = ExtendedKey::home;
      return true;
    case SDL_SCANCODE_KP_1:
      key = ExtendedKey::end;
      return true;
    case SDL_SCANCODE_KP_9:
      key = ExtendedKey::page_up;
      return true;
    case SDL_SCANCODE_KP_3:
      key = ExtendedKey::page_down;
      return true;
    case SDL_SCANCODE_KP_0:
      key = ExtendedKey::insert;
      return true;
    case SDL_SCANCODE_KP_PERIOD:
      key = ExtendedKey::del;
      return true;
    default:
      return false;
  }
}

}  // namespace

// Works from the key's place on the keyboard, so neither layout nor modifiers change the result.
// The separate arrow and editing keys, F11 and F12 have no case here and give 0, which is why
// decide_window_key asks extended_of about them before it takes 0 to mean that there is no such
// key.
uint8_t pc_scan_of(SDL_Scancode scancode) {
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    static constexpr uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                            0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                            0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    // SDL numbers A to Z consecutively, so the difference is an index from 0 to 25. PC scan codes
    // do not follow the alphabet, hence a table and not a sum.
    return letters[scancode - SDL_SCANCODE_A];
  }
  // SDL places 0 after 9, as the digit row does, so one sum covers all ten: 1 gives 0x02, 9 gives
  // 0x0A and 0 gives 0x0B.
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0)
    return static_cast<uint8_t>(0x02 + (scancode - SDL_SCANCODE_1));
  // F1 gives 0x3B and F10 gives 0x44. The range stops at F10 because F11 and F12 do not continue
  // this run on a PC keyboard.
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F10)
    return static_cast<uint8_t>(0x3B + (scancode - SDL_SCANCODE_F1));
  switch (scancode) {
    case SDL_SCANCODE_ESCAPE:
      return pc_scan::escape;
    case SDL_SCANCODE_MINUS:
      return 0x0C;
    case SDL_SCANCODE_EQUALS:
      return 0x0D;
    case SDL_SCANCODE_BACKSPACE:
      return pc_scan::backspace;
    case SDL_SCANCODE_TAB:
      return pc_scan::tab;
    case SDL_SCANCODE_LEFTBRACKET:
      return 0x1A;
    case SDL_SCANCODE_RIGHTBRACKET:
      return 0x1B;
    case SDL_SCANCODE_RETURN:
      return pc_scan::enter;
    // Shares the main Enter's code, as keypad divide below shares the slash's: the one-byte result
    // has no room for the prefix that tells such pairs apart on the PC.
    case SDL_SCANCODE_KP_ENTER:
      return pc_scan::enter;
    case SDL_SCANCODE_LCTRL:
      return 0x1D;
    case SDL_SCANCODE_SEMICOLON:
      return 0x27;
    case SDL_SCANCODE_APOSTROPHE:
      return 0x28;
    case SDL_SCANCODE_GRAVE:
      return 0x29;
    case SDL_SCANCODE_LSHIFT:
      return 0x2A;
    case SDL_SCANCODE_BACKSLASH:
      return 0x2B;
    case SDL_SCANCODE_NONUSHASH:
      return 0x2B;
    case SDL_SCANCODE_COMMA:
      return 0x33;
    case SDL_SCANCODE_PERIOD:
      return 0x34;
    case SDL_SCANCODE_SLASH:
      return 0x35;
    case SDL_SCANCODE_KP_DIVIDE:
      return 0x35;
    case SDL_SCANCODE_RSHIFT:
      return 0x36;
    case SDL_SCANCODE_KP_MULTIPLY:
      return 0x37;
    case SDL_SCANCODE_LALT:
      return 0x38;
    case SDL_SCANCODE_SPACE:
      return pc_scan::space;
    case SDL_SCANCODE_CAPSLOCK:
      return 0x3A;
    case SDL_SCANCODE_NUMLOCKCLEAR:
      return 0x45;
    case SDL_SCANCODE_SCROLLLOCK:
      return 0x46;
    case SDL_SCANCODE_KP_7:
      return 0x47;
    case SDL_SCANCODE_KP_8:
      return 0x48;
    case SDL_SCANCODE_KP_9:
      return 0x49;
    case SDL_SCANCODE_KP_MINUS:
      return 0x4A;
    case SDL_SCANCODE_KP_4:
      return 0x4B;
    case SDL_SCANCODE_KP_5:
      return 0x4C;
    case SDL_SCANCODE_KP_6:
      return 0x4D;
    case SDL_SCANCODE_KP_PLUS:
      return 0x4E;
    case SDL_SCANCODE_KP_1:
      return 0x4F;
    case SDL_SCANCODE_KP_2:
      return 0x50;
    case SDL_SCANCODE_KP_3:
      return 0x51;
    case SDL_SCANCODE_KP_0:
      return 0x52;
    case SDL_SCANCODE_KP_PERIOD:
      return 0x53;
    case SDL_SCANCODE_NONUSBACKSLASH:
      return 0x56;
    // Right Ctrl and right Alt end here too, so decide_window_key drops them by their 0 and needs
    // no case for them among its modifiers.
    default:
      return 0;
  }
}

WindowKey decide_window_key(SDL_Scancode scancode, SDL_Keycode sym, uint16_t mod) {
  using Kind = WindowKey::Kind;
  // AltGr types characters on many layouts: it is neither Ctrl nor Alt here.
  bool altgr = (mod & (KMOD_RALT | KMOD_MODE)) != 0;
  // Windows reports AltGr as left Ctrl with right Alt. Without the altgr test, a character typed
  // with AltGr would be taken for a Ctrl combination and never reach the text case.
  bool ctrl = (mod & KMOD_CTRL) != 0 && !altgr;
  bool alt = (mod & KMOD_LALT) != 0 && !altgr;
  bool shift = (mod & KMOD_SHIFT) != 0;
  bool enter = scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER;

  // Tests KMOD_ALT and not alt, so the right Alt key works here as well. It stands before the
  // Enter case below, which would deliver the press as code 13 or 10.
  if (enter && (mod & KMOD_ALT)) return {Kind::fullscreen, {0, 0}};
  // Must come before extended_of, which accepts F5 and F7 and would deliver them as Ctrl+function
  // keys. With Alt held as well they do go on to it, as Alt+F5 and Alt+F7.
  if (ctrl && !alt && scancode == SDL_SCANCODE_F5) return {Kind::screenshot, {0, 0}};
  if (ctrl && !alt && scancode == SDL_SCANCODE_F7) return {Kind::record, {0, 0}};

  uint8_t scan = pc_scan_of(scancode);
  ExtendedKey extended;
  // These keys have no character: the code is 0 and the scan field alone names the key. It comes
  // from extended_scan, since it varies with the modifier, and the value in scan is not used.
  if (extended_of(scancode, mod, extended)) {
    // One modifier counts when several are held: Alt before Ctrl, Ctrl before Shift.
    // Ctrl+Shift+Left is therefore delivered as Ctrl+Left.
    Modifier m = alt     ? Modifier::alt
                 : ctrl  ? Modifier::ctrl
                 : shift ? Modifier::shift
                         : Modifier::none;
    return {Kind::deliver, {0, extended_scan(extended, m)}};
  }
  // These keys have fixed control codes, so they are delivered at once and do not wait for text
  // input. Ctrl changes two of them: Enter from 13 to 10, Backspace from 8 to 127.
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
  // Has to follow the extended keys and not precede them: the arrows have 0 in scan as well, yet
  // are keys to deliver.
  if (scan == 0) return {Kind::ignore, {0, 0}};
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
  // Alt is looked at before Ctrl, so Ctrl+Alt+A counts as Alt+A. In the digit row Alt+1 gives 120
  // and Alt+0 gives 129, and minus and equals go on with 130 and 131. Other keys, such as
  // Alt+Space or keypad digits with NumLock on, give nothing.
  if (alt) {
    // Alt with a letter or digit: code 0 and the key's scan code (digits and
    // - = have their own codes 120..131).
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0)
      return {Kind::deliver, {0, static_cast<uint8_t>(120 + (scancode - SDL_SCANCODE_1))}};
    if (scancode == SDL_SCANCODE_MINUS) return {Kind::deliver, {0, 130}};
    if (scancode == SDL_SCANCODE_EQUALS) return {Kind::deliver, {0, 131}};
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return {Kind::deliver, {0, scan}};
    return {Kind::ignore, {0, 0}};
  }
  if (ctrl) {
    // Ctrl+letter is 1..26, the letter as the user's layout has it.
    int letter = -1;
    // On a French layout the key in the Q position types a: Ctrl with it gives code 1, while scan
    // stays that of the physical key. A layout whose keys give no Latin letter, such as a Cyrillic
    // one, falls back to the position, so Ctrl+C still gives 3.
    if (sym >= 'a' && sym <= 'z')
      letter = static_cast<int>(sym - 'a');
    else if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
      letter = scancode - SDL_SCANCODE_A;
    if (letter >= 0) return {Kind::deliver, {static_cast<uint8_t>(letter + 1), scan}};
    // The remaining keys with a Ctrl code, told by the layout's unshifted character. Ctrl+2 stands
    // for code 0, so the scan code 3 of the 2 key is what identifies it.
    switch (sym) {
      case '[':
        return {Kind::deliver, {27, scan}};
      case '\\':
        return {Kind::deliver, {28, scan}};
      case ']':
        return {Kind::deliver, {29, scan}};
      case '6':
        return {Kind::deliver, {30, scan}};
      case '-':
        return {Kind::deliver, {31, scan}};
      case '2':
        return {Kind::deliver, {0, 3}};
      case ' ':
        return {Kind::deliver, {32, scan}};
      default:
        return {Kind::ignore, {0, 0}};
    }
  }
  // Plain, shifted and AltGr keys end here. The character depends on layout and dead keys, which
  // SDL resolves in its text event, so the code is left 0 and the scan code is passed on to be
  // joined with it.
  return {Kind::text, {0, scan}};
}

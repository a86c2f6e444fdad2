// Keydown events of the web page as PC keys; see keys.h.
#include "host/web/keys.h"

namespace {

constexpr ExtendedKeyOf<std::string_view> extended_keys[] = {
    {"ArrowUp", ExtendedKey::up},     {"ArrowDown", ExtendedKey::down},
    {"ArrowLeft", ExtendedKey::left}, {"ArrowRight", ExtendedKey::right},
    {"Home", ExtendedKey::home},      {"End", ExtendedKey::end},
    {"PageUp", ExtendedKey::page_up}, {"PageDown", ExtendedKey::page_down},
    {"Insert", ExtendedKey::insert},  {"Delete", ExtendedKey::del},
    {"F1", ExtendedKey::f1},          {"F2", ExtendedKey::f2},
    {"F3", ExtendedKey::f3},          {"F4", ExtendedKey::f4},
    {"F5", ExtendedKey::f5},          {"F6", ExtendedKey::f6},
    {"F7", ExtendedKey::f7},          {"F8", ExtendedKey::f8},
    {"F9", ExtendedKey::f9},          {"F10", ExtendedKey::f10},
    {"F11", ExtendedKey::f11},        {"F12", ExtendedKey::f12},
};
// The keypad's, which are the cursor keys while Num Lock is off.
constexpr ExtendedKeyOf<std::string_view> keypad_keys[] = {
    {"Numpad8", ExtendedKey::up},      {"Numpad2", ExtendedKey::down},
    {"Numpad4", ExtendedKey::left},    {"Numpad6", ExtendedKey::right},
    {"Numpad7", ExtendedKey::home},    {"Numpad1", ExtendedKey::end},
    {"Numpad9", ExtendedKey::page_up}, {"Numpad3", ExtendedKey::page_down},
    {"Numpad0", ExtendedKey::insert},  {"NumpadDecimal", ExtendedKey::del},
};

struct ScanOf {
  std::string_view code;
  uint8_t scan;
};
// The physical keys other than the letters, the digits and F1..F10.
constexpr ScanOf other_scans[] = {
    {"Escape", pc_scan::escape},
    {"Minus", 0x0C},
    {"Equal", 0x0D},
    {"Backspace", pc_scan::backspace},
    {"Tab", pc_scan::tab},
    {"BracketLeft", 0x1A},
    {"BracketRight", 0x1B},
    {"Enter", pc_scan::enter},
    {"NumpadEnter", pc_scan::enter},
    {"ControlLeft", 0x1D},
    {"Semicolon", 0x27},
    {"Quote", 0x28},
    {"Backquote", 0x29},
    {"ShiftLeft", 0x2A},
    {"Backslash", 0x2B},
    {"Comma", 0x33},
    {"Period", 0x34},
    {"Slash", 0x35},
    {"NumpadDivide", 0x35},
    {"ShiftRight", 0x36},
    {"NumpadMultiply", 0x37},
    {"AltLeft", 0x38},
    {"Space", pc_scan::space},
    {"CapsLock", 0x3A},
    {"NumLock", 0x45},
    {"ScrollLock", 0x46},
    {"Numpad7", 0x47},
    {"Numpad8", 0x48},
    {"Numpad9", 0x49},
    {"NumpadSubtract", 0x4A},
    {"Numpad4", 0x4B},
    {"Numpad5", 0x4C},
    {"Numpad6", 0x4D},
    {"NumpadAdd", 0x4E},
    {"Numpad1", 0x4F},
    {"Numpad2", 0x50},
    {"Numpad3", 0x51},
    {"Numpad0", 0x52},
    {"NumpadDecimal", 0x53},
    {"IntlBackslash", 0x56},
};

bool extended_of(std::string_view code, unsigned mods, ExtendedKey& key) {
  if (find_extended_key(extended_keys, code, key)) return true;
  return (mods & web_mod::numlock) == 0 && find_extended_key(keypad_keys, code, key);
}

// "KeyA".."KeyZ" as 0..25, "Digit1".."Digit9", "Digit0" as 0..9; else -1.
int letter_of(std::string_view code) {
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
    return code[3] - 'A';
  return -1;
}
int digit_of(std::string_view code) {
  if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9')
    return code[5] == '0' ? 9 : code[5] - '1';
  return -1;
}

// The one character that key stands for, or -1 for a name ("Shift", "Dead").
int32_t single_character(std::string_view key) {
  uint32_t codepoint = 0;
  int length = utf8_decode(key, codepoint);
  if (length <= 0 || static_cast<size_t>(length) != key.size() || codepoint == 0xFFFD) return -1;
  return static_cast<int32_t>(codepoint);
}

}  // namespace

uint8_t pc_scan_of_code(std::string_view code) {
  if (int letter = letter_of(code); letter >= 0) return pc_scan::letters[letter];
  if (int digit = digit_of(code); digit >= 0) return static_cast<uint8_t>(0x02 + digit);
  if (code.size() >= 2 && code.size() <= 3 && code[0] == 'F') {
    int n = 0;
    for (char c : code.substr(1)) {
      if (c < '0' || c > '9') return 0;
      n = n * 10 + (c - '0');
    }
    if (n >= 1 && n <= 10) return static_cast<uint8_t>(0x3B + n - 1);
    return 0;
  }
  for (const ScanOf& entry : other_scans)
    if (entry.code == code) return entry.scan;
  return 0;
}

WebKey decide_web_key(std::string_view code, std::string_view key, unsigned mods) {
  using Kind = WebKey::Kind;
  // AltGr types characters on many layouts (the browser reports it as
  // AltGraph, often with Ctrl and Alt set too): it is neither here.
  const bool altgr = (mods & web_mod::altgraph) != 0 || code == "AltRight";
  const bool ctrl = (mods & web_mod::ctrl) != 0 && !altgr;
  const bool alt = (mods & web_mod::alt) != 0 && !altgr;
  const bool shift = (mods & web_mod::shift) != 0;
  const bool enter = code == "Enter" || code == "NumpadEnter";

  auto platform = [](PlatformKey key) { return WebKey{Kind::platform, {0, 0}, key}; };

  if (enter && alt) return platform(PlatformKey::fullscreen);
  if (ctrl && !alt && code == "F5") return platform(PlatformKey::screenshot);
  if (ctrl && !alt && code == "F7") return platform(PlatformKey::record);
  if (alt && code == "Pause") return platform(PlatformKey::pause);
  if (ctrl && !alt) {
    if (code == "F8") return platform(PlatformKey::overlay);
    if (code == "F9") return platform(PlatformKey::pause);
    if (code == "F10") return platform(PlatformKey::step);
    if (code == "F11") return platform(PlatformKey::slower);
    if (code == "F12") return platform(PlatformKey::faster);
  }
  // The system's own combinations (Meta held) stay the browser's.
  if ((mods & web_mod::meta) != 0) return {Kind::ignore, {0, 0}};

  const uint8_t scan = pc_scan_of_code(code);
  ExtendedKey extended;
  if (extended_of(code, mods, extended)) {
    return {Kind::deliver, {0, extended_scan(extended, held_modifier(alt, ctrl, shift))}};
  }
  if (code == "Escape") return {Kind::deliver, {27, scan}};
  if (enter) return {Kind::deliver, {static_cast<uint8_t>(ctrl ? 10 : 13), scan}};
  if (code == "Backspace") return {Kind::deliver, {static_cast<uint8_t>(ctrl ? 127 : 8), scan}};
  if (code == "Tab") {
    if (ctrl && !alt) return {Kind::ignore, {0, 0}};  // the browser's next and previous tab
    if (shift || ctrl || alt) return {Kind::deliver, {0, scan}};  // back-tab
    return {Kind::deliver, {9, scan}};
  }
  if (code == "ControlLeft" || code == "ControlRight" || code == "ShiftLeft" ||
      code == "ShiftRight" || code == "CapsLock" || code == "NumLock" || code == "ScrollLock" ||
      code == "MetaLeft" || code == "MetaRight" || code == "AltRight") {
    return {Kind::ignore, {0, 0}};
  }
  // Alt alone would move the focus to the browser's menu on some systems.
  if (code == "AltLeft") return {Kind::swallow, {0, 0}};

  const int letter = letter_of(code);
  const int digit = digit_of(code);
  if (alt) {
    // Alt with a letter or digit: code 0 and the key's scan code (digits and
    // - = have their own codes 120..131).
    if (digit >= 0) return {Kind::deliver, {0, static_cast<uint8_t>(120 + digit)}};
    if (code == "Minus") return {Kind::deliver, {0, 130}};
    if (code == "Equal") return {Kind::deliver, {0, 131}};
    if (letter >= 0) return {Kind::deliver, {0, scan}};
    return {Kind::swallow, {0, 0}};
  }
  const int32_t character = single_character(key);
  if (ctrl) {
    // Ctrl+letter is 1..26, the letter as the user's layout has it.
    int ctrl_letter = -1;
    if (character >= 'a' && character <= 'z')
      ctrl_letter = character - 'a';
    else if (character >= 'A' && character <= 'Z')
      ctrl_letter = character - 'A';
    else if (letter >= 0)
      ctrl_letter = letter;
    // The browser's own: close, new tab, new window, reload, the address bar
    // (Shift too: reopen, incognito, reload afresh); matched by the letter as
    // the browser matches it.
    if (ctrl_letter >= 0 && std::string_view("WTNRL").find(static_cast<char>('A' + ctrl_letter)) !=
                                std::string_view::npos)
      return {Kind::ignore, {0, 0}};
    if (ctrl_letter >= 0) {
      uint8_t letter_scan = scan != 0 ? scan : pc_scan::letters[ctrl_letter];
      return {Kind::deliver, {static_cast<uint8_t>(ctrl_letter + 1), letter_scan}};
    }
    PcKey control{0, 0};
    if (ctrl_character_key(character, scan, control)) return {Kind::deliver, control};
    return {Kind::swallow, {0, 0}};
  }
  if (character < 0) return {Kind::ignore, {0, 0}};  // a dead key, a name without a character
  const int pc = unicode_to_cp437(static_cast<uint32_t>(character));
  if (pc <= 0) return {Kind::swallow, {0, 0}};  // no such character on the PC
  const uint8_t pc_code = static_cast<uint8_t>(pc);
  return {Kind::deliver, {pc_code, scan != 0 ? scan : ascii_scan(pc_code)}};
}

int page_action(const WebKey& key) {
  if (key.kind == WebKey::Kind::platform) return 3 + static_cast<int>(key.platform);
  return static_cast<int>(key.kind);
}

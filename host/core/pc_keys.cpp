// PC key codes shared by the back-ends; see pc_keys.h.
#include "host/core/pc_keys.h"

#include <chrono>

#include "pc/keyboard.h"

namespace {

// Scan codes by modifier: none, Shift, Ctrl, Alt; as the enhanced keyboard
// service reports them.
constexpr uint8_t extended_scans[][4] = {
    {72, 72, 141, 152},    // up
    {80, 80, 145, 160},    // down
    {75, 75, 115, 155},    // left
    {77, 77, 116, 157},    // right
    {71, 71, 119, 151},    // home
    {79, 79, 117, 159},    // end
    {73, 73, 132, 153},    // page up
    {81, 81, 118, 161},    // page down
    {82, 82, 146, 162},    // insert
    {83, 83, 147, 163},    // delete
    {59, 84, 94, 104},     // f1
    {60, 85, 95, 105},     // f2
    {61, 86, 96, 106},     // f3
    {62, 87, 97, 107},     // f4
    {63, 88, 98, 108},     // f5
    {64, 89, 99, 109},     // f6
    {65, 90, 100, 110},    // f7
    {66, 91, 101, 111},    // f8
    {67, 92, 102, 112},    // f9
    {68, 93, 103, 113},    // f10
    {133, 135, 137, 139},  // f11
    {134, 136, 138, 140},  // f12
};

// The other keys of a US keyboard that type a character: the key's scan code,
// its character, and its character with Shift.
struct TypingKey {
  uint8_t scan;
  char plain, shifted;
};
constexpr TypingKey typing_keys[] = {
    {0x02, '1', '!'},  {0x03, '2', '@'}, {0x04, '3', '#'},  {0x05, '4', '$'}, {0x06, '5', '%'},
    {0x07, '6', '^'},  {0x08, '7', '&'}, {0x09, '8', '*'},  {0x0A, '9', '('}, {0x0B, '0', ')'},
    {0x0C, '-', '_'},  {0x0D, '=', '+'}, {0x1A, '[', '{'},  {0x1B, ']', '}'}, {0x27, ';', ':'},
    {0x28, '\'', '"'}, {0x29, '`', '~'}, {0x2B, '\\', '|'}, {0x33, ',', '<'}, {0x34, '.', '>'},
    {0x35, '/', '?'},  {0x39, ' ', ' '},
};

// The scan code of each ASCII character 32..126: the letters, both cases, and
// the characters of typing_keys.
struct PrintableScans {
  uint8_t of[95] = {};
  constexpr PrintableScans() {
    for (int i = 0; i < 26; ++i)
      of['A' - 32 + i] = of['a' - 32 + i] = pc_scan::letters[i];
    for (const TypingKey& key : typing_keys)
      of[key.plain - 32] = of[key.shifted - 32] = key.scan;
  }
  constexpr bool complete() const {
    for (uint8_t scan : of)
      if (scan == 0) return false;
    return true;
  }
};
constexpr PrintableScans printable_scans;
static_assert(printable_scans.complete(), "a printable character without its key");

// Code page 437, codes 128..255, as Unicode.
constexpr uint16_t cp437_high[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

}  // namespace

uint8_t extended_scan(ExtendedKey key, Modifier modifier) {
  return extended_scans[static_cast<int>(key)][static_cast<int>(modifier)];
}

uint8_t ascii_scan(uint8_t c) {
  if (c >= 32 && c <= 126) return printable_scans.of[c - 32];
  switch (c) {
    case 27:
      return pc_scan::escape;
    case 8:
    case 127:
      return pc_scan::backspace;
    case 9:
      return pc_scan::tab;
    case 10:
    case 13:
      return pc_scan::enter;
    default:
      break;
  }
  if (c >= 1 && c <= 26) return pc_scan::letters[c - 1];  // Ctrl+letter
  return 0;
}

bool ctrl_character_key(int32_t character, uint8_t scan, PcKey& key) {
  switch (character) {
    case '[':
      key = {27, scan};
      return true;
    case '\\':
      key = {28, scan};
      return true;
    case ']':
      key = {29, scan};
      return true;
    case '6':
      key = {30, scan};
      return true;
    case '-':
      key = {31, scan};
      return true;
    case '2':
      key = {0, 3};
      return true;
    case ' ':
      key = {32, scan};
      return true;
    default:
      return false;
  }
}

int unicode_to_cp437(uint32_t codepoint) {
  if (codepoint < 128) return static_cast<int>(codepoint);
  for (int i = 0; i < 128; ++i)
    if (cp437_high[i] == codepoint) return 128 + i;
  return -1;
}

int utf8_decode(std::string_view text, uint32_t& codepoint) {
  if (text.empty()) return 0;
  auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  uint8_t lead = byte(0);
  int length = lead < 0x80             ? 1
               : (lead & 0xE0) == 0xC0 ? 2
               : (lead & 0xF0) == 0xE0 ? 3
               : (lead & 0xF8) == 0xF0 ? 4
                                       : 0;
  codepoint = 0xFFFD;
  if (length == 0) return 1;
  if (length == 1) {
    codepoint = lead;
    return 1;
  }
  uint32_t value = lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    if (static_cast<size_t>(i) >= text.size()) return 0;  // the rest is still to come
    if ((byte(i) & 0xC0) != 0x80) return 1;
    value = value << 6 | (byte(i) & 0x3F);
  }
  static constexpr uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value >= least[length] && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF))
    codepoint = value;
  return length;
}

int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void KeyRepeat::press(int id, PcKey key, int64_t now_ms) {
  held_ = true;
  has_key_ = true;
  id_ = id;
  key_ = key;
  first_ms_ = now_ms + delay_ms;
  next_ms_ = first_ms_;
  repeats_ = 0;
}

void KeyRepeat::press(int id, int64_t now_ms) {
  press(id, PcKey{0, 0}, now_ms);
  has_key_ = false;
}

void KeyRepeat::set_key(int id, PcKey key) {
  if (!held_ || id != id_) return;
  key_ = key;
  has_key_ = true;
}

void KeyRepeat::release(int id) {
  if (held_ && id == id_) held_ = false;
}

int KeyRepeat::deliver_due(int64_t now_ms) {
  if (!held_ || !has_key_) return 0;
  // After a long stall (the program busy, the machine suspended) start the
  // rhythm again rather than pouring out every missed repeat.
  if (now_ms - next_ms_ > 1000) {
    first_ms_ = now_ms;
    next_ms_ = now_ms;
    repeats_ = 0;
  }
  int delivered = 0;
  while (next_ms_ <= now_ms) {
    key_push(key_.code, key_.scan);  // a full buffer drops it, as on the PC
    ++delivered;
    ++repeats_;
    next_ms_ = first_ms_ + repeats_ * 1000 / rate_hz;
  }
  return delivered;
}

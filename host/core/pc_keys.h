// Keys as the PC's keyboard service delivers them, shared by the window, the
// terminal and the web page: scan codes, the extended keys with their
// modifier variants, characters to code page 437, and the typematic repeat.
// Standard library only; no knowledge of SDL, terminals or browsers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

// A key as it goes into the buffer: character code (0 for an extended key)
// and scan code.
struct PcKey {
  uint8_t code;
  uint8_t scan;
};

// The keys that carry no character: they arrive as code 0 and a scan code
// that depends on the modifier held.
enum class ExtendedKey {
  up,
  down,
  left,
  right,
  home,
  end,
  page_up,
  page_down,
  insert,
  del,
  f1,
  f2,
  f3,
  f4,
  f5,
  f6,
  f7,
  f8,
  f9,
  f10,
  f11,
  f12
};
enum class Modifier { none, shift, ctrl, alt };

// The scan code the service reports for an extended key with a modifier.
uint8_t extended_scan(ExtendedKey key, Modifier modifier);

// The modifier whose variant an extended key takes in the window and the web
// page when several are held: Alt before Ctrl before Shift.
constexpr Modifier held_modifier(bool alt, bool ctrl, bool shift) {
  return alt ? Modifier::alt : ctrl ? Modifier::ctrl : shift ? Modifier::shift : Modifier::none;
}

// A back-end's table entry: a code of its input (an SDL scan code, a byte or
// a number of an escape sequence) and the extended key it stands for.
template <typename Code>
struct ExtendedKeyOf {
  Code code;
  ExtendedKey key;
};

// Looks code up in such a table: true, with its key, when it is there.
template <typename Code, std::size_t n>
bool find_extended_key(const ExtendedKeyOf<Code> (&table)[n], std::type_identity_t<Code> code,
                       ExtendedKey& key) {
  for (const ExtendedKeyOf<Code>& entry : table)
    if (entry.code == code) {
      key = entry.key;
      return true;
    }
  return false;
}

// Scan codes of the keys with a character (set 1 make codes of the PC/AT).
namespace pc_scan {
constexpr uint8_t escape = 0x01, backspace = 0x0E, tab = 0x0F, enter = 0x1C, space = 0x39;
// The letter keys, A to Z.
constexpr uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
}  // namespace pc_scan

// The scan code of the key that types ASCII character c on a US keyboard
// (letters in either case, digits, punctuation, control codes as Ctrl+letter);
// 0 when no key types it.
uint8_t ascii_scan(uint8_t c);

// Ctrl with the key that types `character` (unshifted, on a US keyboard),
// other than a letter: the control codes the PC gives for [ \ ] 6 - (27 to
// 31) and the space bar (32), each with the key's own scan code, and Ctrl+2
// as code 0 with scan code 3. False for any other character.
bool ctrl_character_key(int32_t character, uint8_t scan, PcKey& key);

// The code page 437 code of a Unicode character, or -1 when it has none.
// ASCII maps to itself.
int unicode_to_cp437(uint32_t codepoint);

// Decodes one UTF-8 character from the front of text: its length in bytes
// (0 when text is empty, or when the sequence is incomplete: more bytes may
// follow), and the code point; an invalid byte decodes as U+FFFD, length 1.
int utf8_decode(std::string_view text, uint32_t& codepoint);

// Milliseconds on the host's steady clock, from an arbitrary start: the time
// of KeyRepeat and of the back-ends' other timeouts.
int64_t now_ms();

// The typematic repeat of the PC: the last key pressed repeats while it is
// held, first after 500 ms, then about 30 times a second. Times in ms.
class KeyRepeat {
 public:
  static constexpr int64_t delay_ms = 500;
  static constexpr int64_t rate_hz = 30;

  // A key went down; `id` names the physical key (for its release).
  void press(int id, PcKey key, int64_t now_ms);
  // The same for a key whose character comes later, with set_key().
  void press(int id, int64_t now_ms);
  // The character of the key just pressed became known (text input comes
  // after the key-down event).
  void set_key(int id, PcKey key);
  void release(int id);
  void release_all() { held_ = false; }
  // Pushes the repeats due by now with key_push(); returns how many.
  int deliver_due(int64_t now_ms);
  // When the next repeat is due, or -1 when no key repeats.
  int64_t next_due_ms() const { return held_ && has_key_ ? next_ms_ : -1; }

 private:
  bool held_ = false;
  bool has_key_ = false;
  int id_ = 0;
  PcKey key_{0, 0};
  int64_t next_ms_ = 0;
  int64_t repeats_ = 0;  // delivered since the first repeat
  int64_t first_ms_ = 0;
};

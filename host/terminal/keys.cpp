// Terminal input to PC keys; see keys.h.
#include "host/terminal/keys.h"

namespace {

constexpr uint8_t esc = 0x1B;

bool is_letter(uint8_t b) {
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
}

// The keys named by the final byte of ESC O x (SS3) and ESC [ ... x (CSI).
constexpr ExtendedKeyOf<int> final_byte_keys[] = {
    {'A', ExtendedKey::up},   {'B', ExtendedKey::down}, {'C', ExtendedKey::right},
    {'D', ExtendedKey::left}, {'H', ExtendedKey::home}, {'F', ExtendedKey::end},
    {'P', ExtendedKey::f1},   {'Q', ExtendedKey::f2},   {'R', ExtendedKey::f3},
    {'S', ExtendedKey::f4},
};

// The keys of ESC [ n ~, by n (VT220 and Linux console numbers, rxvt's 7 and 8).
constexpr ExtendedKeyOf<int> tilde_keys[] = {
    {1, ExtendedKey::home},    {7, ExtendedKey::home},      {2, ExtendedKey::insert},
    {3, ExtendedKey::del},     {4, ExtendedKey::end},       {8, ExtendedKey::end},
    {5, ExtendedKey::page_up}, {6, ExtendedKey::page_down}, {11, ExtendedKey::f1},
    {12, ExtendedKey::f2},     {13, ExtendedKey::f3},       {14, ExtendedKey::f4},
    {15, ExtendedKey::f5},     {17, ExtendedKey::f6},       {18, ExtendedKey::f7},
    {19, ExtendedKey::f8},     {20, ExtendedKey::f9},       {21, ExtendedKey::f10},
    {23, ExtendedKey::f11},    {24, ExtendedKey::f12},
};

}  // namespace

void TerminalKeyDecoder::feed(std::string_view bytes) {
  for (char c : bytes)
    byte(static_cast<uint8_t>(c));
}

void TerminalKeyDecoder::emit(TerminalKey key) {
  if (count_ < max_keys) out_[count_++] = key;
}

void TerminalKeyDecoder::byte(uint8_t b) {
  if (skip_ != Skip::none) {
    skip(b);
    return;
  }
  if (length_ == 0) {
    if (b == esc) {
      seq_[length_++] = b;
    } else if (b >= 0xC2 && b <= 0xF4) {
      seq_[length_++] = b;  // the lead byte of a UTF-8 character
    } else if (b < 0x80) {
      plain(b);
    }  // else a stray continuation or invalid byte: dropped
    return;
  }
  if (seq_[0] != esc) {        // inside a UTF-8 character
    if ((b & 0xC0) != 0x80) {  // broken off: drop it, and b starts afresh
      length_ = 0;
      byte(b);
      return;
    }
    seq_[length_++] = b;
    uint32_t codepoint = 0;
    if (utf8_decode(std::string_view(reinterpret_cast<char*>(seq_), length_), codepoint) == 0)
      return;  // more to come
    length_ = 0;
    int code = unicode_to_cp437(codepoint);
    if (code > 0) emit_key(static_cast<uint8_t>(code), 0);
    return;
  }
  // After ESC.
  if (length_ == 1) {
    if (b == '[' || b == 'O') {
      seq_[length_++] = b;
      return;
    }
    if (b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X') {
      length_ = 0;  // a terminal's string report (title, colours): none of it is keys
      skip_ = Skip::string;
      return;
    }
    length_ = 0;
    if (b == esc) {  // ESC ESC: the first was the key itself
      emit_key(27, pc_scan::escape);
      seq_[length_++] = b;
      return;
    }
    alt(b);
    return;
  }
  if (length_ >= static_cast<int>(sizeof(seq_)) - 1) {
    // No key's sequence is this long: the rest of it is dropped too.
    length_ = 0;
    if (seq_[1] == '[' && !(b >= 0x40 && b <= 0x7E)) skip_ = Skip::csi;
    return;
  }
  seq_[length_++] = b;
  if (seq_[1] == 'O') {
    length_ = 0;
    finish_ss3(b);
    return;
  }
  // CSI: parameters 0x30..0x3F, intermediates 0x20..0x2F, then a final byte;
  // the Linux console's F1..F5 are ESC [ [ A..E.
  if (length_ == 3 && b == '[') return;
  if (length_ == 4 && seq_[2] == '[') {
    length_ = 0;
    if (b >= 'A' && b <= 'E')
      extended(static_cast<ExtendedKey>(static_cast<int>(ExtendedKey::f1) + (b - 'A')), 1);
    return;
  }
  if (b >= 0x40 && b <= 0x7E)
    finish_csi();
  else if (b < 0x20)
    length_ = 0;  // a control code breaks the sequence
}

// Inside a sequence being dropped: a CSI up to its final byte, a string up
// to BEL or ESC \.
void TerminalKeyDecoder::skip(uint8_t b) {
  switch (skip_) {
    case Skip::csi:
      if (b >= 0x40 && b <= 0x7E) {
        skip_ = Skip::none;
      } else if (b < 0x20) {
        skip_ = Skip::none;  // broken off: the control byte counts
        byte(b);
      }
      return;
    case Skip::string:
      if (b == 0x07)
        skip_ = Skip::none;
      else if (b == esc)
        skip_ = Skip::string_escape;
      return;
    case Skip::string_escape:
      skip_ = Skip::none;
      if (b != '\\') {  // not the string's end but a new sequence
        seq_[0] = esc;
        length_ = 1;
        byte(b);
      }
      return;
    case Skip::none:
      return;
  }
}

void TerminalKeyDecoder::timeout() {
  skip_ = Skip::none;  // a report cut short: what follows is keys again
  if (length_ == 0) return;
  if (seq_[0] == esc) {
    int length = length_;
    uint8_t second = seq_[1];
    length_ = 0;
    emit_key(27, pc_scan::escape);
    if (length == 2) alt(second);  // ESC [ or ESC O typed as Alt+[ / Alt+O
    return;
  }
  length_ = 0;  // an unfinished UTF-8 character
}

void TerminalKeyDecoder::plain(uint8_t b) {
  switch (b) {
    case 0x7F:  // what terminals send for Backspace
    case 0x08:
      emit_key(8, pc_scan::backspace);
      return;
    case '\r':
      emit_key(13, pc_scan::enter);
      return;
    case '\n':
      emit_key(10, pc_scan::enter);
      return;
    case '\t':
      emit_key(9, pc_scan::tab);
      return;
    case 0:
      emit_key(0, 3);  // Ctrl+Space or Ctrl+2: the PC's NUL key
      return;
    default:
      break;
  }
  // Ctrl+letter (1..26), the other control codes and printable ASCII.
  emit_key(b, ascii_scan(b));
}

// Alt with a key: code 0 and the key's scan code, as the PC gives it.
void TerminalKeyDecoder::alt(uint8_t b) {
  if (is_letter(b)) {
    emit_key(0, ascii_scan(b));
  } else if (b >= '1' && b <= '9') {
    emit_key(0, static_cast<uint8_t>(120 + (b - '1')));
  } else if (b == '0') {
    emit_key(0, 129);
  } else if (b == '-') {
    emit_key(0, 130);
  } else if (b == '=') {
    emit_key(0, 131);
  } else if (b == 0x7F || b == 0x08) {
    emit_key(0, 14);  // Alt+Backspace
  } else if (b == '\r') {
    emit_key(0, 28);  // Alt+Enter
  } else if (b >= 0x20 && b < 0x7F) {
    plain(b);  // no Alt variant: the character alone
  }
}

void TerminalKeyDecoder::extended(ExtendedKey key, int xterm_modifier) {
  // xterm's parameter is 1 + (shift 1, alt 2, ctrl 4).
  int bits = xterm_modifier > 1 ? xterm_modifier - 1 : 0;
  Modifier m = (bits & 4)   ? Modifier::ctrl
               : (bits & 2) ? Modifier::alt
               : (bits & 1) ? Modifier::shift
                            : Modifier::none;
  if (m == Modifier::ctrl) {
    struct Control {
      ExtendedKey key;
      PlatformKey platform;
    };
    constexpr Control controls[] = {
        {ExtendedKey::f5, PlatformKey::screenshot}, {ExtendedKey::f7, PlatformKey::record},
        {ExtendedKey::f8, PlatformKey::overlay},    {ExtendedKey::f9, PlatformKey::pause},
        {ExtendedKey::f10, PlatformKey::step},      {ExtendedKey::f11, PlatformKey::slower},
        {ExtendedKey::f12, PlatformKey::faster}};
    for (const Control& c : controls) {
      if (c.key == key) {
        emit_platform(c.platform);
        return;
      }
    }
  }
  emit_key(0, extended_scan(key, m));
}

void TerminalKeyDecoder::finish_ss3(uint8_t final_byte) {
  ExtendedKey key;
  if (find_extended_key(final_byte_keys, final_byte, key))
    extended(key, 1);
  else if (final_byte == 'M')
    emit_key(13, pc_scan::enter);  // keypad Enter in application mode
}

void TerminalKeyDecoder::finish_csi() {
  // seq_: ESC [ params... final
  uint8_t final_byte = seq_[length_ - 1];
  int params[4] = {0, 0, 0, 0};
  int count = 0;
  bool private_marker = false;
  for (int i = 2; i < length_ - 1; ++i) {
    uint8_t c = seq_[i];
    if (c >= '0' && c <= '9') {
      if (count == 0) count = 1;
      if (count <= 4 && params[count - 1] < 10000)
        params[count - 1] = params[count - 1] * 10 + (c - '0');
    } else if (c == ';') {
      count = count == 0 ? 2 : count + 1;
    } else {
      private_marker = true;  // <, =, >, ? or an intermediate: not a key
    }
  }
  length_ = 0;
  if (private_marker) return;
  int modifier = count >= 2 ? params[1] : 1;
  ExtendedKey key;
  if (final_byte == 'Z')
    emit_key(0, pc_scan::tab);  // Shift+Tab
  else if (find_extended_key(final_byte_keys, final_byte, key) ||
           (final_byte == '~' && find_extended_key(tilde_keys, params[0], key)))
    extended(key, modifier);
}

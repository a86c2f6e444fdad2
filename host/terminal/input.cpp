// Terminal input to PC keys; see display_term_keys.h.
#include "host/terminal/input.h"

namespace {

constexpr uint8_t esc = 0x1B;

bool is_letter(uint8_t b) {
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
}

}  // namespace

void TerminalKeyDecoder::feed(std::string_view bytes) {
  for (char c : bytes)
    byte(static_cast<uint8_t>(c));
}

void TerminalKeyDecoder::emit(TerminalKey::Kind kind, PcKey key) {
  if (count_ < max_keys) out_[count_++] = TerminalKey{kind, key};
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
  if (m == Modifier::ctrl && key == ExtendedKey::f5) {
    emit(TerminalKey::Kind::screenshot, {0, 0});
    return;
  }
  if (m == Modifier::ctrl && key == ExtendedKey::f7) {
    emit(TerminalKey::Kind::record, {0, 0});
    return;
  }
  emit_key(0, extended_scan(key, m));
}

void TerminalKeyDecoder::finish_ss3(uint8_t final_byte) {
  switch (final_byte) {
    case 'A':
      extended(ExtendedKey::up, 1);
      break;
    case 'B':
      extended(ExtendedKey::down, 1);
      break;
    case 'C':
      extended(ExtendedKey::right, 1);
      break;
    case 'D':
      extended(ExtendedKey::left, 1);
      break;
    case 'H':
      extended(ExtendedKey::home, 1);
      break;
    case 'F':
      extended(ExtendedKey::end, 1);
      break;
    case 'P':
      extended(ExtendedKey::f1, 1);
      break;
    case 'Q':
      extended(ExtendedKey::f2, 1);
      break;
    case 'R':
      extended(ExtendedKey::f3, 1);
      break;
    case 'S':
      extended(ExtendedKey::f4, 1);
      break;
    case 'M':
      emit_key(13, pc_scan::enter);
      break;  // keypad Enter in application mode
    default:
      break;
  }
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
  switch (final_byte) {
    case 'A':
      extended(ExtendedKey::up, modifier);
      return;
    case 'B':
      extended(ExtendedKey::down, modifier);
      return;
    case 'C':
      extended(ExtendedKey::right, modifier);
      return;
    case 'D':
      extended(ExtendedKey::left, modifier);
      return;
    case 'H':
      extended(ExtendedKey::home, modifier);
      return;
    case 'F':
      extended(ExtendedKey::end, modifier);
      return;
    case 'P':
      extended(ExtendedKey::f1, modifier);
      return;
    case 'Q':
      extended(ExtendedKey::f2, modifier);
      return;
    case 'R':
      extended(ExtendedKey::f3, modifier);
      return;
    case 'S':
      extended(ExtendedKey::f4, modifier);
      return;
    case 'Z':
      emit_key(0, pc_scan::tab);
      return;  // Shift+Tab
    case '~':
      break;
    default:
      return;
  }
  ExtendedKey key;
  switch (params[0]) {
    case 1:
    case 7:
      key = ExtendedKey::home;
      break;
    case 2:
      key = ExtendedKey::insert;
      break;
    case 3:
      key = ExtendedKey::del;
      break;
    case 4:
    case 8:
      key = ExtendedKey::end;
      break;
    case 5:
      key = ExtendedKey::page_up;
      break;
    case 6:
      key = ExtendedKey::page_down;
      break;
    case 11:
      key = ExtendedKey::f1;
      break;
    case 12:
      key = ExtendedKey::f2;
      break;
    case 13:
      key = ExtendedKey::f3;
      break;
    case 14:
      key = ExtendedKey::f4;
      break;
    case 15:
      key = ExtendedKey::f5;
      break;
    case 17:
      key = ExtendedKey::f6;
      break;
    case 18:
      key = ExtendedKey::f7;
      break;
    case 19:
      key = ExtendedKey::f8;
      break;
    case 20:
      key = ExtendedKey::f9;
      break;
    case 21:
      key = ExtendedKey::f10;
      break;
    case 23:
      key = ExtendedKey::f11;
      break;
    case 24:
      key = ExtendedKey::f12;
      break;
    default:
      return;
  }
  extended(key, modifier);
}
